#pragma once
// AtomicFile: the one way the program writes a file (project packages, exported images, and every
// file still to come).
//
// The bytes go to a new temporary sibling ".<name>.<32 hex digits>.tmp" in the target's own folder,
// created exclusively (nothing already at that name is opened, a link included), and are flushed and
// closed before the sibling is moved over the target in one step. So a reader sees the old file or the
// new one, never a part; a link standing at the target is replaced, its destination never written; and
// nothing but the writer's own temporary file is ever truncated. A regular file that is replaced hands
// its access bits (read, write, execute for owner, group and others) to the new one; a new file gets
// the process's default. On any failure the temporary file is removed and the target keeps what it held.
//
// Failures name the file the caller asked for and the system's reason in brackets ("The file '/x/a.png'
// could not be written (No space left on device)."): AccessDeniedError for permissions and read-only
// places, IoError for the rest.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace ormolite {

// A file being written: bytes go at the current position, which Seek may move back within what was
// written. Failures throw (IoError, AccessDeniedError, ...).
class IOutputFile {
public:
    virtual ~IOutputFile() = default;
    virtual void Write(std::span<const uint8_t> bytes) = 0;
    virtual void Seek(uint64_t position) = 0;
    // Flushes and closes; a failure to get the last bytes out throws here. Destroying an output that
    // was not closed closes it without reporting.
    virtual void Close() = 0;
};

// What writing needs of the disk. The default works on the real file system; tests put failures in
// between, and a platform may supply its own way of creating files exclusively.
class IFileSystem {
public:
    virtual ~IFileSystem() = default;
    // A new file for writing only; fails when anything (a link included) is already at the path. Its
    // failures name `shownAs` (the file the caller means) rather than the path itself.
    virtual std::unique_ptr<IOutputFile> CreateExclusive(const std::filesystem::path& path,
                                                         const std::filesystem::path& shownAs) = 0;
    std::unique_ptr<IOutputFile> CreateExclusive(const std::filesystem::path& path) { return CreateExclusive(path, path); }
    // Moves `from` over `to` within one folder, replacing a file there as a whole.
    virtual void Replace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Deletes the file when it exists; never throws.
    virtual void Remove(const std::filesystem::path& path) noexcept = 0;

    static IFileSystem& Default();
};

class AtomicFile {
public:
    using Fill = std::function<void(IOutputFile& output)>;

    // Writes `target` with what `fill` puts into the output (it need not close it). The temporary file's
    // name ends with `suffix`.
    static void Write(const std::filesystem::path& target, const Fill& fill, IFileSystem& files = IFileSystem::Default(),
                      std::string_view suffix = ".tmp");
    static void Write(const std::filesystem::path& target, std::span<const uint8_t> bytes,
                      IFileSystem& files = IFileSystem::Default());

    // "<folder>/.<file name>.<32 lower-case hex digits><suffix>" beside the target (the current folder
    // when the target names none); a new random name on every call.
    static std::filesystem::path TemporaryPath(const std::filesystem::path& target, std::string_view suffix = ".tmp");
};

// The C library's last failure (errno), for the stream operations that report nothing else.
std::error_code LastFileError();

// A path as UTF-8 text, for messages.
std::string PathText(const std::filesystem::path& path);

// The platform's failure as the program's own kind: `sentenceStart` + " (" + the system's reason + ").";
// AccessDeniedError for a permission or read-only failure, IoError otherwise.
[[noreturn]] void ThrowFileError(const std::string& sentenceStart, std::error_code code);

}  // namespace ormolite
