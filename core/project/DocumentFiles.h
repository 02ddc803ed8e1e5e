#pragma once
// DocumentFiles: documents to and from the disk, for whoever opens, saves and exports them (the
// automation tools now, the window's file flows later): project packages read into documents and
// written from them, image files read for decoding, exported pictures written, and paths taken from
// UTF-8 text.
//
// Every file is written through AtomicFile, so a failed write never leaves a truncated file where a good
// one stood. Callers settle every refusal (extension, format, document) before calling a writer here:
// the writers create the target's missing folders first.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/FileStamp.h"
#include "core/base/Guid.h"
#include "core/model/CanvasDocument.h"
#include "core/project/AtomicFile.h"
#include "core/project/ProjectStore.h"

namespace ormolite {

class DocumentFiles {
public:
    // The project format version this program writes.
    static constexpr int32_t ProjectVersion = 7;

    // The platform's path of UTF-8 text, built from UTF-8 explicitly (never through a code page). A NUL
    // character is refused (ArgumentError): the system would end the path there.
    static std::filesystem::path PathOf(std::string_view utf8);
    // The extension with its dot, ASCII letters lower-cased; "" when the name has none. On Windows of the
    // name as the system reads it, without trailing dots and blanks ("x.png." is "x.png"), except
    // through "\\?\".
    static std::string Extension(std::string_view path);
    // The file name without its extension (on Windows as read, as for Extension).
    static std::string Stem(std::string_view path);

    // A project package (a ZIP file or a folder) as a document holding one reference of each of its
    // buffers; failures release everything the load made (ProjectStore's failures).
    static CanvasDocumentPtr OpenProject(const std::filesystem::path& path);
    // The document as a project package of this program's version; buffers are only read.
    static void SaveProject(const CanvasDocument& document, const std::optional<Guid>& activeLayer,
                            const std::filesystem::path& path);
    // The largest image file read: what a project package allows for one image.
    static constexpr uint64_t MaxImageFileBytes = ProjectStore::MaxAssetBytes;

    // The whole file, to be decoded. Its size and signature are checked before it is read whole: a
    // file larger than MaxImageFileBytes is ProjectException::TooLarge, one that starts like no image
    // format is ProjectException::MissingImage ("not an image"); failures to read name the reason.
    static std::vector<uint8_t> ReadImage(const std::filesystem::path& path);
    // The largest PSD or PSB file read (the reader holds the whole file in memory).
    static constexpr uint64_t MaxPsdFileBytes = uint64_t{4} << 30;
    // The whole PSD or PSB file, checked the same way: larger than MaxPsdFileBytes is TooLarge, one that
    // does not start with the PSD signature is ProjectException::Invalid ("PSD: not a PSD").
    static std::vector<uint8_t> ReadPsd(const std::filesystem::path& path);
    // Writes an exported picture's bytes.
    static void Export(const std::filesystem::path& path, std::span<const uint8_t> bytes);
    // Writes an exported picture as `write` makes it, straight into the file (through AtomicFile: a
    // failure of `write` or of the disk leaves no file and whatever stood at the path untouched).
    static void Export(const std::filesystem::path& path, const AtomicFile::Fill& write,
                       IFileSystem& files = IFileSystem::Default());
    // Runs `write` with the target (Target) after making the folders missing along it, and only along
    // it; when `write` fails, the folders this call made are removed again and the failure passes on.
    // Every save and export of a document file goes through it.
    static void WriteWithFolders(const std::filesystem::path& path,
                                 const std::function<void(const std::filesystem::path&)>& write);
    // The file a path names as the system resolves it, full and normal: on Windows the full form Windows
    // makes of it (IFileIdentity::FullPath: GetFullPathNameW; "." and ".." by the names, the last name
    // without trailing dots and blanks, "\\?\..." as written, a device form below the device root
    // "\\.\"); elsewhere with the links of the folders that exist resolved first, so ".." after a link
    // leaves the link's target, and the rest by the names. The last name is kept as it is: a link
    // standing there is what a write replaces (AtomicFile). IoError when the path has no full form or its
    // folders cannot be resolved.
    static std::filesystem::path Target(const std::filesystem::path& path);
    // The path a document written through `path` keeps: `path` itself when the system opens the file
    // written (Target) through it, else the target's own text. A path through a folder that is not
    // there and ".." is written by the names, but elsewhere than Windows it names no file afterwards.
    static std::string KeptPath(const std::string& path);
    // Whether two paths name the same file, as the system resolves them (never by their text alone).
    // Where both open a file: what they open is one file as the system identifies it (the installed
    // FileIdentity: device and file number; on Windows volume serial number and file index, so another
    // drive letter for the same folder is the same file), through links at any name and letter case as
    // the file system folds it. Where one names nothing: the same Target, on Windows without regard to
    // letter case or separator, and a device form ("\\?\X:\...") the same as its plain spelling; else the
    // same last name in one folder reached two ways (a link or junction, another drive's name for it). A
    // path that cannot be resolved is compared by its full, normal form. Asked after a write, it tells
    // whether the other path now opens what was written: a writer asks it with the path it kept
    // (KeptPath), which names the file written afterwards too.
    static bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);
    // The same for UTF-8 paths; a path holding a NUL character names no file.
    static bool SameFile(const std::string& a, const std::string& b);
    // The stamp of the file the UTF-8 path opens now, through the installed FileIdentity; none when it
    // cannot be read (no file, a folder, a path holding a NUL character, no platform to read it). A document
    // notes it before it reads its file (a change meanwhile then shows) and right after it writes it.
    static std::optional<FileStamp> StampOf(const std::string& path) noexcept;
    // Whether two UTF-8 paths name one write target: the same Target text (on Windows without regard to
    // letter case or separator, and a device form the same as its plain spelling), whatever the files
    // they open. A question about names, not files: a write replaces the last name, so a link and the
    // file it opens are two targets. A path holding a NUL character is a target of its own.
    static bool SameTarget(const std::string& a, const std::string& b);
    // Makes the folders of a target (a full, normal path) that are missing, one by one from the root; the
    // folders made, outermost first. When one cannot be made, those made so far are removed and the
    // IoError names the reason and `shown`, the path as the caller gave it.
    static std::vector<std::filesystem::path> EnsureFolder(const std::filesystem::path& target,
                                                           const std::filesystem::path& shown);
    // Removes the folders EnsureFolder made, innermost first, where they are still empty.
    static void RemoveFolders(const std::vector<std::filesystem::path>& made) noexcept;

private:
    static std::vector<uint8_t> ReadWhole(const std::filesystem::path& path, uint64_t limit,
                                          const std::function<void(std::span<const uint8_t>)>& accepts);
};

}  // namespace ormolite
