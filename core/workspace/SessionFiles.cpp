/*
 * Moves documents between a session and disk, choosing the format from the path's extension. Open
 * reads a project, a PSD/PSB or a decoded image into a new session document. Save writes .orml or
 * .psd and updates the document's path, stamp and saved mark. Export flattens the document to PNG
 * or JPEG. Every write ends with session.NoteWritten, so other documents that read that file learn
 * of the change. The path checks run before anything touches the disk.
 */
#include "core/workspace/SessionFiles.h"

#include <system_error>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/Limits.h"
#include "core/base/Utf16.h"
#include "core/edit/DocumentCommands.h"
#include "core/project/DocumentFiles.h"
#include "core/project/Png.h"
#include "core/psd/PsdExport.h"
#include "core/psd/PsdImport.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "core/workspace/BasicEditorServices.h"
#include "core/workspace/ToolException.h"

namespace ormolite {

SessionFiles::Kind SessionFiles::KindOf(std::string_view path) {
    const std::string extension = DocumentFiles::Extension(path);
    if (extension == ".orml") return Kind::Project;
    if (extension == ".psd") return Kind::Psd;
    if (extension == ".psb") return Kind::Psb;
    // Any other extension, or none, counts as an image; whether decoding succeeds is left to the
    // services.
    return Kind::Image;
}

std::optional<SessionFiles::Kind> SessionFiles::SavedKind(std::string_view path) {
    const Kind kind = KindOf(path);
    // A .psb opens but is never written; Save refuses it.
    if (kind == Kind::Project || kind == Kind::Psd) return kind;
    return std::nullopt;
}

std::optional<SessionFiles::Picture> SessionFiles::ExportedPicture(std::string_view path) {
    const std::string extension = DocumentFiles::Extension(path);
    if (extension == ".png") return Picture::Png;
    if (extension == ".jpg" || extension == ".jpeg") return Picture::Jpeg;
    return std::nullopt;
}

void SessionFiles::CheckPath(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) throw ToolException("'path' cannot contain a NUL character.");
}

std::filesystem::path SessionFiles::ExistingFile(const std::string& path) {
    CheckPath(path);
    std::filesystem::path file = DocumentFiles::PathOf(path);
    // The error_code overload reports failure instead of throwing. A missing file, a directory or
    // an unreadable path all get the same "No file" refusal.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) throw ToolException("No file at " + path + ".");
    return file;
}

SessionFiles::Opened SessionFiles::Open(EditorSession& session, const std::string& path) {
    const std::filesystem::path file = ExistingFile(path);
    const std::string title = DocumentFiles::Stem(path);
    // Read before the file: a change made while it is read then shows at the next save.
    const std::optional<FileStamp> stamp = DocumentFiles::StampOf(path);
    CanvasDocumentPtr document;
    std::optional<std::string> savedPath;
    PsdNotes notes;
    PixelBufferRef image;  // a decoded picture's reference, until the session holds its document
    switch (KindOf(path)) {
        case Kind::Project:
            document = DocumentFiles::OpenProject(file);
            savedPath = path;
            break;
        case Kind::Psd:
        case Kind::Psb: {
            // No installed fonts are passed: type layers keep their PostScript-derived family names.
            PsdImportResult imported = PsdImport::Read(DocumentFiles::ReadPsd(file), std::nullopt);
            document = std::move(imported.Document);
            notes = std::move(imported.Notes);
            // Only .psd keeps its path, because Save cannot write .psb.
            if (KindOf(path) == Kind::Psd) savedPath = path;
            break;
        }
        case Kind::Image: {
            std::vector<uint8_t> bytes = DocumentFiles::ReadImage(file);
            image = session.Services().DecodeImage(bytes);
            document = FromImage(image.Get(), title);
            break;
        }
    }
    const bool kept = savedPath.has_value();
    Opened opened{session.Add(std::move(document), title, std::move(savedPath)), std::move(notes)};
    // The stamp is recorded only for a document that keeps a path; an image or a .psb has no file
    // of its own to compare against.
    if (kept) opened.Open->Stamp = stamp;
    // Handed over only once the session holds the document: a failure before that releases it here.
    static_cast<void>(image.Detach());
    return opened;
}

PsdNotes SessionFiles::Save(EditorSession& session, EditorSession::Open& open, const std::string& path) {
    CheckPath(path);
    const std::optional<Kind> kind = SavedKind(path);
    if (!kind) throw ToolException("A document is saved as .psd or .orml.");
    const std::filesystem::path target = DocumentFiles::PathOf(path);
    // The document as it stands in its file, that file untouched since: saved there again, carrying
    // everything, it puts back what the file held.
    const bool held = EditorSession::HoldsItsFile(open);
    const std::optional<std::string> was = held ? open.Path : std::nullopt;
    const std::optional<FileStamp> wasStamp = held ? open.Stamp : std::nullopt;
    PsdNotes notes;
    if (*kind == Kind::Psd) {
        // Only the PSD branch fills notes; a project save leaves them empty, so a project save
        // always counts as holding.
        DocumentFiles::WriteWithFolders(target, [&](const std::filesystem::path& normal) {
            notes = PsdExport::Save(*open.Document, normal);
        });
    } else {
        DocumentFiles::SaveProject(*open.Document, open.ActiveLayer, target);
    }
    open.Path = DocumentFiles::KeptPath(path);
    // Read back from the file written: the write made a new file, with a number of its own.
    open.Stamp = DocumentFiles::StampOf(*open.Path);
    open.NotCarried = notes;
    // A file that could not carry everything holds the document only by the headless server's rule.
    const bool holds = notes.Empty() || session.LossySaves() == EditorSession::LossySave::ReadsSaved;
    if (holds) open.History->MarkSaved(open.Document);
    else open.History->MarkUnsaved();
    // Asked once written, while both paths open the file.
    const bool rewrite = was && notes.Empty() && DocumentFiles::SameFile(*was, *open.Path);
    session.NoteWritten(*open.Path, holds ? open.Document : nullptr, &open, rewrite ? wasStamp : std::nullopt);
    return notes;
}

std::optional<size_t> SessionFiles::Export(EditorSession& session, const CanvasDocument& document,
                                           const std::string& path, double quality) {
    const std::optional<size_t> written = Export(session.Services(), document, path, quality);
    // A JPEG the services cannot encode writes nothing, so there is nothing to report.
    if (written) session.NoteWritten(DocumentFiles::KeptPath(path), nullptr, nullptr);
    return written;
}

void SessionFiles::WriteFile(EditorSession& session, const std::string& path, std::span<const uint8_t> bytes) {
    CheckPath(path);
    DocumentFiles::Export(DocumentFiles::PathOf(path), bytes);
    session.NoteWritten(DocumentFiles::KeptPath(path), nullptr, nullptr);
}

std::optional<size_t> SessionFiles::Export(const BasicEditorServices& services, const CanvasDocument& document,
                                           const std::string& path, double quality, IFileSystem& files) {
    CheckPath(path);
    const std::optional<Picture> picture = ExportedPicture(path);
    if (!picture) throw ToolException("A picture is exported as .png, .jpg or .jpeg.");
    const std::filesystem::path target = DocumentFiles::PathOf(path);
    if (*picture == Picture::Png) {
        // The PNG goes into the file as it is made: the encoded file is never held whole.
        uint64_t written = 0;
        if (LayerOrmolite::RendersByParts(document)) {
            // Rendered and encoded band by band: the flattened document is never held whole either.
            SoftwareRenderBackend backend;
            // Each band spans the full width, with rows top to top+count. The encoder chooses the
            // bands within ExportBandBytes.
            const Png::RowBands bands = [&](int32_t top, int32_t count) {
                return LayerOrmolite::RenderPart(document, backend, {0, top, document.Width, count});
            };
            DocumentFiles::Export(target, [&](IOutputFile& output) {
                written = Png::Encode(document.Width, document.Height, ExportBandBytes, bands, output);
            }, files);
        } else {
            PixelBufferRef image = Flatten(document);
            DocumentFiles::Export(target, [&](IOutputFile& output) { written = Png::Encode(*image, output); }, files);
        }
        return size_t(written);
    }
    PixelBufferRef image = Flatten(document);
    std::optional<std::vector<uint8_t>> jpeg = services.EncodeJpeg(*image, quality, 1, 1, 1);
    if (!jpeg) return std::nullopt;
    // The flattened pixels are released before the file is written, so only the encoded bytes stay
    // in memory during the write.
    image.Reset();
    const std::vector<uint8_t>& bytes = *jpeg;
    DocumentFiles::Export(target, [&](IOutputFile& output) { output.Write(bytes); }, files);
    return bytes.size();
}

CanvasDocumentPtr SessionFiles::FromImage(const PixelBufferPtr& image, std::string_view name) {
    // Checked before the size, so a null image never reaches Width().
    if (!image) throw ArgumentNullError("An image is required.", "image");
    if (!DocumentCommands::IsValidSize(image->Width(), image->Height()))
        throw ToolException(SizeText(image->Width(), image->Height()) +
                            " is not a canvas size this editor allows (up to " + std::to_string(Limits::MaxSide) +
                            " a side).");
    ImageLayer layer;
    layer.Name = IsBlank(name) ? std::string("Image") : std::string(name);
    layer.Image = image;
    // The layer covers the canvas exactly, one image pixel per document pixel.
    layer.Transform = LayerTransform{{0, 0}, {static_cast<double>(image->Width()), static_cast<double>(image->Height())}};
    CanvasDocument document;
    document.Width = image->Width();
    document.Height = image->Height();
    document.Resolution = 72;
    document.Layers = EquatableList<ImageLayerPtr>({std::make_shared<const ImageLayer>(std::move(layer))});
    return std::make_shared<const CanvasDocument>(std::move(document));
}

PixelBufferRef SessionFiles::Flatten(const CanvasDocument& document) {
    SoftwareRenderBackend backend;
    return LayerOrmolite::Render(document, backend);
}

std::string SessionFiles::SizeText(int64_t width, int64_t height) {
    return std::to_string(width) + "\u00D7" + std::to_string(height);
}

}  // namespace ormolite
