/*
 * Writes a file by filling a new, exclusively created temporary sibling, closing it, then renaming
 * it over the target; any exception on the way removes the temporary and is rethrown.
 * AtomicFile::Write sets the order: TemporaryPath names the sibling, the IFileSystem creates it as
 * a FileOutput, the caller's fill writes into it, Close flushes it, and Replace copies the old
 * target's access bits before the rename. Stream and filesystem failures become AccessDeniedError
 * or IoError through ThrowFileError, naming the target rather than the temporary path.
 */
#include "core/project/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "core/base/Ascii.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/project/PathForms.h"

namespace ormolite {

namespace fs = std::filesystem;

std::string PathText(const fs::path& path) {
    auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

void ThrowFileError(const std::string& sentenceStart, std::error_code code) {
    std::string reason = code ? code.message() : "unknown error";
    std::string message = sentenceStart + " (" + reason + ").";
    // Permission denied, operation not permitted and read-only file system become
    // AccessDeniedError; every other code, an empty one included, becomes IoError.
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted ||
        code == std::errc::read_only_file_system)
        throw AccessDeniedError(message);
    throw IoError(message);
}

std::error_code LastFileError() { return std::error_code(errno, std::generic_category()); }

namespace {

class FileOutput final : public IOutputFile {
public:
    FileOutput(const fs::path& path, const fs::path& shownAs) : shownAs_(shownAs) {
        // Set before the file is opened, so the 4096-byte member array serves as the stream's
        // buffer.
        file_.pubsetbuf(buffer_, sizeof buffer_);
#if defined(_WIN32) && !defined(_UCRT)
        // The old C runtime's fopen knows no exclusive mode. The name is random (122 bits), so only a
        // file that is already there could be hit, and that is refused here.
        std::error_code error;
        if (fs::exists(fs::symlink_status(path, error))) Failed("created", std::make_error_code(std::errc::file_exists));
        const auto mode = std::ios::out | std::ios::binary | std::ios::trunc;
#else
        // The exclusive-creation mode makes open fail when anything already stands at the name.
        const auto mode = std::ios::out | std::ios::binary | std::ios_base::__noreplace;
#endif
        // errno is cleared first so LastFileError reports this call's failure, not a stale one; a
        // failure that sets no errno gives code 0, which ThrowFileError words as "unknown error".
        errno = 0;
        if (!file_.open(path, mode)) Failed("created", LastFileError());
    }

    void Write(std::span<const uint8_t> bytes) override {
        errno = 0;
        const char* data = reinterpret_cast<const char*>(bytes.data());
        for (size_t done = 0; done < bytes.size();) {
            // Pieces of at most 2^30 bytes keep each count within a streamsize even where that is
            // 32 bits; 3 GiB goes out as three 1 GiB pieces.
            std::streamsize piece = std::streamsize(std::min<size_t>(bytes.size() - done, size_t(1) << 30));
            if (file_.sputn(data + done, piece) != piece) Failed("written", LastFileError());
            done += size_t(piece);
        }
    }

    void Seek(uint64_t position) override {
        errno = 0;
        // A failed seek returns position -1; it is reported as a write failure of the shown file.
        if (file_.pubseekpos(std::streamoff(position), std::ios::out) == std::streampos(std::streamoff(-1)))
            Failed("written", LastFileError());
    }

    void Close() override {
        errno = 0;
        // Closing flushes the buffer, so a full disk met only on the last bytes throws here and
        // not later.
        if (!file_.close()) Failed("written", LastFileError());
    }

private:
    [[noreturn]] void Failed(const char* what, std::error_code code) {
        ThrowFileError("The file '" + PathText(shownAs_) + "' could not be " + what, code);
    }

    fs::path shownAs_;
    char buffer_[4096];
    std::filebuf file_;
};

class RealFileSystem final : public IFileSystem {
public:
    std::unique_ptr<IOutputFile> CreateExclusive(const fs::path& path, const fs::path& shownAs) override {
        return std::make_unique<FileOutput>(path, shownAs);
    }

    void Replace(const fs::path& from, const fs::path& to) override {
        std::error_code error;
        // A file saved over keeps who may read and write it: a private project stays private. Only the
        // access bits pass on; a set-user or set-group bit is never copied onto what this program wrote.
        const fs::file_status old = fs::symlink_status(to, error);
        // A missing target, or a link or folder at it, copies nothing and leaves the new file its
        // default bits.
        if (!error && fs::is_regular_file(old)) {
            fs::permissions(from, old.permissions() & fs::perms::all, fs::perm_options::replace, error);
            if (error) ThrowFileError("The file '" + PathText(to) + "' could not be replaced", error);
        }
        // Cleared so that a failed status of a missing target is not taken as a rename failure.
        error.clear();
        fs::rename(from, to, error);
        if (error) ThrowFileError("The file '" + PathText(to) + "' could not be replaced", error);
    }

    void Remove(const fs::path& path) noexcept override {
        std::error_code error;
        fs::remove(path, error);
    }
};

}  // namespace

IFileSystem& IFileSystem::Default() {
    // One function-local instance, built on first use and shared by every caller.
    static RealFileSystem files;
    return files;
}

fs::path AtomicFile::TemporaryPath(const fs::path& target, std::string_view suffix) {
    std::error_code error;
    fs::path full = PathForms::Absolute(target, error);
    if (error) throw fs::filesystem_error("absolute", target, error);
    fs::path folder = full.parent_path();
    if (folder.empty()) folder = ".";
    std::string hex;
    const Guid random = Guid::NewGuid();
    // Each byte becomes two lower-case digits, high nibble first: 0xA7 gives "a7".
    for (uint8_t byte : random.Bytes()) {
        hex += HexDigitsLower[byte >> 4];
        hex += HexDigitsLower[byte & 15];
    }
    std::u8string name = u8".";
    // For target "/x/a.png" and suffix ".tmp" the result is "/x/.a.png.<32 digits>.tmp".
    name += full.filename().u8string();
    name += u8".";
    name.append(hex.begin(), hex.end());
    name.append(suffix.begin(), suffix.end());
    return folder / fs::path(name);
}

void AtomicFile::Write(const fs::path& target, const Fill& fill, IFileSystem& files, std::string_view suffix) {
    const fs::path temporary = TemporaryPath(target, suffix);
    std::unique_ptr<IOutputFile> output = files.CreateExclusive(temporary, target);
    try {
        fill(*output);
        output->Close();
        // Released before Replace, so nothing holds the temporary open while it is moved.
        output.reset();
        files.Replace(temporary, target);
    } catch (...) {
        // The output is destroyed first, closing the file without reporting, then the temporary is
        // deleted; Remove never throws, so the original exception is the one that propagates.
        output.reset();
        files.Remove(temporary);
        throw;
    }
}

void AtomicFile::Write(const fs::path& target, std::span<const uint8_t> bytes, IFileSystem& files) {
    Write(target, [bytes](IOutputFile& output) { output.Write(bytes); }, files);
}

}  // namespace ormolite
