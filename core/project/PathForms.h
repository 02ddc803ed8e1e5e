#pragma once
// PathForms: the full form Windows makes of a path, as portable text handling, and the plain spelling
// of a path in a device form.
//
// On Windows the program asks the system itself (IFileIdentity::FullPath: GetFullPathNameW), so a write
// lands where Windows reads the path; the text handling here is what the portable file identity answers
// (std::filesystem::absolute elsewhere than Windows), and it is tested everywhere. Its rules are the
// system's: "\\?\..." is taken as written; any other path is resolved by the names below its root,
// "\" for every separator, "." and ".." taken out (never above the root), a name before a separator
// losing one trailing dot and the last name every trailing dot and blank. The root is "X:\" for a drive,
// "\\server\share" for a share and the four characters "\\.\" (or "\\?\" written with a "/") for every
// device form: so "\\.\Z:\d\..\..\x" is "\\.\x", a device that is no drive, as Windows reads it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace ormolite::PathForms {

// Whether the path starts with "\\?\" (backslashes only): Windows takes it as written.
bool IsVerbatim(std::string_view path) noexcept;

// The full form Windows makes of a full path: one in a device form ("\\.\...", "//?/..."), a share's
// ("\\server\share\...") or a drive's ("X:\..."). None for any other path, a verbatim one included (it is
// its own full form), and for a device or share path with no name after its root.
std::optional<std::string> FullForm(std::string_view path);

// The plain spelling of a path in a device form: "X:\..." for "\\?\X:\..." and "\\.\X:\...",
// "\\server\share\..." for "\\?\UNC\server\share\..." and "\\.\UNC\server\share\..."; any other path
// as it is.
std::string Plain(std::string_view path);

// The full form the installed file identity gives (IFileIdentity::FullPath): on Windows the system's.
std::filesystem::path Absolute(const std::filesystem::path& path, std::error_code& error);

// The portable full form: std::filesystem::absolute, except for a Windows path, which is made full
// first where it is relative (the current folder) and then takes its FullForm; a verbatim path, and a
// device or share path with no full form, as written. `error` is set when there is none.
std::filesystem::path PortableAbsolute(const std::filesystem::path& path, std::error_code& error);

}  // namespace ormolite::PathForms
