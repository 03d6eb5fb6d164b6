// Checks of the audio pool and AudioData: each format decoded, sample types, damaged files, pool keys and
// lifetimes, memory, release of unused data and loop regions.
#include "88.Managers/ResourceMgrs/AudioMgr/AudioMgr.h"

#include <AL/al.h>
#include <AL/alext.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "88.Managers/ResourceMgrs/AudioMgr/AudioDecoder.h"
#include "88.Managers/ResourceMgrs/AudioMgr/Sound.h"
#include "Code/88.Managers/ResourceMgrs/00/DecodeBudgetScope.h"
#include "Code/88.Managers/ResourceMgrs/00/TempProject.h"
#include "Code/88.Managers/ResourceMgrs/AudioMgr/AudioTestSupport.h"
#include "Utilities/VorbisDescriptions.h"

namespace {

using corvane_check::CheckAudio::Bytes;
using corvane_check::CheckAudio::FloatBits;
using corvane_check::CheckAudio::MakeWav;
using corvane_test::AudioCheck;

ALint BufferValue(qor::AudioData& data, ALenum what) {
  ALint value = -1;
  alGetBufferi(data.getBuffer(), what, &value);
  return value;
}

class AudioDataTest : public AudioCheck {};

TEST_F(AudioDataTest, DecodesEachFormatFromTheCheckData) {
  struct Case {
    const char* file;
    ALint channels;
    int32_t frequency;
  };
  // Every tone holds 4410 sample frames of 16-bit samples.
  const Case cases[] = {
      {"tone.wav", 1, 22050}, {"tone.flac", 2, 44100}, {"tone.ogg", 1, 22050}, {"tone.mp3", 1, 22050}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::shared_ptr<qor::AudioData> data = LoadTone(c.file);
    ASSERT_NE(data, nullptr) << log.Take();
    const uint64_t bytes = 4410u * static_cast<uint64_t>(c.channels) * 2u;
    EXPECT_EQ(data->getFrequency(), c.frequency);
    EXPECT_EQ(BufferValue(*data, AL_CHANNELS), c.channels);
    EXPECT_EQ(BufferValue(*data, AL_BITS), 16);
    EXPECT_EQ(BufferValue(*data, AL_FREQUENCY), c.frequency);
    EXPECT_EQ(data->getBufferSize(), bytes);
    EXPECT_EQ(static_cast<uint64_t>(BufferValue(*data, AL_SIZE)), bytes);
    EXPECT_EQ(data->getFilepath(), L"/check/" + std::wstring(c.file, c.file + std::strlen(c.file)));
    // The samples live only in the buffer after loading, and come back on request.
    EXPECT_TRUE(data->isInit());
    EXPECT_TRUE(data->getSamples().empty());
    // Their room went with them: memory the media total no longer counts is not held.
    EXPECT_EQ(data->getSamples().capacity(), 0u);
    EXPECT_EQ(data->getBufferData().getSamples().size(), bytes);
    EXPECT_EQ(&data->getBufferData(), data.get());
  }
}

TEST_F(AudioDataTest, WavSampleTypesKeepTheirDepthOrWidenToFloat) {
  struct Case {
    int bits;
    bool float_samples;
    ALint al_bits;
  };
  // 8-bit stays unsigned 8-bit, 16-bit stays 16-bit, float stays float, 24/32-bit integers widen to float.
  const Case cases[] = {{8, false, 8}, {16, false, 16}, {32, true, 32}, {24, false, 32}, {32, false, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << (c.float_samples ? " float" : " int"));
    const std::vector<int64_t> samples(200, c.bits == 8 ? 128 : 0);
    const auto data = Load(L"/check/depth.wav", MakeWav(2, 8000, c.bits, c.float_samples, samples));
    ASSERT_NE(data, nullptr) << log.Take();
    EXPECT_EQ(BufferValue(*data, AL_BITS), c.al_bits);
    EXPECT_EQ(BufferValue(*data, AL_CHANNELS), 2);
    EXPECT_EQ(data->getBufferSize(), 200u * static_cast<uint64_t>(c.al_bits / 8));
  }
}

TEST_F(AudioDataTest, DamagedFilesFailWithALogLine) {
  const std::string wav(Bytes("tone.wav"));
  const std::string flac(Bytes("tone.flac"));
  const std::string ogg(Bytes("tone.ogg"));
  const std::string mp3(Bytes("tone.mp3"));
  struct Case {
    const wchar_t* path;
    std::string bytes;
    const char* logged;
  };
  const Case cases[] = {
      {L"/a/empty.wav", "", "WavAudioImporter::openData()"},
      {L"/a/text.wav", "this is not a sound file at all, only some words", "WavAudioImporter::openData()"},
      {L"/a/header_only.wav", wav.substr(0, 44), "WavAudioImporter::openData()"},
      {L"/a/half.wav", wav.substr(0, wav.size() / 2), "WavAudioImporter::openData(): the file is cut short"},
      {L"/a/half.flac", flac.substr(0, flac.size() / 2), "FlacAudioImporter::openData()"},
      {L"/a/half.ogg", ogg.substr(0, ogg.size() / 2), "VorbisAudioImporter::openData()"},
      {L"/a/half.mp3", mp3.substr(0, mp3.size() / 2), "Mp3AudioImporter::openData()"},
      {L"/a/text.mp3", std::string(2000, 'x'), "Mp3AudioImporter::openData()"},
      {L"/a/wave.ogg", wav, "VorbisAudioImporter::openData(): the file is not of this importer's kind"},
      {L"/a/vorbis.flac", ogg, "FlacAudioImporter::openData(): the file is not of this importer's kind"},
      {L"/a/six.wav", MakeWav(6, 8000, 16, false, std::vector<int64_t>(60, 0)),
       "WavAudioImporter::openData(): unsupported channel count 6"},
      {L"/a/music.OGG", ogg, "AudioData::loadFromStream. unsupported format: /a/music.OGG"},
      {L"/a/no_dot", wav, "AudioData::loadFromStream. unsupported format: /a/no_dot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.path, c.path + std::wcslen(c.path)));
    log.Take();
    EXPECT_EQ(Load(c.path, c.bytes), nullptr);
    const std::string lines = log.Take();
    EXPECT_NE(lines.find(c.logged), std::string::npos) << lines;
  }
}

// A damaged Ogg Vorbis file is refused without leaving behind the stream description the sound library starts for
// it: an open that stops after the identification header would return without clearing it.
TEST_F(AudioDataTest, ADamagedOggLeavesNoVorbisDescriptionBehind) {
  namespace VorbisDescriptions = corvane_test::VorbisDescriptions;
  const std::string ogg(Bytes("tone.ogg"));
  // tone.ogg's pages: the identification header, the comment and setup headers, then the samples.
  constexpr size_t kFirstPage = 58;
  constexpr size_t kHeaderPages = kFirstPage + 3323;
  ASSERT_EQ(ogg.compare(kFirstPage, 4, "OggS"), 0);
  ASSERT_EQ(ogg.compare(kHeaderPages, 4, "OggS"), 0);
  const size_t open = VorbisDescriptions::Open();
  const size_t started = VorbisDescriptions::Started();
  ASSERT_NE(Load(L"/a/whole.ogg", ogg), nullptr);
  ASSERT_GT(VorbisDescriptions::Started(), started) << "the check program does not see the library's calls";
  ASSERT_EQ(VorbisDescriptions::Open(), open);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"the identification page alone", ogg.substr(0, kFirstPage)},
      {"cut in the setup header", ogg.substr(0, ogg.size() / 2)},
      {"the header page missing", ogg.substr(0, kFirstPage) + ogg.substr(kHeaderPages)},
      // The library passes over ID3 tags before it looks at what the file is, and reads the pages from the first
      // byte on, passing over what is no page.
      {"the identification page alone after an ID3 tag",
       std::string("ID3\x04\0\0\0\0\0\x0a", 10) + std::string(10, '\0') + ogg.substr(0, kFirstPage)},
      {"the identification page alone two bytes after an empty ID3 tag",
       std::string("ID3\x04\0\0\0\0\0\0", 10) + std::string(2, '\0') + ogg.substr(0, kFirstPage)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.Take();
    EXPECT_EQ(Load(L"/a/damaged.ogg", c.bytes), nullptr);
    EXPECT_EQ(VorbisDescriptions::Open(), open);
    const std::string lines = log.Take();
    EXPECT_NE(lines.find("VorbisAudioImporter::openData(): the Ogg Vorbis headers are cut short or damaged"),
              std::string::npos)
        << lines;
  }
}

// A sound whose samples would pass the sound budget is refused from its declared length with one line, in every
// format; at the budget it still loads into an OpenAL buffer.
TEST_F(AudioDataTest, SoundsBeyondTheSoundBudgetAreRefused) {
  constexpr uint64_t kToneBytes = 4410u * 2u;  // the mono tones; the FLAC one is stereo
  for (const char* file : {"tone.wav", "tone.flac", "tone.ogg", "tone.mp3"}) {
    SCOPED_TRACE(file);
    const uint64_t tone_bytes = std::string_view(file) == "tone.flac" ? 2 * kToneBytes : kToneBytes;
    {
      corvane_test::DecodeBudgetScope budget(qor::DecodeBudget::Kind::sound, tone_bytes - 1);
      log.Take();
      EXPECT_EQ(LoadTone(file), nullptr);
      const std::string lines = log.Take();
      EXPECT_NE(lines.find(fmt::format("openData(): the file decodes to {} bytes, more than the {} bytes allowed "
                                       "(sysMaxSoundMB)",
                                       tone_bytes, tone_bytes - 1)),
                std::string::npos)
          << lines;
    }
    corvane_test::DecodeBudgetScope budget(qor::DecodeBudget::Kind::sound, tone_bytes);
    const std::shared_ptr<qor::AudioData> data = LoadTone(file);
    ASSERT_NE(data, nullptr) << log.Take();
    EXPECT_EQ(static_cast<uint64_t>(BufferValue(*data, AL_SIZE)), tone_bytes);
  }
}

// Sounds count against the game's total for decoded media with their files: one that would pass it is refused
// with one line, and a sound let go gives its bytes back. (Room for four tones: a tone takes its samples twice
// while OpenAL copies them, and its samples brought back for amplitudes stand beside OpenAL's copy.)
TEST_F(AudioDataTest, SoundsBeyondTheMediaTotalAreRefusedUntilOthersGo) {
  using qor::DecodeBudget::Kind;
  constexpr uint64_t kToneBytes = 4410u * 2u;
  corvane_test::DecodeBudgetScope budget(Kind::media_total,
                                         qor::DecodeBudget::InUse(Kind::media_total) + 4 * kToneBytes);
  std::shared_ptr<qor::AudioData> first = LoadTone("tone.wav");
  ASSERT_NE(first, nullptr) << log.Take();
  EXPECT_EQ(first->getBufferData().getSamples().size(), kToneBytes);
  log.Take();
  EXPECT_EQ(LoadTone("tone.ogg"), nullptr);
  const std::string lines = log.Take();
  EXPECT_NE(lines.find("decoded media would take 8820 more bytes"), std::string::npos) << lines;
  EXPECT_NE(lines.find("(sysMaxMediaTotalMB): VorbisAudioImporter samples"), std::string::npos) << lines;
  first.reset();
  EXPECT_NE(LoadTone("tone.ogg"), nullptr) << log.Take();
}

// OpenAL keeps a copy of the samples it is given: while it takes it, the sound is held twice, and samples decoded
// again for amplitudes stand beside it. Both count against the media total: a total with room for the samples
// once but not twice refuses the sound from its declared length with one line, and samples brought back add their
// bytes to what is in use until the sound goes.
TEST_F(AudioDataTest, TheSoundDevicesCopyCountsAgainstTheMediaTotal) {
  using qor::DecodeBudget::InUse;
  using qor::DecodeBudget::Kind;
  constexpr uint64_t kToneBytes = 4410u * 2u;
  const uint64_t file_bytes = Bytes("tone.wav").size();
  {
    corvane_test::DecodeBudgetScope budget(Kind::media_total,
                                           InUse(Kind::media_total) + file_bytes + kToneBytes + kToneBytes / 2);
    log.Take();
    EXPECT_EQ(LoadTone("tone.wav"), nullptr);
    const std::string lines = log.Take();
    EXPECT_NE(lines.find("decoded media would take 17640 more bytes"), std::string::npos) << lines;
    EXPECT_NE(lines.find("WavAudioImporter samples with their copy in the sound device"), std::string::npos) << lines;
  }
  const uint64_t before = InUse(Kind::media_total);
  std::shared_ptr<qor::AudioData> tone = LoadTone("tone.wav");
  ASSERT_NE(tone, nullptr) << log.Take();
  EXPECT_EQ(InUse(Kind::media_total) - before, file_bytes + kToneBytes) << "the file and OpenAL's copy";
  EXPECT_EQ(tone->getBufferData().getSamples().size(), kToneBytes);
  EXPECT_EQ(InUse(Kind::media_total) - before, file_bytes + 2 * kToneBytes) << "the samples beside OpenAL's copy";
  tone.reset();
  EXPECT_EQ(InUse(Kind::media_total), before);
}

// The room of the sound device's copy is taken with the samples of a declared length, in the same step, and held
// until the device has the copy: a sound decoded meanwhile finds that room in use and is refused with the total's
// line, and of sounds decoded on several threads at once no more are let through than the total holds.
TEST_F(AudioDataTest, TheCopysRoomIsHeldFromTheDecodeUntilTheSoundDeviceHasIt) {
  using qor::DecodeBudget::InUse;
  using qor::DecodeBudget::Kind;
  namespace decoder = qor::AudioDecoder;
  constexpr uint64_t kToneBytes = 4410u * 2u;
  const std::string wav(Bytes("tone.wav"));
  corvane_test::DecodeBudgetScope budget(Kind::media_total, InUse(Kind::media_total) + 3 * kToneBytes);
  const uint64_t before = InUse(Kind::media_total);
  std::optional<decoder::DecodedAudio> first = decoder::Decode("WavAudioImporter", wav, false, 0, 2);
  ASSERT_TRUE(first) << log.Take();
  EXPECT_EQ(InUse(Kind::media_total) - before, 2 * kToneBytes) << "the samples and their copy's room";
  log.Take();
  bool refused = false;
  EXPECT_FALSE(decoder::Decode("WavAudioImporter", wav, false, 0, 2, &refused));
  EXPECT_TRUE(refused);
  const std::string lines = log.Take();
  EXPECT_NE(lines.find("decoded media would take 17640 more bytes"), std::string::npos) << lines;
  EXPECT_NE(lines.find("WavAudioImporter samples with their copy in the sound device"), std::string::npos) << lines;
  first.reset();
  EXPECT_EQ(InUse(Kind::media_total), before);

  for (int round = 0; round < 20; ++round) {
    constexpr int kThreads = 8;
    std::vector<std::optional<decoder::DecodedAudio>> results(kThreads);
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        waiting.fetch_sub(1);
        while (waiting.load() > 0) std::this_thread::yield();
        results[static_cast<size_t>(i)] = decoder::Decode("WavAudioImporter", wav, false, 0, 2);
      });
    }
    for (std::thread& thread : threads) thread.join();
    const auto decoded = std::count_if(results.begin(), results.end(), [](const auto& r) { return r.has_value(); });
    EXPECT_EQ(decoded, 1) << "round " << round;
    EXPECT_LE(InUse(Kind::media_total), before + 3 * kToneBytes) << "round " << round;
  }
  log.Take();
  EXPECT_EQ(InUse(Kind::media_total), before);
}

TEST_F(AudioDataTest, LoopRegionIsClampedToTheBuffer) {
  struct Case {
    int32_t start_ms;
    int32_t end_ms;
    ALint start;
    ALint end;
  };
  // tone.wav: 4410 frames at 22050 Hz (200 ms).
  const Case cases[] = {
      {-500, 1000000000, 0, 4410},
      {50, 150, 1102, 3307},
      {0, 200, 0, 4410},
      {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0, 4410},
  };
  const auto data = LoadTone("tone.wav");
  ASSERT_NE(data, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start_ms << " " << c.end_ms);
    data->setLoopPoints(c.start_ms, c.end_ms);
    ALint points[2] = {-1, -1};
    alGetBufferiv(data->getBuffer(), AL_LOOP_POINTS_SOFT, points);
    EXPECT_EQ(points[0], c.start);
    EXPECT_EQ(points[1], c.end);
  }
}

TEST_F(AudioDataTest, RefusedLoopRegionIsLoggedAndLeavesTheOldOne) {
  const auto data = LoadTone("tone.wav");
  ASSERT_NE(data, nullptr);
  data->setLoopPoints(50, 150);
  log.Take();
  data->setLoopPoints(150, 50);
  EXPECT_TRUE(log.Took("AudioData::setLoopPoints. the loop region 3307 to 1102 was refused for: '/check/tone.wav'"));
  ALint points[2] = {-1, -1};
  alGetBufferiv(data->getBuffer(), AL_LOOP_POINTS_SOFT, points);
  EXPECT_EQ(points[0], 1102);
  EXPECT_EQ(points[1], 3307);
}

TEST_F(AudioDataTest, LoadFailsWhileNoAudioManagerExists) {
  auto data = std::make_shared<qor::AudioData>();
  qor::CAudioMgr::DestroyInstance();
  log.Take();
  EXPECT_FALSE(data->loadFromStream(corvane_check::CheckAudio::Stream(L"/a/tone.wav", std::string(Bytes("tone.wav")))));
  EXPECT_TRUE(log.Took("audio manager not ready. cannot load audio"));
  qor::CAudioMgr::CreateInstance();
}

// A project whose BGM folder holds the tones: a folder the stream cache serves, so the pool keeps its data.
class CAudioMgrTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(audio.Mgr().IsAudioReady()) << "run with ALSOFT_DRIVERS=null";
    project.WriteDataFile("BGM/tone.ogg", Bytes("tone.ogg"));
    project.WriteDataFile("BGM/tone.wav", Bytes("tone.wav"));
  }

  corvane_test::TempProject project;
  corvane_test::ConsoleLog log;
  corvane_test::FreshAudioMgr audio;
};

// 4410 mono 16-bit sample frames.
constexpr uint64_t kToneBytes = 4410u * 2u;

TEST_F(CAudioMgrTest, SpellingsOfOnePathShareOneData) {
  qor::CAudioMgr& mgr = audio.Mgr();
  const auto first = mgr.GetResource(L"BGM/tone.ogg", StreamLifetime::temporary);
  ASSERT_NE(first, nullptr) << log.Take();
  EXPECT_EQ(mgr.GetResource(L"/BGM/tone.ogg", StreamLifetime::temporary), first);
  EXPECT_EQ(mgr.GetResource(L"BGM\\tone.ogg", StreamLifetime::temporary), first);
  EXPECT_EQ(first->getFilepath(), L"/BGM/tone.ogg");
  EXPECT_EQ(mgr.GetPoolMemorySize(), kToneBytes);
  ASSERT_NE(mgr.GetResource(L"BGM/tone.wav", StreamLifetime::temporary), nullptr);
  EXPECT_EQ(mgr.GetPoolMemorySize(), 2 * kToneBytes);
}

TEST_F(CAudioMgrTest, DontCacheGivesFreshDataAndLeavesThePool) {
  qor::CAudioMgr& mgr = audio.Mgr();
  const auto a = mgr.GetResource(L"/BGM/tone.ogg", StreamLifetime::dont_cache);
  const auto b = mgr.GetResource(L"/BGM/tone.ogg", StreamLifetime::dont_cache);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(mgr.GetPoolMemorySize(), 0u);
}

TEST_F(CAudioMgrTest, EmptyOrMissingFileGivesNullAndTheNextRequestTriesAgain) {
  qor::CAudioMgr& mgr = audio.Mgr();
  log.Take();
  EXPECT_EQ(mgr.GetResource(L"", StreamLifetime::temporary), nullptr);
  EXPECT_EQ(log.Take(), "");
  EXPECT_EQ(mgr.GetResource(L"BGM/later.ogg", StreamLifetime::temporary), nullptr);
  EXPECT_TRUE(log.Took("[GetResource] loadFromStream FAILED. filepath: '/BGM/later.ogg'"));
  EXPECT_EQ(mgr.GetPoolMemorySize(), 0u);
  project.WriteDataFile("BGM/later.ogg", Bytes("tone.ogg"));
  EXPECT_NE(mgr.GetResource(L"BGM/later.ogg", StreamLifetime::temporary), nullptr);
}

TEST_F(CAudioMgrTest, DamagedFileGivesNullThroughThePool) {
  const std::string wav(Bytes("tone.wav"));
  project.WriteDataFile("BGM/cut.wav", wav.substr(0, wav.size() / 3));
  log.Take();
  EXPECT_EQ(audio.Mgr().GetResource(L"BGM/cut.wav", StreamLifetime::temporary), nullptr);
  const std::string lines = log.Take();
  EXPECT_NE(lines.find("WavAudioImporter::openData(): the file is cut short"), std::string::npos) << lines;
  EXPECT_NE(lines.find("[GetResource] loadFromStream FAILED. filepath: '/BGM/cut.wav'"), std::string::npos) << lines;
  EXPECT_EQ(audio.Mgr().GetPoolMemorySize(), 0u);
}

// The background fetch decodes a file, then the command that waited for it asks again: damaged bytes are decoded
// and reported once, and fail at once for the second request.
TEST_F(CAudioMgrTest, ADamagedFileIsDecodedAndReportedOnce) {
  const std::string wav(Bytes("tone.wav"));
  project.WriteDataFile("BGM/cut_twice.wav", wav.substr(0, wav.size() / 3));
  log.Take();
  EXPECT_EQ(audio.Mgr().GetResource(L"BGM/cut_twice.wav", StreamLifetime::temporary), nullptr);
  EXPECT_EQ(audio.Mgr().GetResource(L"/BGM/cut_twice.wav", StreamLifetime::temporary), nullptr);
  const std::string lines = log.Take();
  const auto count = [&lines](const std::string& text) {
    size_t found = 0;
    for (size_t at = lines.find(text); at != std::string::npos; at = lines.find(text, at + 1)) ++found;
    return found;
  };
  EXPECT_EQ(count("the file is cut short"), 1u) << lines;
  EXPECT_EQ(count("[GetResource] loadFromStream FAILED. filepath: '/BGM/cut_twice.wav'"), 1u) << lines;
}

// A sound refused for the sound budget or the media total is refused in one line through the pool: the refusal
// says the sizes and the budget, and the pool's "loadFromStream FAILED" line is left for files that are damaged.
TEST_F(CAudioMgrTest, ASoundRefusedForABudgetIsOneLineThroughThePool) {
  using qor::DecodeBudget::Kind;
  constexpr uint64_t kToneBytes = 4410u * 2u;
  struct Case {
    const char* name;
    Kind kind;
    uint64_t room;
    const char* line;
  };
  const Case cases[] = {
      {"BGM/budget.ogg", Kind::sound, kToneBytes - 1, "more than the 8819 bytes allowed (sysMaxSoundMB)"},
      {"BGM/total.ogg", Kind::media_total, kToneBytes, "(sysMaxMediaTotalMB): VorbisAudioImporter samples"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    project.WriteDataFile(c.name, Bytes("tone.ogg"));
    const uint64_t room = c.kind == Kind::media_total ? qor::DecodeBudget::InUse(c.kind) + c.room : c.room;
    corvane_test::DecodeBudgetScope budget(c.kind, room + (c.kind == Kind::media_total ? Bytes("tone.ogg").size() : 0));
    log.Take();
    EXPECT_EQ(audio.Mgr().GetResource(tstring(c.name, c.name + std::strlen(c.name)), StreamLifetime::temporary),
              nullptr);
    const std::string lines = log.Take();
    EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
    EXPECT_EQ(lines.find("loadFromStream FAILED"), std::string::npos) << lines;
  }
}

TEST_F(CAudioMgrTest, ReleasingUnusedDataKeepsWhatAPlayerHoldsAndPermanentEntries) {
  qor::CAudioMgr& mgr = audio.Mgr();
  std::weak_ptr<qor::AudioData> unheld = mgr.GetResource(L"/BGM/tone.wav", StreamLifetime::temporary);
  ASSERT_FALSE(unheld.expired());
  auto player = std::make_unique<qor::SoundPlayer>(mgr.GetResource(L"/BGM/tone.ogg", StreamLifetime::temporary));
  mgr.ReleaseUnused();
  EXPECT_TRUE(unheld.expired());
  EXPECT_EQ(mgr.GetPoolMemorySize(), kToneBytes);
  EXPECT_EQ(mgr.GetResource(L"/BGM/tone.ogg", StreamLifetime::temporary).get(), player->getAudioData());

  player.reset();
  mgr.ReleaseUnused();
  EXPECT_EQ(mgr.GetPoolMemorySize(), 0u);

  std::weak_ptr<qor::AudioData> permanent = mgr.GetResource(L"/BGM/tone.ogg", StreamLifetime::permanent);
  mgr.ReleaseUnused();
  EXPECT_FALSE(permanent.expired());
}

TEST_F(CAudioMgrTest, DestroyingTheManagerLeavesDataThatPlayersHold) {
  std::shared_ptr<qor::AudioData> held = audio.Mgr().GetResource(L"/BGM/tone.ogg", StreamLifetime::temporary);
  ASSERT_NE(held, nullptr);
  qor::CAudioMgr::DestroyInstance();
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(held->getFilepath(), L"/BGM/tone.ogg");
  // A player of data whose audio output is gone does nothing, and what it was told to play has ended.
  qor::SoundPlayer player(held);
  player.play();
  EXPECT_EQ(player.getPlayState(), qor::PlayState::finished);
  EXPECT_EQ(player.getAmplitude(0), 0);
  held.reset();
  qor::CAudioMgr::CreateInstance();
}

}  // namespace

namespace {

// The device the player opens beside its window is the one the manager then plays on: the default device, its
// context current, numbered as a context the manager opened itself; a second opening ahead is not started while
// that context lives, and one that no manager took is closed.
TEST(CAudioMgrOpenedAhead, TheManagerTakesTheDefaultDeviceOpenedAhead) {
  qor::CAudioMgr::DestroyInstance();
  const uint64_t before = qor::CAudioMgr::ContextGeneration();
  EXPECT_EQ(before, 0u);
  ASSERT_TRUE(qor::CAudioMgr::OpenDeviceAhead(0));
  EXPECT_FALSE(qor::CAudioMgr::OpenDeviceAhead(0)) << "one is being opened already";
  qor::CAudioMgr::CreateInstance();
  ASSERT_TRUE(qor::CAudioMgr::GetInstance().IsAudioReady());
  const uint64_t generation = qor::CAudioMgr::ContextGeneration();
  EXPECT_GT(generation, 0u);
  ALCcontext* const context = alcGetCurrentContext();
  ASSERT_NE(context, nullptr);
  ALCdevice* const device = alcGetContextsDevice(context);
  ASSERT_NE(device, nullptr);
  EXPECT_STREQ(alcGetString(device, ALC_DEVICE_SPECIFIER), alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER));
  EXPECT_FALSE(qor::CAudioMgr::OpenDeviceAhead(0)) << "a context exists";

  // Opened ahead and never taken: closed, and the next manager opens the next context itself.
  qor::CAudioMgr::DestroyInstance();
  ASSERT_TRUE(qor::CAudioMgr::OpenDeviceAhead(0));
  qor::CAudioMgr::CloseDevice();
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
  qor::CAudioMgr::CreateInstance();
  ASSERT_TRUE(qor::CAudioMgr::GetInstance().IsAudioReady());
  EXPECT_GT(qor::CAudioMgr::ContextGeneration(), generation);
}

// Without the address space for both starts nothing is opened ahead; the manager opens the device as before.
TEST(CAudioMgrOpenedAhead, NotOpenedAheadWithoutRoomForBothStarts) {
  qor::CAudioMgr::DestroyInstance();
  EXPECT_FALSE(qor::CAudioMgr::OpenDeviceAhead(std::numeric_limits<uint64_t>::max() / 2));
  qor::CAudioMgr::CreateInstance();
  EXPECT_TRUE(qor::CAudioMgr::GetInstance().IsAudioReady());
}

// The player's close hands the device to a thread: the context is gone at once for the sounds still held, the
// device is closed by the time CloseDevice returns, and a manager made meanwhile waits for it and opens the next.
TEST(CAudioMgrOpenedAhead, ADeviceClosedOnAThreadIsGoneAtOnceAndClosedByCloseDevice) {
  qor::CAudioMgr::close_device_on_thread = true;
  for (const bool wait : {true, false}) {
    SCOPED_TRACE(wait ? "CloseDevice" : "a new manager");
    ASSERT_TRUE(qor::CAudioMgr::GetInstance().IsAudioReady());
    const uint64_t generation = qor::CAudioMgr::ContextGeneration();
    qor::CAudioMgr::DestroyInstance();
    EXPECT_EQ(qor::CAudioMgr::ContextGeneration(), 0u);
    if (wait) {
      qor::CAudioMgr::CloseDevice();
      EXPECT_EQ(alcGetCurrentContext(), nullptr);
    }
    qor::CAudioMgr::CreateInstance();
    ASSERT_TRUE(qor::CAudioMgr::GetInstance().IsAudioReady());
    EXPECT_GT(qor::CAudioMgr::ContextGeneration(), generation);
    EXPECT_NE(alcGetCurrentContext(), nullptr);
  }
  qor::CAudioMgr::close_device_on_thread = false;
}

}  // namespace
