#include "core/project/WrittenFiles.h"

#include <algorithm>
#include <functional>

#include "core/base/Ascii.h"
#include "core/base/Errors.h"
#include "core/base/Utf16.h"
#include "core/project/AtomicFile.h"
#include "core/project/DocumentFiles.h"

namespace ormolite {

namespace fs = std::filesystem;

namespace {

constexpr bool WindowsPaths = fs::path::preferred_separator == '\\';

// The blocks outside ASCII that hold letters with case (Latin, Greek, Cyrillic, Armenian and their
// extensions, Georgian, Cherokee, Glagolitic, Coptic, letter-like symbols and Roman numerals, circled
// and full-width letters, Deseret, Osage, Vithkuqi, Old Hungarian, Warang Citi, Medefaidrin, Adlam). A
// file system may fold any of them; Hangul, kana, ideographs and digits it never does.
bool MayHaveCase(char32_t c) noexcept {
    static constexpr std::pair<char32_t, char32_t> blocks[] = {
        {0x80, 0x58F},      {0x10A0, 0x10FF},   {0x13A0, 0x13FF},   {0x1C80, 0x1CBF},   {0x1D00, 0x1FFF},
        {0x2100, 0x218F},   {0x24B6, 0x24E9},   {0x2C00, 0x2D2F},   {0xA640, 0xA7FF},   {0xAB30, 0xABBF},
        {0xFF21, 0xFF5A},   {0x10400, 0x104FF}, {0x10570, 0x105BF}, {0x10C80, 0x10CFF}, {0x118A0, 0x118FF},
        {0x16E40, 0x16E9F}, {0x1E900, 0x1E95F},
    };
    for (const auto& [first, last] : blocks)
        if (c >= first && c <= last) return true;
    return false;
}

// Whether Windows may take the name for another spelling of a different name in its folder: a short
// (8.3) name, which always holds "~", or a stream of a file.
bool MayBeAnotherSpelling(std::string_view name) noexcept {
    return WindowsPaths && name.find_first_of("~:") != std::string_view::npos;
}

}  // namespace

std::string WrittenFiles::NameKey(std::string_view name) {
    if constexpr (WindowsPaths) {
        // Windows drops them from a name it is given (not through "\\?\", which the key need not tell).
        while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
    }
    // A cased letter outside ASCII becomes U+FFFD, unless it upper-cases into ASCII (dotless i, long s),
    // so that every folding of case gives one key.
    std::string key;
    key.reserve(name.size());
    for (size_t pos = 0; pos < name.size();) {
        char32_t c = DecodeUtf8At(name, pos);
        if (c < 0x80) {
            c = char32_t(AsciiUpper(char(c)));
        } else if (MayHaveCase(c)) {
            const char32_t upper = SimpleUpper(c);
            c = upper < 0x80 ? upper : U'\uFFFD';
        }
        AppendUtf8(key, c);
    }
    return key;
}

size_t WrittenFiles::PlaceHash::operator()(const Place& place) const noexcept {
    return FileIdHash()(place.Folder) ^ (std::hash<std::string>()(place.Name) * 0x9E3779B97F4A7C15ull);
}

// The folder the write put its file in, as the system numbers it, and the last name written there.
std::optional<WrittenFiles::Place> WrittenFiles::PlaceOf(const std::string& path) {
    fs::path target;
    try {
        target = DocumentFiles::Target(DocumentFiles::PathOf(path));
    } catch (const Error&) {
        return std::nullopt;
    }
    const std::string name = PathText(target.filename());
    if (name.empty() || name == "." || name == ".." || MayBeAnotherSpelling(name)) return std::nullopt;
    std::error_code error;
    const std::optional<FileId> folder = InstalledFileIdentity().Of(target.parent_path(), error);
    if (!folder) return std::nullopt;
    return Place{*folder, NameKey(name)};
}

void WrittenFiles::Wrote(const std::string& path) {
    // The very path again (SameFile's first answer) costs no look at the disk.
    if (given_.contains(path)) return;
    const auto same = [&](size_t earlier) { return DocumentFiles::SameFile(paths_[earlier], path); };
    const std::optional<Place> place = PlaceOf(path);
    std::vector<size_t>* sharing = nullptr;
    if (place) {
        sharing = &placed_[*place];
        if (std::any_of(sharing->begin(), sharing->end(), same) || std::any_of(unplaced_.begin(), unplaced_.end(), same))
            return;
    } else {
        for (size_t earlier = 0; earlier < paths_.size(); ++earlier)
            if (same(earlier)) return;
    }
    paths_.push_back(path);
    (sharing ? *sharing : unplaced_).push_back(paths_.size() - 1);
    given_.insert(path);
}

}  // namespace ormolite
