// Which program shows a preview: the settings' preview command, else xdg-open.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qelprint {

// The preview command the library will start: $QELPRT_PREVIEWCOMMAND when set and not empty,
// else PreviewCommand in section PRINTMODEL of qelsorvel.ini in the library's settings folder
// ($QELPRT_CONFIG_DIR, else $XDG_CONFIG_HOME/qelsorvel, else ~/.config/qelsorvel). Empty: none.
std::string ConfiguredPreviewCommand();

// The program's path when a folder of $PATH holds it as an executable file.
std::optional<std::filesystem::path> FindProgram(std::string_view name);

}  // namespace qelprint
