// NHelperXML: XML documents in files through the stream manager, the settings files and the save-file rule.
#include "89.Misc/Helper_xml.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "00.Core/CoreHelper.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/ResourceMgrs/00/EntryScramble.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_nesting.h"
#include "89.Misc/Helper_path.h"
#include "89.Misc/Helper_xml_known.h"
#include "90.Utility/Log/Log.h"
#include "90.Utility/Platform/Debugger.h"

namespace NHelperXML {

namespace {

const tstring kSettingsFilename = L"settings.xml";
const tstring kSettingsDevFilename = L"settings_dev.xml";
const tstring kSaveDataFolder = NHelper::save_data_folder;
const tstring kGlobalSaveFilename = L"global0.xml";
const tstring kTestPrefix = L"test_";

struct StringWriter : pugi::xml_writer {
  std::string bytes;
  void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
};

// Lines nested deeper than this are indented by this many tabs only: a deep object tree would otherwise take room
// with the square of its depth. No file the engine writes nests this deep but for such trees.
constexpr size_t kMostIndentTabs = 32;

// Passes the text on with each line's indentation cut to kMostIndentTabs tabs.
struct IndentCappingWriter : pugi::xml_writer {
  std::string bytes;
  bool at_line_start = false;
  size_t tabs = 0;
  void write(const void* data, size_t size) override {
    const std::string_view text(static_cast<const char*>(data), size);
    for (size_t at = 0; at < text.size();) {
      if (at_line_start && text[at] == '\t') {
        if (++tabs <= kMostIndentTabs) bytes.push_back('\t');
        ++at;
        continue;
      }
      at_line_start = false;
      const size_t line_end = text.find('\n', at);
      const size_t end = line_end == std::string_view::npos ? text.size() : line_end + 1;
      bytes.append(text.substr(at, end - at));
      if (line_end != std::string_view::npos) {
        at_line_start = true;
        tabs = 0;
      }
      at = end;
    }
  }
};

// Whether a node's own text (character data, a comment) holds a line break or starts with a tab: tabs at a line's
// start may then be its own.
bool HasTextWithLineBreak(const pugi::xml_node& root) {
  struct Finder : pugi::xml_tree_walker {
    bool found = false;
    bool for_each(pugi::xml_node& node) override {
      const pugi::xml_node_type type = node.type();
      const bool text = type == pugi::node_pcdata || type == pugi::node_cdata || type == pugi::node_comment ||
                        type == pugi::node_pi || type == pugi::node_doctype;
      found = text && (node.value()[0] == '\t' || std::strchr(node.value(), '\n') != nullptr);
      return !found;
    }
  } finder;
  pugi::xml_node walked = root;
  walked.traverse(finder);
  return finder.found;
}

std::string Serialise(const pugi::xml_document& doc) {
  if (HasTextWithLineBreak(doc)) {
    StringWriter writer;
    doc.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
    return std::move(writer.bytes);
  }
  IndentCappingWriter writer;
  doc.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
  return std::move(writer.bytes);
}

// The file as stored, none when there is no such file. `stored_path` gets the name it is stored under, `scrambled`
// whether its bytes are a scrambled save file's.
std::shared_ptr<NStream> StoredStream(const tstring& filepath, CStreamLoadMgr::GetPath path_type, tstring& stored_path,
                                      bool& scrambled) {
  scrambled = IsScrambledSaveFilepath(filepath);
  stored_path = scrambled ? GetMcdatFilepath(filepath) : filepath;
  return CStreamLoadMgr::GetInstance().get_stream_overwriteIfExists(stored_path, StreamLifetime::temporary, path_type);
}

// Unreadable files already reported, by directory, stored path and content: several readers of one file (the
// global save file is read by three at start-up) report it once; other content in it is reported again.
struct UnreadableReports {
  std::mutex mutex;
  std::unordered_set<std::string> keys;
};
bool FirstReportOfUnreadable(const tstring& stored_path, CStreamLoadMgr::GetPath path_type, const std::string& bytes) {
  static UnreadableReports reports;
  const std::optional<std::string> full_path = CStreamLoadMgr::GetInstance().get_full_path(stored_path, path_type);
  std::string key = fmt::format("{}:{}:{}", static_cast<int>(path_type), full_path.value_or(NHelper::ws2s(stored_path)),
                                std::hash<std::string>{}(bytes));
  std::lock_guard lock(reports.mutex);
  return reports.keys.insert(std::move(key)).second;
}

// A file that is there but does not parse is said to be unreadable, not missing, under the name it is stored
// as; one in the write directory is kept aside before anything replaces it.
bool ParseInto(pugi::xml_document& doc, const std::string& stored, bool scrambled, const tstring& stored_path,
               CStreamLoadMgr::GetPath path_type) {
  const auto unscrambled = [&stored, scrambled] {
    std::string bytes = stored;
    if (scrambled) ScrambleData(bytes, -1);
    return bytes;
  };
  // Copied (and unscrambled) once into a buffer the document owns and parsed there: pugixml would copy it again.
  pugi::xml_parse_result result;
  if (void* buffer = pugi::get_memory_allocation_function()(std::max<size_t>(stored.size(), 1))) {
    if (scrambled) {
      ScrambleCopy(stored.data(), static_cast<char*>(buffer), stored.size());
    } else {
      std::memcpy(buffer, stored.data(), stored.size());
    }
    result = doc.load_buffer_inplace_own(buffer, stored.size());
  } else {
    const std::string bytes = unscrambled();
    result = doc.load_buffer(bytes.data(), bytes.size());
  }
  // The loaders walk a document recursively: one nested too deeply counts as unreadable.
  const bool too_deep = result && !NHelper::XmlNestsWithinLimit(doc);
  if (result && !too_deep) return true;
  doc.reset();  // never hand out half a document
  const std::string bytes = unscrambled();
  if (!FirstReportOfUnreadable(stored_path, path_type, bytes)) return false;
  const char* kept = path_type == CStreamLoadMgr::GetPath::write_dir
                         ? " It is kept beside as a .bak file before it is written again."
                         : "";
  if (too_deep) {
    LogOrConsole(kLogError, fmt::format("Xml file ({}) could not be read: nested deeper than {} levels.{}",
                                        NHelper::ws2s(stored_path), NHelper::kMaxNesting, kept));
  } else {
    LogOrConsole(kLogError, fmt::format("Xml file ({}) could not be read: {} at byte {}.{}", NHelper::ws2s(stored_path),
                                        result.description(), result.offset, kept));
  }
  return false;
}

// A slot document or the global-variables file: its stored size is held to the save-file budget.
bool IsSaveDataFile(const tstring& filepath, CStreamLoadMgr::GetPath path_type) {
  if (path_type != CStreamLoadMgr::GetPath::write_dir) return false;
  const std::wstring_view path = std::wstring_view(filepath).substr(filepath.starts_with(L'/') ? 1 : 0);
  return path.starts_with(kSaveDataFolder);
}

// A save file larger than the budget is refused unread (once said for each size it has), and kept aside as it is
// before anything replaces it. False when it is within the budget or not there.
bool RefusedForItsSize(const tstring& filepath) {
  const tstring stored_path = GetSaveFilepath(filepath);
  const std::optional<std::string> full_path =
      CStreamLoadMgr::GetInstance().get_full_path(stored_path, CStreamLoadMgr::GetPath::write_dir);
  std::error_code error;
  const uint64_t size = full_path ? std::filesystem::file_size(*full_path, error) : 0;
  if (!full_path || error || size <= qor::DecodeBudget::Bytes(qor::DecodeBudget::Kind::save_file)) return false;
  static std::mutex mutex;
  static std::unordered_set<std::string> reported;
  bool first = false;
  {
    std::lock_guard lock(mutex);
    first = reported.insert(*full_path + ":" + std::to_string(size)).second;
  }
  if (first) {
    LogOrConsole(kLogError, fmt::format("Xml file ({}) is not read: its {} bytes are {}. It is kept beside as a .bak "
                                        "file before it is written again.",
                                        NHelper::ws2s(stored_path), size,
                                        qor::DecodeBudget::MoreThanAllowed(qor::DecodeBudget::Kind::save_file)));
  }
  KeepAsideBeforeNextSave(filepath, "was too large to be read");
  return true;
}

// `known`, when given, is asked about the stored bytes before they are parsed: true leaves them unparsed.
bool LoadFrom(pugi::xml_document& doc, const tstring& filepath, CStreamLoadMgr::GetPath path_type,
              std::string* stored = nullptr, const std::function<bool(const std::string&)>* known = nullptr) {
  if (IsSaveDataFile(filepath, path_type) && RefusedForItsSize(filepath)) {
    // The bytes as stored still go to a caller that saves over the file: its copy aside is made from them.
    if (stored) *stored = CStreamLoadMgr::GetInstance().read(GetSaveFilepath(filepath), path_type);
    return false;
  }
  tstring stored_path;
  bool scrambled = false;
  const std::shared_ptr<NStream> stream = StoredStream(filepath, path_type, stored_path, scrambled);
  // A file that gave no stream (missing, or refused as a stream) is read as it lies, so that a save after this
  // load still sees what it would replace.
  if (stored) *stored = stream ? stream->getData() : CStreamLoadMgr::GetInstance().read(stored_path, path_type);
  if (stream && known && (*known)(stream->getData())) return true;
  return stream && ParseInto(doc, stream->getData(), scrambled, stored_path, path_type);
}

// "<name>.bak", or "<name>.bak2", "<name>.bak3" ... when earlier copies are there: none is ever overwritten.
// Empty when this very content is kept already.
std::optional<tstring> FreeBackupPath(const tstring& stored_path, const std::string& content) {
  constexpr int max_copies = 99;
  CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
  for (int copy = 1; copy <= max_copies; ++copy) {
    const tstring path = stored_path + (copy == 1 ? L".bak" : fmt::format(L".bak{}", copy));
    const std::optional<std::string> full_path = streams.get_full_path(path, CStreamLoadMgr::GetPath::write_dir);
    if (!full_path) return std::nullopt;
    std::error_code error;
    if (!std::filesystem::exists(*full_path, error)) return path;
    if (streams.read(path, CStreamLoadMgr::GetPath::write_dir) == content) return tstring{};
  }
  return std::nullopt;
}

// Copies the stored file to a free "<name>.bak" name, so whatever the player had in it can still be recovered.
// False when the copy failed.
bool KeepFileAside(const tstring& stored_path, const std::string& stored, const char* reason) {
  const std::optional<tstring> backup_path = FreeBackupPath(stored_path, stored);
  if (backup_path && backup_path->empty()) return true;  // kept already
  CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
  if (!backup_path || !streams.write(*backup_path, CStreamLoadMgr::GetPath::write_dir, stored)) {
    LogOrConsole(kLogError, fmt::format("xml file: {} {} and could not be kept as a .bak file; it is left unchanged",
                                        NHelper::ws2s(stored_path), reason));
    return false;
  }
  LogOrConsole(kLogWarning, fmt::format("xml file: {} {}; kept as {}", NHelper::ws2s(stored_path), reason,
                                        NHelper::ws2s(*backup_path)));
  return true;
}

// Write-directory files whose loading left something out, by stored path, with why.
struct KeepAsideMarks {
  std::mutex mutex;
  std::unordered_map<tstring, std::string> reasons;
};
KeepAsideMarks& Marks() {
  static KeepAsideMarks marks;
  return marks;
}

// Why the file is to be kept aside before its next save; none when it is not marked.
std::optional<std::string> TakeKeepAsideMark(const tstring& stored_path) {
  KeepAsideMarks& marks = Marks();
  std::lock_guard lock(marks.mutex);
  const auto found = marks.reasons.find(stored_path);
  if (found == marks.reasons.end()) return std::nullopt;
  std::string reason = std::move(found->second);
  marks.reasons.erase(found);
  return reason;
}

// What this process last wrote to each write-directory file, as a hash of the stored bytes: a file that still
// holds them is known to be whole and need not be parsed again before it is replaced.
struct WrittenFiles {
  std::mutex mutex;
  std::unordered_map<tstring, size_t> hashes;
};
WrittenFiles& Written() {
  static WrittenFiles written;
  return written;
}

size_t HashOf(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

bool HoldsWhatWasWritten(const tstring& stored_path, const std::string& stored) {
  WrittenFiles& written = Written();
  std::lock_guard lock(written.mutex);
  const auto found = written.hashes.find(stored_path);
  return found != written.hashes.end() && found->second == HashOf(stored);
}

void RememberWritten(const tstring& stored_path, std::string_view bytes) {
  WrittenFiles& written = Written();
  std::lock_guard lock(written.mutex);
  written.hashes[stored_path] = HashOf(bytes);
}

// A file in the write directory that is there but does not parse, or whose loading skipped something, is kept
// aside before it is replaced. `stored` is its content as stored. False when the copy failed.
bool KeepDamagedFileAside(const tstring& stored_path, bool scrambled, const std::optional<std::string>& marked,
                          const std::string& stored) {
  if (stored.empty()) return true;
  if (marked) return KeepFileAside(stored_path, stored, marked->c_str());
  if (HoldsWhatWasWritten(stored_path, stored)) return true;
  std::string text = stored;
  if (scrambled) ScrambleData(text, -1);
  pugi::xml_document probe;
  if (probe.load_buffer(text.data(), text.size()) && NHelper::XmlNestsWithinLimit(probe)) return true;
  return KeepFileAside(stored_path, stored, "could not be read");
}

bool ReportNoStreamMgr() {
  LogOrConsole(kLogError, std::string("NHelperXML requires CStreamLoadMgr"));
  return false;
}

SettingsHandle SectionOf(pugi::xml_document config, const char* section) {
  SettingsHandle handle;
  handle.second = std::move(config);
  handle.first = handle.second.child("Ferrowin").child(section);
  return handle;
}

tstring getOrAddAttribute_fromConfigSection(const char* section, const tstring& key) {
  pugi::xml_document config;
  if (!LoadConfigFile(config)) {
    ReportFailedCheck("LoadConfigFile(config)", __FILE__, __LINE__, __func__);
    qor::Debugger::BreakIfAttached();
    return {};
  }
  auto [attribute, added] = getOrAddAttribute(config.child("Ferrowin").child(section), key);
  if (added && !SaveConfigFile(config)) {
    LogOrConsole(kLogWarning, fmt::format("{} update failed. potential write-failure to read-only directory",
                                          NHelper::ws2s(kSettingsFilename)));
  }
  return ToTString(attribute.value());
}

// SaveFile, with the file's stored bytes as the caller read them just before (null: read them here). `in_place`,
// when given, tells whether the file held these bytes already.
bool SaveStored(const pugi::xml_document& doc, const tstring& filepath, const std::string* stored_now,
                bool* in_place = nullptr) {
  if (in_place) *in_place = false;
  if (!CStreamLoadMgr::Exists()) return ReportNoStreamMgr();
  std::string bytes = Serialise(doc);
  // What a save writes, its load reads: a file past the budget is not written, and the one there stays.
  if (IsSaveDataFile(filepath, CStreamLoadMgr::GetPath::write_dir) &&
      bytes.size() > qor::DecodeBudget::Bytes(qor::DecodeBudget::Kind::save_file)) {
    LogOrConsole(kLogError, fmt::format("xml file: {} could not be saved: its {} bytes would be {}",
                                        NHelper::ws2s(GetSaveFilepath(filepath)), bytes.size(),
                                        qor::DecodeBudget::MoreThanAllowed(qor::DecodeBudget::Kind::save_file)));
    return false;
  }
  const bool scrambled = IsScrambledSaveFilepath(filepath);
  if (scrambled) ScrambleData(bytes, -1);
  const tstring stored_path = scrambled ? GetMcdatFilepath(filepath) : filepath;
  CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
  const std::optional<std::string> marked = TakeKeepAsideMark(stored_path);
  const std::string stored = stored_now ? *stored_now : streams.read(stored_path, CStreamLoadMgr::GetPath::write_dir);
  // A file that holds these very bytes already is left as it is: nothing is replaced, nothing is flushed again.
  if (!marked && !stored.empty() && stored == bytes) {
    RememberWritten(stored_path, bytes);
    if (in_place) *in_place = true;
    return true;
  }
  if (!KeepDamagedFileAside(stored_path, scrambled, marked, stored) ||
      !streams.write(stored_path, CStreamLoadMgr::GetPath::write_dir, bytes)) {
    LogOrConsole(kLogError, fmt::format("xml file: {} could not be saved", NHelper::ws2s(stored_path)));
    return false;
  }
  RememberWritten(stored_path, bytes);
  return true;
}

}  // namespace

tstring ToTString(const char* utf8) { return NHelper::s2ws(utf8 ? utf8 : ""); }

std::string ToXmlText(std::wstring_view text) { return NHelper::ws2s(text); }

bool LoadFile(pugi::xml_document& doc, const tstring& filepath) {
  if (!CStreamLoadMgr::Exists()) return ReportNoStreamMgr();
  return LoadFrom(doc, filepath, CStreamLoadMgr::GetPath::read_dir);
}

bool LoadFile_FromWriteDirectory(pugi::xml_document& doc, const tstring& filepath) {
  if (!CStreamLoadMgr::Exists()) return false;
  return LoadFrom(doc, filepath, CStreamLoadMgr::GetPath::write_dir);
}

bool LoadFile_FromWriteDirectory(pugi::xml_document& doc, const tstring& filepath, std::string& stored) {
  stored.clear();
  if (!CStreamLoadMgr::Exists()) return false;
  return LoadFrom(doc, filepath, CStreamLoadMgr::GetPath::write_dir, &stored);
}

bool SaveFile(const pugi::xml_document& doc, const tstring& filepath) { return SaveStored(doc, filepath, nullptr); }

bool SaveFile(const pugi::xml_document& doc, const tstring& filepath, const std::string& stored) {
  return SaveStored(doc, filepath, &stored);
}

bool LoadFile_FromWriteDirectoryUnlessKnown(pugi::xml_document& doc, const tstring& filepath, std::string* stored,
                                            const std::function<bool(const std::string& stored)>& known) {
  if (stored) stored->clear();
  if (!CStreamLoadMgr::Exists()) return false;
  return LoadFrom(doc, filepath, CStreamLoadMgr::GetPath::write_dir, stored, &known);
}

bool IsMarkedToKeepAside(const tstring& filepath) {
  const tstring stored_path = IsScrambledSaveFilepath(filepath) ? GetMcdatFilepath(filepath) : filepath;
  KeepAsideMarks& marks = Marks();
  std::lock_guard lock(marks.mutex);
  return marks.reasons.contains(stored_path);
}

bool KeepStoredAsSaved(const tstring& filepath, const std::string& stored) {
  if (!CStreamLoadMgr::Exists() || stored.empty()) return false;
  const tstring stored_path = IsScrambledSaveFilepath(filepath) ? GetMcdatFilepath(filepath) : filepath;
  {
    KeepAsideMarks& marks = Marks();
    std::lock_guard lock(marks.mutex);
    if (marks.reasons.contains(stored_path)) return false;
  }
  // As SaveStored does when it finds its bytes in place.
  RememberWritten(stored_path, stored);
  return true;
}

bool SaveFile(const pugi::xml_document& doc, const tstring& filepath, const std::string& stored, bool& in_place) {
  return SaveStored(doc, filepath, &stored, &in_place);
}

void KeepAsideBeforeNextSave(const tstring& filepath, const char* reason) {
  const tstring stored_path = IsScrambledSaveFilepath(filepath) ? GetMcdatFilepath(filepath) : filepath;
  KeepAsideMarks& marks = Marks();
  std::lock_guard lock(marks.mutex);
  marks.reasons.insert_or_assign(stored_path, std::string(reason));
}

bool ConfigFileIsPresent() {
  if (!CStreamLoadMgr::Exists()) return false;
  const auto present = [](const tstring& path) {
    tstring stored_path;
    bool scrambled = false;
    return StoredStream(path, CStreamLoadMgr::GetPath::read_dir, stored_path, scrambled) != nullptr;
  };
  return present(kSettingsFilename) || present(NConstants::config_directory + kSettingsFilename);
}

bool ConfigFileExists() {
  pugi::xml_document doc;
  return LoadFile(doc, kSettingsFilename) || LoadFile(doc, NConstants::config_directory + kSettingsFilename);
}

bool ConfigDevFileExists() {
  if (!CStreamLoadMgr::Exists()) return false;
  CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
  // Looked for anew at every call: a file put in or taken out while the game runs counts from the next save-file
  // name on. Read quietly and kept nowhere: every save-file name asks, and a shipped game has no such file, so a
  // failure line or a cached stream for each question would only fill the log and the cache.
  const auto readable = [&streams](const tstring& path) {
    return !streams.read(path, CStreamLoadMgr::GetPath::read_dir).empty();
  };
  return readable(kSettingsDevFilename) || readable(NConstants::config_directory + kSettingsDevFilename);
}

tstring getConfigFile_filepath_actual(const tstring& filename) {
  // One read directory per engine run; keying by it as well keeps runs of the check program apart.
  static std::mutex cache_mutex;
  static std::unordered_map<tstring, tstring> cache;
  const tstring read_directory =
      CStreamLoadMgr::Exists() ? CStreamLoadMgr::GetInstance().GetReadDirectory() : tstring();
  const tstring key = read_directory + L'\n' + filename;
  {
    std::lock_guard lock(cache_mutex);
    if (auto found = cache.find(key); found != cache.end()) return found->second;
  }
  tstring filepath;
  pugi::xml_document doc;
  if (LoadFile(doc, filename)) {
    filepath = filename;
  } else if (LoadFile(doc, NConstants::config_directory + filename)) {
    filepath = NConstants::config_directory + filename;
  } else {
    TECORE_CHECK(false, fmt::format(L"file: '{}' does not exist.", filename));
  }
  std::lock_guard lock(cache_mutex);
  return cache.try_emplace(key, filepath).first->second;
}

bool LoadConfigFile(pugi::xml_document& doc) {
  const tstring filepath = getConfigFile_filepath_actual(kSettingsFilename);
  if (filepath.empty()) return false;
  return LoadFile_FromWriteDirectory(doc, filepath) || LoadFile(doc, filepath);
}

bool LoadConfigFile_FromReadDirectory(pugi::xml_document& doc) {
  const tstring filepath = getConfigFile_filepath_actual(kSettingsFilename);
  return !filepath.empty() && LoadFile(doc, filepath);
}

bool SaveConfigFile(const pugi::xml_document& doc) {
  const tstring filepath = getConfigFile_filepath_actual(kSettingsFilename);
  if (filepath.empty()) {
    LogOrConsole(kLogError, fmt::format("xml file: {} could not be saved", NHelper::ws2s(kSettingsFilename)));
    return false;
  }
  return SaveFile(doc, filepath);
}

bool CopyAsSaved(const pugi::xml_document& doc, pugi::xml_document& copy) {
  const std::string bytes = Serialise(doc);
  if (copy.load_buffer(bytes.data(), bytes.size())) return true;
  copy.reset();
  return false;
}

bool LoadConfigDevFile(pugi::xml_document& doc) {
  const tstring filepath = getConfigFile_filepath_actual(kSettingsDevFilename);
  return !filepath.empty() && LoadFile(doc, filepath);
}

bool SaveConfigDevFile(const pugi::xml_document& doc) {
  const tstring filepath = getConfigFile_filepath_actual(kSettingsDevFilename);
  if (filepath.empty()) {
    LogOrConsole(kLogError, fmt::format("xml file: {} could not be saved", NHelper::ws2s(kSettingsDevFilename)));
    return false;
  }
  return SaveFile(doc, filepath);
}

SettingsHandle getConfigSettings() {
  pugi::xml_document config;
  TECORE_CHECK(LoadConfigFile(config));
  return SectionOf(std::move(config), "Settings");
}

SettingsHandle getConfigSettings_FromReadDirectory() {
  pugi::xml_document config;
  TECORE_CHECK(LoadConfigFile_FromReadDirectory(config));
  return SectionOf(std::move(config), "Settings");
}

SettingsHandle getConfigDevEditorSettings() {
  pugi::xml_document config;
  const tstring filepath_from_qor_top = getConfigFile_filepath_actual(kSettingsDevFilename);
  TECORE_CHECK(NHelperXML::LoadFile(config, filepath_from_qor_top));
  return SectionOf(std::move(config), "EditorSettings");
}

std::pair<pugi::xml_attribute, bool> getOrAddAttribute(pugi::xml_node node, std::string_view key) {
  const std::string name(key);
  if (pugi::xml_attribute found = node.attribute(name.c_str())) return {found, false};
  return {node.append_attribute(name.c_str()), true};
}

std::pair<pugi::xml_attribute, bool> getOrAddAttribute(pugi::xml_node node, const tstring& key) {
  return getOrAddAttribute(node, ToXmlText(key));
}

pugi::xml_node getOrAddChild(pugi::xml_node node, std::string_view name) {
  const std::string child_name(name);
  if (pugi::xml_node found = node.child(child_name.c_str())) return found;
  return node.append_child(child_name.c_str());
}

pugi::xml_node getOrAddChild(pugi::xml_node node, const tstring& name) { return getOrAddChild(node, ToXmlText(name)); }

tstring getOrAddAttribute_fromConfigSetting(const tstring& key) {
  return getOrAddAttribute_fromConfigSection("Settings", key);
}

tstring getOrAddAttribute_fromConfigGameSetting(const tstring& key) {
  return getOrAddAttribute_fromConfigSection("GameSettings", key);
}

bool IsScrambledSaveFilepath(const tstring& filepath) {
  if (filepath.size() < kSaveDataFolder.size()) return false;
  if (filepath.find(kSaveDataFolder) == tstring::npos) return false;
  // Looked up last: it opens files, and only save paths need the answer.
  return !ConfigDevFileExists();
}

tstring GetMcdatFilepath(const tstring& filepath) {
  // Only the file name's extension goes: a "." in a folder name is part of the folder.
  const size_t name_start = filepath.find_last_of(L"/\\") == tstring::npos ? 0 : filepath.find_last_of(L"/\\") + 1;
  const size_t dot = filepath.rfind(L'.');
  const size_t cut = (dot != tstring::npos && dot >= name_start) ? dot : filepath.size();
  return filepath.substr(0, cut) + L".mcdat";
}

tstring GetSaveFilepath(const tstring& filepath) {
  return IsScrambledSaveFilepath(filepath) ? GetMcdatFilepath(filepath) : filepath;
}

tstring GetGlobalSaveFilepath() {
  if (qor::CoreHelper::CoreVars().run_mode == NConstants::kCheckRunMode) return GetTestGlobalSaveFilepath();
  return kSaveDataFolder + kGlobalSaveFilename;
}

tstring GetTestGlobalSaveFilepath() { return kSaveDataFolder + kTestPrefix + kGlobalSaveFilename; }

const std::string& GetCoreVersion() {
  static const std::string version = "14.0.2";
  return version;
}

}  // namespace NHelperXML
