#pragma once
// WrittenFiles: the files a run of writes wrote (a batch's), each once, in the order first written, by
// the path first written through. One file by DocumentFiles::SameFile, asked right after each write,
// while both paths open what was written.
//
// A write renames a new file over its target's last name (AtomicFile), so the file a path opens is a new
// file, with a new number, at every write; what stays is the place written: the folder, known by the
// system's number for it (IFileIdentity::Of, read once per write), and the last name. Writes are looked
// up by that place, and only an earlier write at a place that may be the same is asked about (SameFile),
// so a run of writes costs in proportion to their number. A write whose place cannot be known (the
// folder's number cannot be read, or on Windows a name that may be another spelling of a name in its
// folder: a short name with "~", a stream with ":") is compared with every other, as it always was.
#include <cstddef>
#include <optional>
#include <string>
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

    // The last name as every file system this runs on might fold it: names that one of them takes for
    // one name have the same key (letter case, and on Windows trailing dots and blanks); names that differ
    // only in cased letters outside ASCII share a key too, and are told apart by SameFile.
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
    static std::optional<Place> PlaceOf(const std::string& path);

    std::vector<std::string> paths_;
    std::unordered_map<Place, std::vector<size_t>, PlaceHash> placed_;  // indexes into paths_
    std::vector<size_t> unplaced_;
    std::unordered_set<std::string> given_;  // the texts of paths_
};

}  // namespace ormolite
