#include "core/project/PathForms.h"

#include <vector>

#include "core/base/Ascii.h"
#include "core/project/AtomicFile.h"
#include "core/project/FileIdentity.h"

namespace ormolite::PathForms {

namespace fs = std::filesystem;

namespace {

bool Separator(char c) noexcept { return c == '\\' || c == '/'; }

// Whether the text holds a drive ("X:") at `at`, followed by a separator.
bool DriveAt(std::string_view path, size_t at) noexcept {
    return path.size() > at + 2 && IsAsciiLetter(path[at]) && path[at + 1] == ':' && Separator(path[at + 2]);
}

// The four characters of a device form: two separators, "?" or ".", a separator.
bool DevicePrefix(std::string_view path) noexcept {
    return path.size() >= 4 && Separator(path[0]) && Separator(path[1]) && (path[2] == '?' || path[2] == '.') &&
           Separator(path[3]);
}

// Two separators and a name: a share's path.
bool SharePrefix(std::string_view path) noexcept {
    return path.size() >= 3 && Separator(path[0]) && Separator(path[1]) && !Separator(path[2]) && !DevicePrefix(path);
}

// Where the name that starts at `at` ends.
size_t NameEnd(std::string_view path, size_t at) noexcept {
    while (at < path.size() && !Separator(path[at])) ++at;
    return at;
}

// At `at`, "server\share" followed by a separator or the end: where the share's name ends; none when
// either name is missing.
std::optional<size_t> ShareEnd(std::string_view path, size_t at) noexcept {
    const size_t server = NameEnd(path, at);
    if (server == at || server >= path.size()) return std::nullopt;
    const size_t share = NameEnd(path, server + 1);
    if (share == server + 1) return std::nullopt;
    return share;
}

// "UNC" and a separator at 4, after a device form's four characters.
bool UncAt4(std::string_view path) noexcept {
    return path.size() > 7 && EqualsIgnoringAsciiCase(path.substr(4, 3), "UNC") && Separator(path[7]);
}

// The root with "\" for every separator, then the names after it as Windows takes them: "." and ".."
// out, never above the root; a name followed by a separator loses one trailing dot, and the last name
// (unless a separator ends the path) every trailing dot and blank.
std::string Normal(std::string_view root, std::string_view rest) {
    std::string full;
    for (const char c : root) full += Separator(c) ? '\\' : c;
    std::vector<std::string_view> names;
    for (size_t at = 0; at <= rest.size();) {
        const size_t end = NameEnd(rest, at);
        std::string_view name = rest.substr(at, end - at);
        if (name == "..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != ".") {
            if (end < rest.size()) {
                if (name.back() == '.') name.remove_suffix(1);
            } else {
                while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
            }
            names.push_back(name);
        }
        at = end + 1;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (i || full.back() != '\\') full += '\\';
        full += names[i];
    }
    if (!names.empty() && !rest.empty() && Separator(rest.back())) full += '\\';
    return full;
}

}  // namespace

bool IsVerbatim(std::string_view path) noexcept { return path.starts_with("\\\\?\\"); }

std::optional<std::string> FullForm(std::string_view path) {
    if (IsVerbatim(path)) return std::nullopt;
    if (DevicePrefix(path)) {
        if (path.size() == 4) return std::nullopt;
        return Normal(path.substr(0, 4), path.substr(4));
    }
    if (SharePrefix(path)) {
        const std::optional<size_t> end = ShareEnd(path, 2);
        if (!end) return std::nullopt;
        return Normal(path.substr(0, *end), path.substr(*end));
    }
    if (DriveAt(path, 0)) return Normal(path.substr(0, 3), path.substr(3));
    return std::nullopt;
}

std::string Plain(std::string_view path) {
    if (!DevicePrefix(path)) return std::string(path);
    if (DriveAt(path, 4)) return std::string(path.substr(4));
    if (!UncAt4(path)) return std::string(path);
    // The server's name keeps two separators before it.
    std::string plain(1, '\\');
    plain += path.substr(7);
    return plain;
}

fs::path Absolute(const fs::path& path, std::error_code& error) { return InstalledFileIdentity().FullPath(path, error); }

fs::path PortableAbsolute(const fs::path& path, std::error_code& error) {
    error.clear();
    if constexpr (fs::path::preferred_separator == '\\') {
        const auto made = [](const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); };
        const std::string text = PathText(path);
        if (const std::optional<std::string> full = FullForm(text)) return made(*full);
        // MinGW's library takes none of these for full: it makes "\\?\Z:\x" into "Z:\?\Z:\x" and
        // "\\server\x" into "Z:\server\x" (the current drive).
        if (IsVerbatim(text) || DevicePrefix(text) || SharePrefix(text)) return path;
        const fs::path absolute = fs::absolute(path, error);
        if (error) return {};
        if (const std::optional<std::string> full = FullForm(PathText(absolute))) return made(*full);
        return absolute.lexically_normal();
    }
    return fs::absolute(path, error);
}

}  // namespace ormolite::PathForms
