// The music commands, the sound-effect, synchronised-sound, voice and sound-checker commands, the volume, pause
// and play commands, the amplitude log switch and the movie commands.
#include "87.CmdHandlers/CmdHandlerMedia.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Media/Movie/NMovie.h"
#include "80.Obj/Media/Music/NMusic.h"
#include "80.Obj/Media/SoundChecker/NSoundChecker.h"
#include "80.Obj/Media/Sounds/NSounds.h"
#include "80.Obj/Media/SyncSound/NSyncSound.h"
#include "80.Obj/Text/Backlog/Backlog.h"
#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/VideoBuffer/PreparedMovies.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "81.Components/Volume/Volume.h"
#include "87.CmdHandlers/CmdHandlerFetch.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/CommandMgr/Commands/CommandList.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ResourceMgrs/00/FetchCommandResult.h"
#include "88.Managers/ResourceMgrs/00/ResourceMgrAbstract.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioMgr.h"
#include "88.Managers/TweenMgr/TweenHelper.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"
#include "89.Misc/SafeFormat.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace {

// bgm gives every music object it makes this one name, but the running music is looked up by its
// type in CurrentMusic, not by this name.
constexpr const wchar_t* kMusicName = L"vn_sysBGM";
// The voice the backlog replays on (the backlog's voice buttons play on the second name); any other voice ends it.
constexpr const wchar_t* kBacklogReplayVoice = L"_sysVoice_backlogReplay";
constexpr const wchar_t* kBacklogButtonReplayVoice = L"vn_sysVoice_backlogReplay";
// The voice voiceReplay plays on.
constexpr const wchar_t* kReplayVoice = L"vn_replay_voice";

// A name or file argument: its string value, then once more without quotes (a quoted value loses them). Names
// too: the search for the object a command replaces unquotes the name it is given once more, so the object gets
// the name that search reads.
tstring UnquotedArg(const tstring& token) { return NHelper::RemoveQuotes(CommandHelper::StringArg(token)); }

// A movie's file is fetched on the loading thread and its decoder opened there too, as pictures are decoded there:
// the line waits until both are done and the movie then opens without that work on the main thread. No result when
// the line may go on.
std::optional<CommandResult> FetchMovie(const tstring& path) {
  // Stays empty when there is no buffer manager, and the file is then fetched without a decoder
  // being prepared. The lambda holds its own copies of the movies pointer and the path because it
  // runs later on the loading thread, after this function has returned.
  std::function<void()> prepare;
  if (qor::CBufferMgr::Exists())
    prepare = [movies = qor::CBufferMgr::GetInstance().GetPreparedMovies(), path] { movies->Prepare(path); };
  return FetchCommandResult(CStreamLoadMgr::GetInstance().TriggerFetchResource_IfNeeded(path, std::move(prepare)));
}

// A file argument as a project path under the command's folder ("/..." from the project root).
tstring FilePath(const tstring& token, const wchar_t* folder) {
  // The quotes come off before the folder goes in front, or a quote mark would end up in the
  // middle of the path.
  return NHelper::GetFilepathFromValue(folder, UnquotedArg(token));
}

// The start volume the command word gives: 0 for its "0" form, else 100.
float StartVolume(const ParseInfo& info) {
  // Only the command word decides, so "bgm0" starts at 0 and "bgm" at 100. Lines built by
  // VoiceLine must therefore carry a fitting word as token 0.
  return !info.tokens.empty() && NHelper::endsWithZero(info.tokens[0]) ? 0.0f : 100.0f;
}

// Puts the new object in place of its same-named predecessor.
CommandResult Replace(const std::shared_ptr<qor::NObj>& created, const std::shared_ptr<qor::NObj>& old) {
  // Callers get here only once the new object has been created, so a file that fails to load
  // leaves the old object in place. old is null when the name was not in use yet.
  if (old) old->Destroy();
  if (!qor::CObjMgr::Exists() || !qor::CObjMgr::GetInstance().AddToEntities(created))
    return CommandResult::failure_error_handled;
  return CommandResult::success;
}

using CommandHelper::FloatArg;
using CommandHelper::IntArg;

bool IsBacklogReplayVoice(const tstring& name) {
  // Handle_voice asks this both of the voice it is about to start and of the voices already there.
  return name == kBacklogReplayVoice || name == kBacklogButtonReplayVoice;
}

// A line for a voice handler built by another command: the tokens, parse type copied, no parser.
ParseInfo VoiceLine(std::vector<tstring> tokens, int32_t parse_type) {
  // The text line is rebuilt from the tokens so that both line fields agree with them. The join
  // has to read info.tokens, because the parameter has been moved from by then.
  ParseInfo info;
  info.tokens = std::move(tokens);
  info.line = NHelper::joinTokens(info.tokens, 0);
  info.line_non_parsed = info.line;
  info.parse_type = parse_type;
  return info;
}

std::shared_ptr<qor::NMusic> CurrentMusic() {
  // Null when no music object exists, and also when the object found is not an NMusic, so callers
  // test the result before using it.
  return std::dynamic_pointer_cast<qor::NMusic>(qor::CObjHelper::getObjWithNType(qor::NType::sysBackgroundMusic));
}

// Stores a true/false token into a line-tracked switch of the system variables.
CommandResult SetSwitch(const ParseInfo& info, qor::LineTrackVar<bool> qor::SysVars::*member) {
  // The word is checked before anything is stored, so a token that is neither true nor false
  // leaves the switch as it was. The member pointer lets several switches share this one path.
  if (!NHelper::checkTokensAreBool(info.tokens, {1})) return CommandResult::failure_invalid_tokens;
  if (!qor::CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  (qor::CoreHelper::SysVars().*member).PushNewVal(NHelper::isTrueToken(info.tokens[1]));
  return CommandResult::success;
}

// Every playable target named by the tokens, its state taken for a change at the current line.
template <class Action>
CommandResult ForEachPlayable(const ParseInfo& info, Action action) {
  qor::TweenHelper::Tokens tokens(info.tokens);
  for (const std::shared_ptr<qor::NObj>& obj : qor::TweenHelper::getTargetObjs(tokens).objs) {
    // FindComponent gives null for a target that cannot play. Such a target is passed over without
    // an error, and the command still succeeds, even when no target was playable at all.
    if (qor::CPlayable* playable = obj->ChangeAbstractState(qor::NStateGetMethod::PUSH).FindComponent<qor::CPlayable>())
      action(*playable);
  }
  return CommandResult::success;
}

// The movie a command names, its state taken for a change at the current line; null after the error line when
// no movie has that name.
qor::sMovie* MovieStateToModify(const tstring& name_token) {
  // The state is taken for a change only after the movie has been found. The pointer handed back
  // points into the movie's own state, so it is meant for use within the same command and not for
  // keeping.
  const qor::ObjSearchResult found = qor::CObjHelper::searchObjWithName(name_token, {qor::NType::movie}, true);
  auto movie = std::dynamic_pointer_cast<qor::NMovie>(found.foundEntity);
  if (!found.is_valid_search || !movie) {
    LogOrConsole(kLogError, fmt::format(L"no movie exists with name: '{}'", name_token));
    return nullptr;
  }
  return &movie->ChangeState(qor::NStateGetMethod::PUSH);
}

}  // namespace

namespace NCommands {

CommandResult Execute_bgm(const ParseInfo& info) {
  const std::shared_ptr<qor::NMusic> current = CurrentMusic();
  const tstring path = FilePath(info.tokens[1], L"BGM/");
  // While the file is still being fetched the command leaves here with nothing changed: the old
  // music plays on, and the line can run again from the top.
  if (const auto fetch = CmdHandlers::FetchAudioFirst(info, path)) return *fetch;
  // With the switch on, a line naming the file that already plays does not restart it. Only the
  // files are compared, through their resource keys. The repeat option and the start volume are
  // read further down, so a skipped line does not apply them to the running music.
  if (current && qor::CoreHelper::SysVars_Exists() && qor::CoreHelper::SysVars().bgmAutoContinue.getCurVal() &&
      qor::ResourcePool::MakeKey(current->GetState().GetPlayFilename()) == qor::ResourcePool::MakeKey(path)) {
    LogOrConsole(kLogInfo,
                 fmt::format(L"[Execute_bgm] bgmAutoWait. skipping command since same file: {}", info.tokens[1]));
    return CommandResult::success_unhandled_as_repeating;
  }
  const bool repeat = CommandHelper::IsCmdOptionAt(info.tokens, 2, L"repeat");
  // Created while the old music still exists, so a file that cannot be opened ends the command
  // with the old music untouched. Only after this succeeds is the old object destroyed and the new
  // one registered.
  const std::shared_ptr<qor::NMusic> music = qor::NMusic::Create(kMusicName, path, repeat, StartVolume(info));
  if (!music) return CommandResult::failure_error_handled;
  if (current) current->Destroy();
  if (!qor::CObjMgr::Exists() || !qor::CObjMgr::GetInstance().AddToEntities(music))
    return CommandResult::failure_error_handled;
  return CommandResult::success;
}

// Execute_bgm reads this switch: while it is true, a bgm line for the file already playing is
// skipped.
CommandResult Execute_bgmAutoContinue(const ParseInfo& info) { return SetSwitch(info, &qor::SysVars::bgmAutoContinue); }

CommandResult Execute_logAmplitude(const ParseInfo& info) { return SetSwitch(info, &qor::SysVars::logAmplitude); }

CommandResult Execute_loopRegion(const ParseInfo& info) {
  // Both bounds must be numbers before the music is looked up, so a malformed line is reported as
  // bad tokens even when nothing is playing.
  if (!NHelper::checkTokensAreNumbers(info.tokens, {1, 2})) return CommandResult::failure_invalid_tokens;
  const std::shared_ptr<qor::NMusic> music = CurrentMusic();
  if (!music) {
    LogOrConsole(kLogError, L"[Execute_loopRegion] no bgm currently playing");
    return CommandResult::failure_error_handled;
  }
  const auto start = CommandHelper::LeadingIntArg(info.tokens[1]);
  const auto end = CommandHelper::LeadingIntArg(info.tokens[2]);
  music->SetLoopRegion(start, end);
  return CommandResult::success;
}

// The words are targets, value, duration and tween method. The targets may take up several tokens,
// so the other positions are counted from the last of them: with one target at index 1 the value
// is at 2 and the duration at 3. Each target gets its own tween.
CommandResult Execute_volume(const ParseInfo& info) {
  qor::TweenHelper::Tokens tokens(info.tokens);
  const qor::TweenHelper::TweenTargets targets = qor::TweenHelper::getTargetObjs(tokens);
  const size_t value_index = static_cast<size_t>(targets.last_token_index) + 1;
  // Ends the command before any object is touched. The test for an empty list also guards the
  // tokens.back() call that follows.
  if (tokens.empty() || value_index >= tokens.size() || !NHelper::checkStringIsScaleToken(tokens[value_index]))
    return CommandResult::failure_invalid_tokens;
  // The method is looked for in the last token wherever that stands, so it can follow the value
  // directly when no duration is given. The first half of the pair is ignored, and the method in
  // the second half is used either way.
  const qor::TweenMethod method = qor::TweenHelper::getTweenMethod(tokens.back()).second;
  const float value = NHelper::getScaleFromScaleToken(tokens[value_index]);
  // No duration (or an unreadable one) changes the volume at once.
  const qor::TweenInfo::Duration duration =
      qor::TweenHelper::getDuration(tokens, static_cast<int>(value_index) + 1).value_or(qor::TweenInfo::Duration{});
  // A command word ending in 2 makes the value relative to the volume each object has now, instead
  // of the volume to reach.
  const bool relative = !info.tokens.empty() && NHelper::endsWithTwo(info.tokens[0]);
  const bool sync = qor::TweenHelper::isSyncCmd();
  for (const std::shared_ptr<qor::NObj>& obj : targets.objs) {
    // An object without volume values has nothing to tween and is skipped, while the remaining
    // targets still get theirs.
    const std::vector<float> init = qor::TweenHelper::getInitVals(*obj, qor::TweenType::Volume);
    if (init.empty()) continue;
    // Worked out inside the loop because a relative change starts from each object's own volume,
    // so two targets given the same value can end at different volumes.
    std::vector<float> dest = qor::TweenHelper::setTweenDestVals(init, {value}, relative);
    qor::TweenInfo tween(obj.get(), qor::TweenType::Volume, method, duration, init, std::move(dest), sync, false);
    // Has to come before the push, which moves the tween into the object's tween control.
    qor::TweenHelper::applyPendingLoopSettings(tween);
    obj->ChangeAbstractState(qor::NStateGetMethod::PUSH).GetComponent<qor::CTweenCtrl>().PushTween(std::move(tween));
  }
  return CommandResult::success;
}

CommandResult Execute_pause(const ParseInfo& info) {
  // Asks for the paused state whatever the present one is, unlike play, which looks first.
  return ForEachPlayable(info, [](qor::CPlayable& playable) { playable.SetPlayState(qor::PlayState::paused); });
}

CommandResult Execute_play(const ParseInfo& info) {
  return ForEachPlayable(info, [](qor::CPlayable& playable) {
    // A target that is already playing is left alone, so play does not ask it to start a second
    // time.
    if (playable.GetPlayState() != qor::PlayState::playing) playable.SetPlayState(qor::PlayState::playing);
  });
}

CommandResult Execute_soundEffect(const ParseInfo& info) {
  const tstring name = UnquotedArg(info.tokens[1]);
  const qor::ObjSearchResult found = qor::CObjHelper::searchObjWithName(name, {qor::NType::sound_effect}, true);
  // An invalid search ends the line before any file is fetched. A valid search may still have
  // found no object, and Replace accepts that.
  if (!found.is_valid_search) return CommandResult::failure_error_handled;
  const tstring file = UnquotedArg(info.tokens[2]);
  // The fetch needs the whole path, while NSound::Create below gets the file without its folder.
  // The folder named here must therefore stay the one NSound uses, or the line would wait for a
  // different file.
  if (const auto fetch = CmdHandlers::FetchFirst(info, [&] {
        return qor::CAudioMgr::TriggerFetchAudio_IfNeeded(NHelper::GetFilepathFromValue(L"SFX/", file));
      }))
    return *fetch;
  const bool repeat = CommandHelper::IsCmdOptionAt(info.tokens, 3, L"repeat");
  const std::shared_ptr<qor::NSound> sound = qor::NSound::Create(name, file, repeat, StartVolume(info));
  if (!sound) return CommandResult::failure_error_handled;
  return Replace(sound, found.foundEntity);
}

CommandResult Execute_syncSound(const ParseInfo& info) {
  const tstring name = UnquotedArg(info.tokens[1]);
  const qor::ObjSearchResult found = qor::CObjHelper::searchObjWithName(name, {qor::NType::sound_sync}, true);
  if (!found.is_valid_search) return CommandResult::failure_error_handled;
  // A project path as written: no folder is put in front.
  const tstring file = UnquotedArg(info.tokens[2]);
  if (const auto fetch = CmdHandlers::FetchFileFirst(info, file)) return *fetch;
  // Unquoted like the object names, so that it can match the name of the object to follow.
  const tstring follow = UnquotedArg(info.tokens[3]);
  const std::shared_ptr<qor::NSyncSound> sound = qor::NSyncSound::Create(name, file, follow, StartVolume(info));
  if (!sound) return CommandResult::failure_error_handled;
  return Replace(sound, found.foundEntity);
}

CommandResult Execute_voice(const ParseInfo& info) {
  // The option counts only from index 3 on, because the first three tokens are the command, the
  // name and the file. A three-token line whose file happens to be called noBacklogAddition still
  // plays that file.
  const bool no_backlog =
      info.tokens.size() > 3 && CommandHelper::IsCmdOption(info.tokens.back(), L"noBacklogAddition");
  if (!no_backlog) return Handle_voice(info, true);
  // Works on a copy because info is const. The option must be gone before Handle_voice sees the
  // tokens, or in a four-token line it would be taken for the volume variable at index 3.
  ParseInfo without_option = info;
  without_option.tokens.pop_back();
  return Handle_voice(without_option, false);
}

// The common path of voice, voiceReplay and, through Execute_voice, autoVoice. It creates and sets
// up the new voice first, then ends others, then records it in the backlog and registers it last.
// Everything up to the creation can fail or wait for a fetch without having changed a playing
// voice.
CommandResult Handle_voice(const ParseInfo& info, bool add_to_backlog) {
  if (!qor::LineTrackHelper::IsGameplayMode()) return CommandResult::failure_play_mode_only;
  const std::vector<tstring>& tokens = info.tokens;
  const tstring name = UnquotedArg(tokens[1]);
  const qor::ObjSearchResult found = qor::CObjHelper::searchObjWithName(name, {qor::NType::sound_voice}, true);
  if (!found.is_valid_search) return CommandResult::failure_error_handled;
  // A leading "*" stops every other voice.
  tstring file_token = tokens[2];
  // The star is looked for before quotes are removed and is then cut off: "*a.ogg" stops the
  // others and plays "a.ogg". From here on file_token is without the star, and that is also the
  // form the backlog receives.
  const bool stop_others = file_token.starts_with(L'*');
  if (stop_others) file_token.erase(0, 1);
  const tstring file = UnquotedArg(file_token);
  if (const auto fetch = CmdHandlers::FetchFirst(info, [&] {
        return qor::CAudioMgr::TriggerFetchAudio_IfNeeded(NHelper::GetFilepathFromValue(L"Voices/", file));
      }))
    return *fetch;
  const std::shared_ptr<qor::NVoice> voice = qor::NVoice::Create(name, file);
  if (!voice) return CommandResult::failure_error_handled;
  // Missing words become empty strings. They are still passed on, and stored in lastVoice, so that
  // a replay runs with the same settings.
  const tstring volume_var = tokens.size() > 3 ? tokens[3] : tstring();
  const tstring on_var = tokens.size() > 4 ? tokens[4] : tstring();
  voice->SetVolumeVar(volume_var);
  voice->SetVolumeOnVar(on_var);
  voice->ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CVolume>().val = StartVolume(info);
  // Called by hand because the voice is not registered yet. It comes after the two variables and
  // the start volume, so that this first update already works with them.
  voice->Update();

  // The new voice is not registered yet, so it survives.
  const std::vector<std::shared_ptr<qor::NObj>> voices = qor::CObjHelper::getObjsWithNType(qor::NType::sound_voice);
  // A replay voice silences the others just as the star does. The list can include the predecessor
  // of the same name, on which Replace calls Destroy again, so Destroy has to bear a second call.
  if (stop_others || IsBacklogReplayVoice(name)) {
    for (const std::shared_ptr<qor::NObj>& other : voices) other->Destroy();
  } else {
    // An ordinary voice leaves other ordinary voices playing, so several can sound together under
    // different names. Replay voices are only set to stopped here and not destroyed.
    for (const std::shared_ptr<qor::NObj>& other : voices)
      if (IsBacklogReplayVoice(other->GetName()))
        other->ChangeAbstractState(qor::NStateGetMethod::PUSH)
            .GetComponent<qor::CPlayable>()
            .SetPlayState(qor::PlayState::stopped);
  }

  if (add_to_backlog && qor::CoreHelper::SysVars_Exists()) {
    if (const std::shared_ptr<qor::NBacklog>& backlog = qor::CoreHelper::Entities().pBacklog) {
      backlog->pushVoice(file_token);
      // This is what voiceReplay plays later. It is written only together with a backlog entry, so
      // voices started with noBacklogAddition, and replays themselves, do not change what is
      // replayed.
      qor::CoreHelper::SysVars().lastVoice = {file_token, volume_var, on_var};
    }
  }
  return Replace(voice, found.foundEntity);
}

CommandResult Execute_voiceReplay(const ParseInfo& info) {
  if (!qor::CoreHelper::SysVars_Exists() || !qor::CCommandMgr::Exists()) return CommandResult::failure_no_error;
  const qor::SysVars::LastVoice last = qor::CoreHelper::SysVars().lastVoice;
  // Nothing has been recorded yet, which is an ordinary situation, so the command ends without an
  // error.
  if (last.voiceFile.empty()) return CommandResult::failure_no_error;
  // The voice command's own word becomes token 0 because Handle_voice takes the start volume from
  // it; the word of the replay command plays no part.
  const tstring& word = qor::CCommandMgr::GetInstance().Commands().voice->GetTokenCommand();
  // Empty variables stay in the list as placeholders: with no volume variable, onVar must still
  // land at index 4. The false at the end keeps the replay out of the backlog and leaves lastVoice
  // as it is.
  return Handle_voice(VoiceLine({word, kReplayVoice, last.voiceFile, last.volumeVar, last.onVar}, info.parse_type),
                      false);
}

// Background voices have an object type of their own, so a starred voice line, which collects only
// sound_voice objects, does not end them. In turn this command stops no other voice and writes
// nothing to the backlog.
CommandResult Execute_bgvoice(const ParseInfo& info) {
  if (!qor::LineTrackHelper::IsGameplayMode()) return CommandResult::failure_play_mode_only;
  const std::vector<tstring>& tokens = info.tokens;
  const tstring name = UnquotedArg(tokens[1]);
  const qor::ObjSearchResult found = qor::CObjHelper::searchObjWithName(name, {qor::NType::sound_bgvoice}, true);
  if (!found.is_valid_search) return CommandResult::failure_error_handled;
  const tstring file = UnquotedArg(tokens[2]);
  if (const auto fetch = CmdHandlers::FetchFirst(info, [&] {
        return qor::CAudioMgr::TriggerFetchAudio_IfNeeded(NHelper::GetFilepathFromValue(L"Voices/", file));
      }))
    return *fetch;
  const std::shared_ptr<qor::NBGVoice> voice = qor::NBGVoice::Create(name, file);
  if (!voice) return CommandResult::failure_error_handled;
  // The word none holds the place of the volume variable, so that a prefix can be given at index 4
  // without one.
  if (tokens.size() > 3 && tokens[3] != L"none") voice->SetVolumeVar(tokens[3]);
  if (tokens.size() > 4) voice->SetTabooVoicePrefix(tokens[4]);
  voice->ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CVolume>().val = StartVolume(info);
  return Replace(voice, found.foundEntity);
}

CommandResult Execute_setAutoVoice(const ParseInfo& info) {
  if (!NHelper::checkTokensAreNumbers(info.tokens, {3})) return CommandResult::failure_invalid_tokens;
  if (!qor::CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  // The index operator adds an entry for a new type and returns the existing one otherwise, so a
  // second line for the same type starts its numbering afresh. The key is the token as written,
  // and autoVoice must spell it the same way.
  qor::SysVars::VoiceAuto& entry = qor::CoreHelper::SysVars().voiceAutoRes.getCurValToModify()[info.tokens[1]];
  entry.format = info.tokens[2];
  entry.next_number = IntArg(info.tokens[3]);
  // A line without the variable clears the one an earlier line may have set for this type.
  entry.volume_var = info.tokens.size() > 4 ? info.tokens[4] : tstring();
  return CommandResult::success;
}

// Plays the next voice of a numbered series. With the pattern "v{}.ogg" and next number 7 it plays
// "v7.ogg" and leaves 8 for the next line. The type, read from token 2, also serves as the name of
// the voice object, so each new voice of a type replaces the previous one.
CommandResult Execute_autoVoice(const ParseInfo& info) {
  if (!qor::CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  const tstring& type = info.tokens[2];
  qor::SysVars::VoiceAutoRes& entries = qor::CoreHelper::SysVars().voiceAutoRes.getCurValToModify();
  // An unknown type is an error. find is used instead of the index operator, which would add an
  // empty entry for it.
  const auto entry = entries.find(type);
  if (entry == entries.end()) {
    LogOrConsole(kLogError, fmt::format(L"voice auto play type:'{}', does not exist", type));
    return CommandResult::failure_error_handled;
  }
  // A pattern that cannot be formatted is logged and used as the file itself.
  const tstring file = SafeFormat(entry->second.format, entry->second.next_number);
  const CommandResult result =
      Execute_voice(VoiceLine({info.tokens[0], type, file, entry->second.volume_var}, info.parse_type));
  // A fetch still running asks for the same file when the line runs again.
  if (result == CommandResult::pending_resource_fetch) return result;
  // The voice command may have changed the history: look the entry up again.
  int32_t& next = qor::CoreHelper::SysVars().voiceAutoRes.getCurValToModify()[type].next_number;
  // Any result other than a pending fetch moves the series on, a failed voice included, so one bad
  // file does not hold it at the same number. The limit keeps the signed number from overflowing;
  // at INT32_MAX it stays there.
  if (next < INT32_MAX) ++next;
  return CommandResult::success;
}

CommandResult Execute_soundChecker(const ParseInfo& info) {
  if (!NHelper::checkTokensAreNumbers(info.tokens, {3})) return CommandResult::failure_invalid_tokens;
  const tstring name = UnquotedArg(info.tokens[1]);
  const qor::ObjSearchResult found = qor::CObjHelper::searchObjWithName(name, {qor::NType::sound_checker}, true);
  if (!found.is_valid_search) return CommandResult::failure_error_handled;
  const auto trigger_ms = static_cast<float>(IntArg(info.tokens[3]));
  // Everything from index 4 on belongs to the command to run, so it is joined back into one line
  // and may contain words of its own.
  const tstring command = NHelper::joinTokens(info.tokens, 4);
  const tstring watched = UnquotedArg(info.tokens[2]);
  const std::shared_ptr<qor::NSoundChecker> checker = qor::NSoundChecker::Create(name, watched, trigger_ms, command);
  if (!checker) return CommandResult::failure_error_handled;
  return Replace(checker, found.foundEntity);
}

CommandResult Execute_movie(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  // The three numbers are x, y and the rotation. They are checked before the fetch, so a malformed
  // line does not load a movie.
  if (!NHelper::checkStringsAreNumbers({tokens[3], tokens[4], tokens[5]})) return CommandResult::failure_invalid_tokens;
  const bool repeat = CommandHelper::IsCmdOptionAt(tokens, 6, L"repeat");
  // A movie that plays once is passed over while text is skipped.
  if (!repeat && qor::CoreHelper::GetTextReadMethod() == qor::TextReadMethod::read_skip)
    return CommandResult::failure_no_error;
  const tstring path = FilePath(tokens[2], L"Movies/");
  if (const auto fetch = CmdHandlers::FetchFirst(info, [&] { return FetchMovie(path); })) return *fetch;
  const tstring name = UnquotedArg(tokens[1]);
  const qor::ObjSearchResult found = qor::CObjHelper::searchObjWithName(name, {qor::NType::movie}, true);
  if (!found.is_valid_search) return CommandResult::failure_error_handled;
  const std::shared_ptr<qor::NMovie> movie = qor::NMovie::Create(name);
  // On failure the command leaves before Replace, so a movie of the same name that is already
  // there stays.
  if (!movie->loadMovieFromFile(path, repeat)) return CommandResult::failure_error_handled;

  qor::sMovie& state = movie->ChangeState(qor::NStateGetMethod::PUSH);
  // The camera word follows the optional repeat: it is at index 7 when repeat is given and at 6
  // when it is not. A missing or unreadable word gives no camera relationship.
  state.GetComponent<qor::CRenderable>().SetCameraRelationship(
      qor::CRenderable::ParseCameraRelationship(tokens, repeat ? 7 : 6).value_or(qor::CameraRelationship::none));
  qor::CTransform& transform = state.GetComponent<qor::CTransform>();
  transform.setQorR(FloatArg(tokens[5]));
  transform.SetPositionXY({FloatArg(tokens[3]), FloatArg(tokens[4])});
  // The "0" form makes the movie transparent as well as silent, so both the alpha and the volume
  // start at 0 and can be raised later.
  const bool silent = NHelper::endsWithZero(tokens[0]);
  state.GetComponent<qor::CColour>().SetColour({255, 255, 255, silent ? 0.0f : 255.0f});
  state.GetComponent<qor::CVolume>().val = silent ? 0.0f : 100.0f;
  state.GetComponent<qor::CPlayable>().SetPlayState(qor::PlayState::playing);
  return Replace(movie, found.foundEntity);
}

CommandResult Execute_movieFinishType(const ParseInfo& info) {
  // The movie is looked up before the number is checked, so a wrong name is reported even when the
  // number is wrong too.
  qor::sMovie* state = MovieStateToModify(info.tokens[1]);
  if (state == nullptr) return CommandResult::failure_error_handled;
  if (!NHelper::checkTokensAreNumbers(info.tokens, {2})) return CommandResult::failure_invalid_tokens;
  state->on_finish_display_type = IntArg(info.tokens[2]);
  return CommandResult::success;
}

CommandResult Execute_movieChromakey(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  qor::sMovie* state = MovieStateToModify(tokens[1]);
  if (state == nullptr) return CommandResult::failure_error_handled;
  // With a lone true or false only the use of the key changes. Colour and tolerances stay stored,
  // so a later true brings back the key set before. This has to be tested first, since the same
  // position otherwise holds a colour.
  if (NHelper::checkTokensAreBool(tokens, {2})) {
    state->chromakey_use = NHelper::isTrueToken(tokens[2]);
    return CommandResult::success;
  }
  const NHelper::ColourFromTokens colour = NHelper::getColourFromTokens(tokens, 2);
  // A key that is no colour is refused rather than stored as one.
  if (colour.parseFailed) return CommandResult::failure_invalid_tokens;
  // A hex colour fills only index 2, so similarity, smoothness and spill are at 3, 4 and 5. A
  // colour given as three numbers fills 2 to 4 and moves them to 5, 6 and 7. The optional debug
  // word comes next, at 6 or 8.
  const int first = colour.fromHex ? 3 : 5;
  if (!NHelper::checkTokensAreNumbers(tokens, {first, first + 1, first + 2}))
    return CommandResult::failure_invalid_tokens;
  // Written only after the colour and all three numbers have been accepted, so a line with a bad
  // number leaves the earlier key whole.
  state->chromakey_use = true;
  state->chromakey = colour.parsedColour;
  state->similarity = FloatArg(tokens[first]);
  state->smoothness = FloatArg(tokens[first + 1]);
  state->spill = FloatArg(tokens[first + 2]);
  const size_t debug = static_cast<size_t>(first) + 3;
  if (debug >= tokens.size()) {
    // Without the word debug is switched off, so a setting from an earlier line does not live on.
    state->chromakey_debug = false;
    return CommandResult::success;
  }
  if (!NHelper::checkTokenIsBool(tokens[debug])) return CommandResult::failure_invalid_tokens;
  state->chromakey_debug = NHelper::isTrueToken(tokens[debug]);
  return CommandResult::success;
}

// Gives existing movies another file. Unlike movie it creates no new object, so each target stays
// registered under its name.
CommandResult Execute_setMovie(const ParseInfo& info) {
  qor::TweenHelper::Tokens tokens(info.tokens);
  const qor::TweenHelper::TweenTargets targets = qor::TweenHelper::getTargetObjs(tokens);
  const size_t file_index = static_cast<size_t>(targets.last_token_index) + 1;
  if (file_index >= info.tokens.size()) return CommandResult::failure_invalid_tokens;
  const tstring path = FilePath(info.tokens[file_index], L"Movies/");
  // One fetch serves all targets and comes before the loop, so no movie is switched while the file
  // is still on its way.
  if (const auto fetch = CmdHandlers::FetchFirst(info, [&] { return FetchMovie(path); })) return *fetch;
  for (const std::shared_ptr<qor::NObj>& obj : targets.objs) {
    auto movie = std::dynamic_pointer_cast<qor::NMovie>(obj);
    // The first target that is not a movie ends the command. Movies earlier in the list have
    // already been given the new file and keep it.
    if (!movie) {
      LogOrConsole(kLogError, fmt::format(L"obj: '{}' is not a movie.", obj->GetName()));
      return CommandResult::failure_error_handled;
    }
    if (!movie->updateMovieToFile(path)) return CommandResult::failure_error_handled;
  }
  return CommandResult::success;
}

}  // namespace NCommands
