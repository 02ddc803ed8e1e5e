#pragma once
// WrittenFiles: the files a run of writes wrote (a batch's), each once, in the order first written, by
// the path first written through. One file by DocumentFiles::SameFile, asked right after each write,
// while both paths open what was written.
//
// A write renames a new file over its target's last name (AtomicFile), so the file a path opens is a new
// file, with a new number, at every write; what stays is the place written: the folder and the last
// name. Writes are looked up by that place, and only an earlier write at a place that may be the same is
// asked about (SameFile), so a run of writes costs in proportion to their number, whatever the names.
// The folder is known two ways, each read once per write: by the system's number for it
// (IFileIdentity::Of), which every spelling of it shares (a link, another drive letter), and by its full
// name, which a folder put in the place of another keeps (R renamed away and a new R made: "R/x.png",
// written before, now opens what "R/./x.png" writes). The last name is keyed so that every spelling
// the system takes for it shares the key (NameKey; on Windows a short name by its long name, a stream
// by its file's name). A write whose place cannot be known (the folder's number cannot be read, or a
// short name's long name) is compared with every other, as it always was.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/project/FileIdentity.h"

namespace ormolite {

class WrittenFiles {
public:
    // Notes a write through `path` (the writer's kept path, DocumentFiles::KeptPath), asked right after it.
    void Wrote(const std::string& path);
    const std::vector<std::string>& Paths() const noexcept { return paths_; }

    // The last name with its letter case folded as the installed identity folds it (IFileIdentity::
    // FoldCase: every letter of any script as one of the system's file systems may fold it), and on
    // Windows without the trailing dots and blanks Windows drops: names a file system may take for one
    // share a key, names that differ in more than letter case do not.
    static std::string NameKey(std::string_view name);

private:
    struct Place {
        FileId Folder;
        std::string Name;  // NameKey
        bool operator==(const Place&) const = default;
    };
    struct PlaceHash {
        size_t operator()(const Place& place) const noexcept;
    };
    // Where a write put its file: the folder by its number and by its full name, folded (Place::Folder
    // and FolderName), and the last name's key.
    struct Written {
        Place Where;
        std::string FolderName;
    };
    static std::optional<Written> PlaceOf(const std::string& path);

    std::vector<std::string> paths_;
    std::unordered_map<Place, std::vector<size_t>, PlaceHash> byNumber_;  // indexes into paths_, ascending
    std::unordered_map<std::string, std::vector<size_t>> byName_;         // by the folder's name and NameKey
    std::vector<size_t> unplaced_;
    std::unordered_set<std::string> given_;  // the texts of paths_
};

}  // namespace ormolite
