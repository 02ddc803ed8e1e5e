#pragma once
// SessionFiles: documents in and out of a session by the kind of file, for the tools and the window alike.
// The kind is the path's extension: .orml is this editor's project, .psd and .psb are Photoshop files, and
// anything else opens as a single image through the services' decoder.
//
// Paths are outside input. Every check that can refuse a request (a NUL in the path, the file existing, the
// kind being one this direction writes) runs before anything is created on disk, and files are written
// through DocumentFiles (one atomic writer), so a failed write never leaves a new folder for a refused
// request or a truncated file where a good one stood.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/PixelBuffer.h"
#include "core/model/CanvasDocument.h"
#include "core/project/AtomicFile.h"
#include "core/psd/PsdNote.h"
#include "core/workspace/EditorSession.h"

namespace ormolite {

class BasicEditorServices;

class SessionFiles {
public:
    enum class Kind { Project, Psd, Psb, Image };
    // What a document is exported as.
    enum class Picture { Png, Jpeg };

    static Kind KindOf(std::string_view path);
    // The kind a layered save writes (.orml or .psd); none for any other path.
    static std::optional<Kind> SavedKind(std::string_view path);
    // The picture an export writes (.png, or .jpg/.jpeg); none for any other path.
    static std::optional<Picture> ExportedPicture(std::string_view path);

    // Refuses a path holding a NUL character ("'path' cannot contain a NUL character."): the system would
    // cut the path short there, after its extension was checked on the whole text.
    static void CheckPath(std::string_view path);
    // The platform path of a file that exists, after CheckPath; "No file at <path>." otherwise.
    static std::filesystem::path ExistingFile(const std::string& path);

    struct Opened {
        EditorSession::OpenPtr Open;
        PsdNotes Notes;  // what a PSD could not carry; empty for other kinds
    };
    // Opens the file as a new current document titled with the file's stem. A project and a .psd keep the
    // path for their next save; a .psb and an image have none (the program writes .psd only).
    static Opened Open(EditorSession& session, const std::string& path);
    // Saves the document as `path`'s kind, remembers the path (DocumentFiles::KeptPath) and what the file
    // could not carry (Open::NotCarried), and marks the history saved; a PSD that could not carry
    // everything leaves it as the session's LossySave rule says. The session's other documents whose file
    // that was read unsaved (EditorSession::NoteWritten). A path that is not a SavedKind is refused before
    // anything is written.
    static PsdNotes Save(EditorSession& session, EditorSession::Open& open, const std::string& path);
    // Writes the flattened document as `path`'s picture (JPEG at `quality` from 0 to 1, over white) and
    // answers the number of bytes written; none when the services cannot encode JPEG. A path that is not an
    // ExportedPicture is refused before anything is written. A PNG goes into the file as it is encoded;
    // one of a document that renders by parts is rendered and encoded ExportBandBytes at a time, never
    // flattened whole. A failed write leaves no file and whatever stood at the path untouched.
    static constexpr int64_t ExportBandBytes = int64_t(16) << 20;
    static std::optional<size_t> Export(const BasicEditorServices& services, const CanvasDocument& document,
                                        const std::string& path, double quality,
                                        IFileSystem& files = IFileSystem::Default());
    // The same with the session's services; the session's documents whose file that was read unsaved.
    // Every write here tells the session the file it wrote by the path a save would keep
    // (DocumentFiles::KeptPath): a path through a folder that is not there and ".." names no file once
    // written, and a document opened through a link to the file written would keep reading saved.
    static std::optional<size_t> Export(EditorSession& session, const CanvasDocument& document,
                                        const std::string& path, double quality);
    // Writes a file of ready bytes (a generated picture) at `path`; the session's documents whose file
    // that was read unsaved, as after any write.
    static void WriteFile(EditorSession& session, const std::string& path, std::span<const uint8_t> bytes);

    // A new document of the image's size, resolution 72, whose one layer holds the image (named `name`,
    // or "Image" when it is blank). The document takes over the caller's reference; an image larger
    // than a canvas may be is refused with the new-document size message and stays the caller's.
    static CanvasDocumentPtr FromImage(const PixelBufferPtr& image, std::string_view name);
    // The whole document composited on a private software backend: a new premultiplied buffer of the
    // document's size.
    static PixelBufferRef Flatten(const CanvasDocument& document);
    // "1024×768".
    static std::string SizeText(int64_t width, int64_t height);
};

}  // namespace ormolite
