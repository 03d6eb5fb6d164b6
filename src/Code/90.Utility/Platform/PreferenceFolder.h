// The per-user preference folder that the window layer (SDL) keeps for an organisation and an application: the
// root of a game's write directory. Used by the stream manager.
#pragma once

#include <optional>
#include <string>

namespace qor::Platform {

// The folder (UTF-8, with its trailing separator), made when missing; none, with `error` set to the window
// layer's reason, when it gives none.
std::optional<std::string> PreferenceFolder(const std::string& organisation, const std::string& application,
                                            std::string& error);

}  // namespace qor::Platform
