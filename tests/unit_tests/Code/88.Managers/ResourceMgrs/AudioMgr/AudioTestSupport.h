// What the audio checks share: a fresh audio manager (and with it a fresh audio context and an empty pool)
// for each check, the console log, loading data from bytes and waiting on the null device's mixer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "88.Managers/ResourceMgrs/AudioMgr/AudioData.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/TestData/CheckAudio.h"

namespace corvane_test {

// Replaces the run's audio manager with a fresh one and puts another fresh one back afterwards.
class FreshAudioMgr {
 public:
  FreshAudioMgr() { Recreate(); }
  ~FreshAudioMgr() { Recreate(); }
  FreshAudioMgr(const FreshAudioMgr&) = delete;
  FreshAudioMgr& operator=(const FreshAudioMgr&) = delete;

  qor::CAudioMgr& Mgr() const { return qor::CAudioMgr::GetInstance(); }

 private:
  static void Recreate() {
    qor::CAudioMgr::DestroyInstance();
    qor::CAudioMgr::CreateInstance();
  }
};

class AudioCheck : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(audio.Mgr().IsAudioReady()) << "run with ALSOFT_DRIVERS=null"; }

  // Data loaded from the bytes under the path; null when the load fails.
  static std::shared_ptr<qor::AudioData> Load(const tstring& path, std::string_view bytes) {
    auto data = std::make_shared<qor::AudioData>();
    if (!data->loadFromStream(corvane_check::CheckAudio::Stream(path, std::string(bytes)))) return nullptr;
    return data;
  }
  static std::shared_ptr<qor::AudioData> LoadTone(const std::string& name) {
    return Load(L"/check/" + std::wstring(name.begin(), name.end()), corvane_check::CheckAudio::Bytes(name));
  }

  // Polls until the condition holds or the time runs out; whether it held.
  static bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  ConsoleLog log;
  FreshAudioMgr audio;
};

}  // namespace corvane_test
