// NHelperXML for a write-directory file whose stored bytes the caller may know already (the read tracker's own
// record of the global save file): read as ever, parsed only when they are not known, saved without a parse.
#pragma once

#include <functional>
#include <pugixml.hpp>
#include <string>

#include "Common.h"

namespace NHelperXML {

// As LoadFile_FromWriteDirectory(doc, filepath[, *stored]), but `known` is asked about the stored bytes once they
// are read: when it answers true they are not parsed, the document stays empty and the result is true. It is not
// asked when the file gives no bytes to parse (missing, refused for its size or as a path).
bool LoadFile_FromWriteDirectoryUnlessKnown(pugi::xml_document& doc, const tstring& filepath, std::string* stored,
                                            const std::function<bool(const std::string& stored)>& known);
// Whether the file is marked (KeepAsideBeforeNextSave) to be kept aside before its next save.
bool IsMarkedToKeepAside(const tstring& filepath);
// The save of a document known to serialise to the file's stored bytes (just read): as SaveFile finds them in place,
// nothing is written. False, and nothing done, when the file is marked to be kept aside before its next save (the
// caller saves it with SaveFile then).
bool KeepStoredAsSaved(const tstring& filepath, const std::string& stored);
// SaveFile with the stored bytes just read; `in_place` tells whether the file held the document's bytes already
// (then nothing was written).
bool SaveFile(const pugi::xml_document& doc, const tstring& filepath, const std::string& stored, bool& in_place);

}  // namespace NHelperXML
