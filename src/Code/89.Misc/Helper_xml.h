// NHelperXML: reading and writing the engine's XML files (settings, editor settings, save data) through
// the stream manager, the save-file rule and the settings-with-write-back pattern. Used by the log, the
// core, the layer manager, the save manager and the player shell.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "Common.h"

namespace NHelperXML {

// The one crossing between pugixml's UTF-8 text and the engine's tstring.
tstring ToTString(const char* utf8);
std::string ToXmlText(std::wstring_view text);

// A section node of a settings file with the document that holds it; the node lives as long as the pair.
using SettingsHandle = std::pair<pugi::xml_node, pugi::xml_document>;

// ---- files (paths relative to the read or write directory) ----
bool LoadFile(pugi::xml_document& doc, const tstring& filepath);
bool LoadFile_FromWriteDirectory(pugi::xml_document& doc, const tstring& filepath);
// The same, and `stored` gets the file's bytes as stored (empty when there is none), for a SaveFile of that file
// right after it on the same thread that need not read the file again.
bool LoadFile_FromWriteDirectory(pugi::xml_document& doc, const tstring& filepath, std::string& stored);
// Serialises with tab indentation and writes into the write directory, replacing the file. A file there that does
// not parse, or that was marked by KeepAsideBeforeNextSave, is first copied to a free "<name>.bak" name.
bool SaveFile(const pugi::xml_document& doc, const tstring& filepath);
// The same for a file whose stored bytes the caller has just read with LoadFile_FromWriteDirectory.
bool SaveFile(const pugi::xml_document& doc, const tstring& filepath, const std::string& stored);
// Marks a write-directory file whose loading left something out (or that was refused whole): its next save keeps
// the file as it is now beside it as "<name>.bak" first, so what could not be read is not lost. `reason` ends the
// line that names the copy ("xml file: <name> <reason>; kept as <name>.bak").
void KeepAsideBeforeNextSave(const tstring& filepath, const char* reason = "was only partly read");

// ---- configuration files ----
// A settings file that parses.
bool ConfigFileExists();
// A settings file is there, whether it parses or not.
bool ConfigFileIsPresent();
// The editor settings file can be read (at the root or in "Config/"); looked for anew at every call.
bool ConfigDevFileExists();
// "settings.xml" or "settings_dev.xml" relative to the read directory: at its root, in "Config/", or empty.
tstring getConfigFile_filepath_actual(const tstring& filename);
// From the write directory first, else from the read directory.
bool LoadConfigFile(pugi::xml_document& doc);
bool LoadConfigFile_FromReadDirectory(pugi::xml_document& doc);
bool SaveConfigFile(const pugi::xml_document& doc);
// `copy` becomes what loading `doc` back from the bytes a save writes gives (comments and the declaration
// dropped, whitespace in attributes made spaces); false, with `copy` emptied, when those bytes do not load.
bool CopyAsSaved(const pugi::xml_document& doc, pugi::xml_document& copy);
bool LoadConfigDevFile(pugi::xml_document& doc);
bool SaveConfigDevFile(const pugi::xml_document& doc);
// Ferrowin/Settings (or Ferrowin/EditorSettings) with its document; an empty node when it cannot load.
SettingsHandle getConfigSettings();
SettingsHandle getConfigSettings_FromReadDirectory();
SettingsHandle getConfigDevEditorSettings();

// ---- keys ----
// The node's attribute of that name, appended with an empty value when missing (second: it was added).
std::pair<pugi::xml_attribute, bool> getOrAddAttribute(pugi::xml_node node, std::string_view key);
std::pair<pugi::xml_attribute, bool> getOrAddAttribute(pugi::xml_node node, const tstring& key);
// The node's first child of that name, appended when missing.
pugi::xml_node getOrAddChild(pugi::xml_node node, std::string_view name);
pugi::xml_node getOrAddChild(pugi::xml_node node, const tstring& name);
// A key of Settings (GameSettings); a missing key is added empty and the settings file written back.
tstring getOrAddAttribute_fromConfigSetting(const tstring& key);
tstring getOrAddAttribute_fromConfigGameSetting(const tstring& key);

// ---- save files ----
// Whether the path's document is stored scrambled under its ".mcdat" name.
bool IsScrambledSaveFilepath(const tstring& filepath);
// The path with its file name's extension replaced by ".mcdat".
tstring GetMcdatFilepath(const tstring& filepath);
// The name under which the path's document lies on disk.
tstring GetSaveFilepath(const tstring& filepath);
tstring GetGlobalSaveFilepath();
tstring GetTestGlobalSaveFilepath();

const std::string& GetCoreVersion();

}  // namespace NHelperXML

namespace qor {
namespace NHelperXML = ::NHelperXML;
}  // namespace qor
