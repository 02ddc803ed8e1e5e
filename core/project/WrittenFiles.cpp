#include "core/project/WrittenFiles.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "core/base/Errors.h"
#include "core/project/AtomicFile.h"
#include "core/project/DocumentFiles.h"
#include "core/project/PathForms.h"

namespace ormolite {

namespace fs = std::filesystem;

namespace {

constexpr bool WindowsPaths = fs::path::preferred_separator == '\\';

}  // namespace

std::string WrittenFiles::NameKey(std::string_view name) {
    if constexpr (WindowsPaths) {
        // Windows drops them from a name it is given (not through "\\?\", which the key need not tell).
        while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
    }
    return InstalledFileIdentity().FoldCase(name);
}

size_t WrittenFiles::PlaceHash::operator()(const Place& place) const noexcept {
    return FileIdHash()(place.Folder) ^ (std::hash<std::string>()(place.Name) * 0x9E3779B97F4A7C15ull);
}

// The folder the write put its file in, as the system numbers it and by its full name, and the last
// name written there.
std::optional<WrittenFiles::Written> WrittenFiles::PlaceOf(const std::string& path) {
    fs::path target;
    try {
        target = DocumentFiles::Target(DocumentFiles::PathOf(path));
    } catch (const Error&) {
        return std::nullopt;
    }
    const IFileIdentity& identity = InstalledFileIdentity();
    const fs::path folder = target.parent_path();
    std::string name = PathText(target.filename());
    if constexpr (WindowsPaths) {
        // A stream ("x.png:s") is of its file, one place with it; a short name ("PICTUR~1.PNG", which
        // always holds "~") stands for a long name in its folder, which the system gives now that the
        // file is there.
        name.resize(std::min(name.size(), name.find(':')));
        if (name.find('~') != std::string::npos) {
            std::error_code error;
            const std::optional<std::string> longName = identity.LongName(folder / DocumentFiles::PathOf(name), error);
            if (!longName) return std::nullopt;
            name = *longName;
        }
    }
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    std::error_code error;
    const std::optional<FileId> number = identity.Of(folder, error);
    if (!number) return std::nullopt;
    std::string folderName = PathText(folder);
    if constexpr (WindowsPaths) folderName = PathForms::Plain(folderName);
    return Written{{*number, NameKey(name)}, identity.FoldCase(folderName)};
}

void WrittenFiles::Wrote(const std::string& path) {
    // The very path again (SameFile's first answer) costs no look at the disk.
    if (given_.contains(path)) return;
    const auto same = [&](size_t earlier) { return DocumentFiles::SameFile(paths_[earlier], path); };
    const std::optional<Written> place = PlaceOf(path);
    if (!place) {
        for (size_t earlier = 0; earlier < paths_.size(); ++earlier)
            if (same(earlier)) return;
        unplaced_.push_back(paths_.size());
    } else {
        std::vector<size_t>& byNumber = byNumber_[place->Where];
        std::vector<size_t>& byName = byName_[place->FolderName + '\0' + place->Where.Name];
        // Both ascending: each earlier write at either place is asked once.
        std::vector<size_t> sharing;
        std::set_union(byNumber.begin(), byNumber.end(), byName.begin(), byName.end(), std::back_inserter(sharing));
        if (std::any_of(sharing.begin(), sharing.end(), same) || std::any_of(unplaced_.begin(), unplaced_.end(), same))
            return;
        byNumber.push_back(paths_.size());
        byName.push_back(paths_.size());
    }
    paths_.push_back(path);
    given_.insert(path);
}

}  // namespace ormolite
