#include "core/project/DocumentFiles.h"

#include <functional>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "core/base/Ascii.h"
#include "core/base/Errors.h"
#include "core/base/LargeMemory.h"
#include "core/base/Utf16.h"
#include "core/model/DocumentHistory.h"
#include "core/project/AtomicFile.h"
#include "core/project/FileIdentity.h"
#include "core/project/PathForms.h"
#include "core/project/ImageFormat.h"
#include "core/project/ProjectException.h"
#include "core/project/ProjectMapping.h"
#include "core/project/ProjectStore.h"

namespace ormolite {

namespace fs = std::filesystem;

namespace {

// Enough first bytes to tell an image's format, and a PSD's signature.
constexpr size_t SignatureBytes = ImageSignatureBytes;

// Every buffer of the snapshot's maps, each once.
std::vector<PixelBufferPtr> BuffersOf(const ProjectSnapshot& snapshot) {
    std::vector<PixelBufferPtr> buffers;
    for (const LayerBufferMapPtr& map : {snapshot.Images, snapshot.Masks})
        if (map)
            for (const auto& entry : *map)
                if (entry.second && std::find(buffers.begin(), buffers.end(), entry.second) == buffers.end())
                    buffers.push_back(entry.second);
    return buffers;
}

// Windows resolves "." and ".." by the names before it follows any link, and tells no names apart by
// letter case or separator; other systems walk a path link by link and compare names byte for byte.
constexpr bool WindowsPaths = fs::path::preferred_separator == '\\';

// The target, or the path's full, normal form when it has none (a folder that cannot be read).
fs::path Resolved(const fs::path& path) {
    try {
        return DocumentFiles::Target(path);
    } catch (const IoError&) {
        std::error_code error;
        const fs::path full = PathForms::Absolute(path, error);
        return (error ? path : full).lexically_normal();
    }
}

// The text two resolved paths are compared by: where the system ignores letter case, upper-cased, and
// in its plain spelling (a device form names the same file as the path after it).
std::string Compared(const fs::path& path) {
    const std::string text = PathText(path);
    if constexpr (!WindowsPaths) return text;
    return SimpleUpperText(PathForms::Plain(text));
}

}  // namespace

fs::path DocumentFiles::PathOf(std::string_view utf8) {
    if (utf8.find('\0') != std::string_view::npos)
        throw ArgumentError("A path cannot contain a NUL character.", "path");
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

namespace {

// The last name as the system reads it: on Windows without the trailing dots and blanks it drops (not
// through "\\?\", which takes the name as written), so "x.png." is the PNG file "x.png".
fs::path NameAsRead(std::string_view path) {
    fs::path name = DocumentFiles::PathOf(path).filename();
    if constexpr (WindowsPaths) {
        if (!PathForms::IsVerbatim(path)) {
            std::string text = PathText(name);
            while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
            name = DocumentFiles::PathOf(text);
        }
    }
    return name;
}

}  // namespace

std::string DocumentFiles::Extension(std::string_view path) {
    std::string extension = PathText(NameAsRead(path).extension());
    for (char& c : extension) c = AsciiLower(c);
    return extension;
}

std::string DocumentFiles::Stem(std::string_view path) { return PathText(NameAsRead(path).stem()); }

// A loaded snapshot owns one reference of every buffer it decoded; those the document does not use (and
// all of them when mapping fails) are released here, so nothing is left owned by no one.
CanvasDocumentPtr DocumentFiles::OpenProject(const fs::path& path) {
    ProjectSnapshot snapshot = ProjectStore::Load(path);
    std::vector<PixelBufferPtr> loaded = BuffersOf(snapshot);
    CanvasDocumentPtr document;
    try {
        document = ProjectMapping::ToDocument(snapshot);
    } catch (...) {
        for (const PixelBufferPtr& buffer : loaded) buffer->Release();
        throw;
    }
    std::vector<PixelBufferPtr> used = DocumentHistory::BuffersOf(document.get());
    for (const PixelBufferPtr& buffer : loaded)
        if (std::find(used.begin(), used.end(), buffer) == used.end()) buffer->Release();
    return document;
}

void DocumentFiles::SaveProject(const CanvasDocument& document, const std::optional<Guid>& activeLayer,
                                const fs::path& path) {
    const ProjectSnapshot snapshot = ProjectMapping::ToSnapshot(document, activeLayer, ProjectVersion);
    WriteWithFolders(path, [&](const fs::path& target) { ProjectStore::Save(snapshot, target); });
}

// The whole file when it is at most `limit` bytes and its first bytes pass `accepts`; a file no reader
// could take costs no more than its first bytes.
std::vector<uint8_t> DocumentFiles::ReadWhole(const fs::path& path, uint64_t limit,
                                              const std::function<void(std::span<const uint8_t>)>& accepts) {
    const std::string shown = PathText(path);
    std::error_code error;
    const uint64_t size = fs::file_size(path, error);
    if (error) ThrowFileError("The file '" + shown + "' could not be read", error);
    if (size > limit) throw ProjectException::TooLarge(PathText(path.filename()) + " is " + std::to_string(size) + " bytes");

    std::filebuf file;
    errno = 0;
    if (!file.open(path, std::ios::in | std::ios::binary)) ThrowFileError("The file '" + shown + "' could not be read", LastFileError());
    auto read = [&](uint8_t* to, uint64_t count) {
        errno = 0;
        std::streamsize got = count ? file.sgetn(reinterpret_cast<char*>(to), std::streamsize(count)) : 0;
        if (got != std::streamsize(count)) {
            if (errno) ThrowFileError("The file '" + shown + "' could not be read", LastFileError());
            throw IoError("The file '" + shown + "' changed while it was read.");
        }
    };
    std::vector<uint8_t> bytes(size_t(std::min<uint64_t>(size, SignatureBytes)));
    const size_t head = bytes.size();
    read(bytes.data(), head);
    accepts(bytes);
    bytes.reserve(size_t(size));
    LargeMemory::Advise(bytes.data(), bytes.capacity());  // before the rest of the block is first written
    // A piece at a time, so the clearing that resize does is still in the cache when the read overwrites it.
    constexpr uint64_t Piece = uint64_t{1} << 20;
    for (uint64_t done = head; done < size;) {
        const uint64_t count = std::min(Piece, size - done);
        bytes.resize(size_t(done + count));
        read(bytes.data() + done, count);
        done += count;
    }
    if (file.sgetc() != std::char_traits<char>::eof()) throw IoError("The file '" + shown + "' changed while it was read.");
    return bytes;
}

std::vector<uint8_t> DocumentFiles::ReadImage(const fs::path& path) {
    return ReadWhole(path, MaxImageFileBytes, [](std::span<const uint8_t> head) {
        if (ImageFormatOf(head) == ImageFormat::Unknown) throw ProjectException::MissingImage("not an image");
    });
}

std::vector<uint8_t> DocumentFiles::ReadPsd(const fs::path& path) {
    return ReadWhole(path, MaxPsdFileBytes, [](std::span<const uint8_t> head) {
        if (head.size() < 4 || !std::equal(head.begin(), head.begin() + 4, "8BPS"))
            throw ProjectException::Invalid("PSD: not a PSD");
    });
}

void DocumentFiles::Export(const fs::path& path, std::span<const uint8_t> bytes) {
    WriteWithFolders(path, [&](const fs::path& target) { AtomicFile::Write(target, bytes); });
}

void DocumentFiles::Export(const fs::path& path, const AtomicFile::Fill& write, IFileSystem& files) {
    WriteWithFolders(path, [&](const fs::path& target) { AtomicFile::Write(target, write, files); });
}

fs::path DocumentFiles::Target(const fs::path& path) {
    std::error_code error;
    const fs::path full = PathForms::Absolute(path, error);
    if (error) throw IoError("Could not make the folder of " + PathText(path) + ": " + error.message() + ".");
    // On Windows the full form is what Windows makes of the path, normal already (the library's normal
    // form would resolve ".." in "\\?\" and take a share's two separators for one).
    if constexpr (WindowsPaths) return full;
    // weakly_canonical resolves the links of the part that exists, the way the system walks a path, and
    // takes the rest by the names, so no folder is made off the target. The last name is left as it is.
    const fs::path name = full.filename();
    const bool named = !name.empty() && name != "." && name != "..";
    const fs::path folder = fs::weakly_canonical(named ? full.parent_path() : full, error);
    if (error) throw IoError("Could not reach the folder of " + PathText(path) + ": " + error.message() + ".");
    return named ? folder / name : folder;
}

std::string DocumentFiles::KeptPath(const std::string& path) {
    try {
        const fs::path given = PathOf(path), target = Target(given);
        std::error_code error;
        if (InstalledFileIdentity().Same(given, target, error)) return path;
        return PathText(target);
    } catch (const Error&) {
        return path;  // no target: nothing was written through it
    }
}

bool DocumentFiles::SameFile(const fs::path& a, const fs::path& b) {
    if (a == b) return true;
    // Where both paths open a file, the system's own identity of the file decides (device and file
    // number; on Windows volume serial number and file index, FileIdentity): a link at either name,
    // letter case as the file system folds it, a folder reached two ways, another drive letter for it
    // all come out as they do when the file is opened. A hard link counts as the same file while it is
    // one; a write replaces the name it goes through, so afterwards the other name keeps the older file,
    // and the two are told apart.
    const IFileIdentity& identity = InstalledFileIdentity();
    std::error_code error;
    const fs::file_status opensA = fs::status(a, error), opensB = fs::status(b, error);
    if (fs::exists(opensA) && fs::exists(opensB)) return identity.Same(a, b, error);
    // A path that names nothing is compared by the names, as the system would resolve them.
    const fs::path first = Resolved(a), second = Resolved(b);
    if (Compared(first) == Compared(second)) return true;
    if (Compared(first.filename()) != Compared(second.filename())) return false;
    // One name in two spellings of a folder the names do not show to be one: a folder link (a junction on
    // Windows), or a drive reached by another name. The folder, not the file: a write replaces the name
    // in its folder, so a hard link or a link standing at the name shares nothing with it afterwards.
    return identity.Same(first.parent_path(), second.parent_path(), error);
}

bool DocumentFiles::SameTarget(const std::string& a, const std::string& b) {
    if (a == b) return true;
    if (a.find('\0') != std::string::npos || b.find('\0') != std::string::npos) return false;
    return Compared(Resolved(PathOf(a))) == Compared(Resolved(PathOf(b)));
}

bool DocumentFiles::SameFile(const std::string& a, const std::string& b) {
    if (a.find('\0') != std::string::npos || b.find('\0') != std::string::npos) return false;
    return SameFile(PathOf(a), PathOf(b));
}

std::optional<FileStamp> DocumentFiles::StampOf(const std::string& path) noexcept {
    if (path.find('\0') != std::string::npos) return std::nullopt;
    try {
        std::error_code error;
        return InstalledFileIdentity().StampOf(PathOf(path), error);
    } catch (...) {
        return std::nullopt;  // a path the platform cannot take (no memory for its conversion): no stamp
    }
}

std::vector<fs::path> DocumentFiles::EnsureFolder(const fs::path& target, const fs::path& shown) {
    // The missing folders, found upwards from the target's folder to the first that is there.
    std::vector<fs::path> missing;
    for (fs::path folder = target.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        std::error_code error;
        if (fs::is_directory(folder, error)) break;
        missing.push_back(folder);
        if (folder == folder.parent_path()) break;  // a root that is not there
    }
    // Windows drops the trailing blanks and dots of the last name it is given, so a folder that a full
    // path names "d " would be made (and then found) as "d", and the path would still name no folder.
    if constexpr (WindowsPaths) {
        if (!PathForms::IsVerbatim(PathText(target)))
            for (const fs::path& folder : missing) {
                const std::string name = PathText(folder.filename());
                if (name != "." && name != ".." && folder != folder.parent_path() && !name.empty() &&
                    (name.back() == ' ' || name.back() == '.'))
                    throw IoError("Could not make the folder of " + PathText(shown) + ": Windows makes no folder named \"" +
                                  name + "\".");
            }
    }
    // Made one at a time, outermost first, so that exactly the folders this call made are known.
    std::vector<fs::path> made;
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        std::error_code error;
        const bool created = fs::create_directory(*folder, error);
        if (error) {
            RemoveFolders(made);
            throw IoError("Could not make the folder of " + PathText(shown) + ": " + error.message() + ".");
        }
        if (created) made.push_back(*folder);  // else made meanwhile by someone else
    }
    return made;
}

void DocumentFiles::RemoveFolders(const std::vector<fs::path>& made) noexcept {
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
        std::error_code ignored;
        fs::remove(*folder, ignored);  // only while empty: what someone else put there stays
    }
}

void DocumentFiles::WriteWithFolders(const fs::path& path, const std::function<void(const fs::path&)>& write) {
    const fs::path target = Target(path);
    const std::vector<fs::path> made = EnsureFolder(target, path);
    try {
        write(target);
    } catch (...) {
        RemoveFolders(made);
        throw;
    }
}

}  // namespace ormolite
