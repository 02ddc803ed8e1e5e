#pragma once
// PathForms: the forms of a full path on Windows that MinGW's library does not know, as text.
// "\\?\..." is taken as written: no "." or ".." is resolved, no "/" turned, the rest goes to the file
// system as it is. "\\.\X:\..." (and the same four characters written with "/", or "//?/", which
// Windows takes alike) names the drive path after it, resolved by the names as any path is;
// "\\.\UNC\server\share\..." and "\\?\UNC\server\share\..." name "\\server\share\...". A share's path
// ("\\server\share\...") is full as it is. Each device form names the same file as its plain spelling.
//
// MinGW's library takes none of them for full: it makes "\\?\Z:\x" full as "Z:\?\Z:\x", "\\.\Z:\x" as
// "Z:\Z:\x" and "\\server\share\x" as "Z:\server\share\x" (the current drive). The text handling here is
// portable and tested everywhere; the program asks it only where paths are Windows paths (Absolute).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace ormolite::PathForms {

// Whether the path starts with "\\?\" (backslashes only): Windows takes it as written.
bool IsVerbatim(std::string_view path) noexcept;

// The full form Windows makes of a path in a device form before a drive or a share ("\\.\X:\...",
// "\\.\UNC\server\share\..."), or of a share's path ("\\server\share\..."): its root, then the names
// with "." and ".." taken out (never above the root), "\" for every separator. None for any other path,
// a verbatim one included (it is its own full form).
std::optional<std::string> FullForm(std::string_view path);

// The plain spelling of a path in a device form: "X:\..." for "\\?\X:\..." and "\\.\X:\...",
// "\\server\share\..." for "\\?\UNC\server\share\..." and "\\.\UNC\server\share\..."; any other path
// as it is.
std::string Plain(std::string_view path);

// Whether Windows takes the path as full in a form MinGW's library does not know: a device form (any
// "\\?\", "\\.\" path) or a share's path.
bool IsUnknownFullForm(std::string_view path) noexcept;

// std::filesystem::absolute, except on Windows for a path in a form MinGW's library does not know:
// "\\?\..." and device paths to neither a drive nor a share as written, the others in their full
// form (FullForm). `error` is set when there is no full form.
std::filesystem::path Absolute(const std::filesystem::path& path, std::error_code& error);

}  // namespace ormolite::PathForms
