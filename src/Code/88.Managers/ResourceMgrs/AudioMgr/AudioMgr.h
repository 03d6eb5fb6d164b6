// CAudioMgr: the pool of decoded sound files (AudioData, keyed by project path) and the owner of the
// process-wide audio output (the OpenAL device and context). Created in the engine's manager start order;
// the check program keeps one for its whole run.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/ResourceMgrs/00/ResourceMgrAbstract.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioData.h"
#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CAudioMgr : public CoreUtility::Singleton<CAudioMgr>, public CResourceMgrAbstract<CAudioMgr, AudioData> {
 public:
  // Opens the default output device and makes its context current unless a context already exists; a
  // failure is logged and leaves the manager not ready, so every later load fails and the engine runs silent.
  CAudioMgr();
  // Clears the pool first, then closes the audio output.
  ~CAudioMgr() override;

  // Starts opening the default output device and its context on a thread of its own, so that it opens while the
  // caller goes on (the player makes its window and GL context meanwhile); the next manager takes that context,
  // waiting for it if need be, in place of opening one. Not started (false) while a context exists or is being
  // opened, when no thread can be had, or when the address space for this and `bytes_for_others` (what the caller
  // starts meanwhile) is not to be had: the manager then opens the device itself, as without this call.
  static bool OpenDeviceAhead(uint64_t bytes_for_others);
  // Waits for a context opened ahead that no manager took, and closes it (a start that failed before the manager),
  // and waits for the close of one handed to a thread (close_device_on_thread). The player calls it at its end.
  static void CloseDevice();
  // A manager destroyed with this set closes the device on a thread of its own while the caller goes on (the
  // player's close, whose other managers and window go meanwhile); CloseDevice or the next manager waits for it.
  // Its context is gone at once for ContextGeneration. Off by default.
  inline static bool close_device_on_thread = false;

  uint64_t GetPoolMemorySize() const override;
  // As the pool's, except that the very bytes that failed to decode once fail again at once, without a second
  // decode and report (the command that runs after its own background fetch decoded the file).
  std::shared_ptr<AudioData> GetResource(const tstring& path, const StreamLifetime& lifetime) override;

  // For the sound commands before they build their object: no result when the file is pooled or can be read
  // now; pending_resource_fetch while the stream manager fetches it (the file is pooled once it arrives);
  // failure_error_handled for an empty path or a file that cannot be had.
  static std::optional<CommandResult> TriggerFetchAudio_IfNeeded(const tstring& path);
  bool IsAudioReady() const { return _audio_ready; }

  // Names the audio context that is current now (0 while there is none); a new context gets a new number.
  // Buffers and sources made under one context are deleted only while that context lives.
  static uint64_t ContextGeneration();

 private:
  bool _audio_ready = false;
  // GetResource that logs no failure: the background decode, whose failure the line waiting for it reports.
  void DecodeFetched(const tstring& key);
  std::shared_ptr<AudioData> Load(const tstring& path, const StreamLifetime& lifetime, bool report_failure);

  struct FailedDecode {
    std::weak_ptr<NStream> bytes;
    bool reported = false;  // a line has said so (the background decode says nothing)
  };
  // The cached bytes of each file whose decode failed, by pool key.
  std::unordered_map<tstring, FailedDecode> _failed_decodes;
  std::mutex _failed_decodes_mutex;
};

}  // namespace qor
