#include "shell/program/DocumentFlows.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <unordered_map>
#include <utility>

#include "core/base/Errors.h"
#include "core/base/Utf16.h"
#include "core/edit/DocumentCommands.h"
#include "core/model/Localizer.h"
#include "core/project/DocumentFiles.h"
#include "core/project/Png.h"
#include "core/project/ProjectException.h"
#include "core/psd/PsdExport.h"
#include "core/psd/PsdImport.h"
#include "core/workspace/BasicEditorServices.h"
#include "core/workspace/EditorSession.h"
#include "core/workspace/SessionFiles.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/JpegSheet.h"
#include "shell/chrome/Sheet.h"
#include "shell/chrome/SizeSheets.h"
#include "shell/platform/ClipboardImages.h"

namespace ormolite::shell {

namespace {

constexpr const char* ImagePatterns = "*.png;*.jpg;*.jpeg;*.tif;*.tiff;*.bmp;*.gif;*.heic";

FileFilter FilterOf(TextKey label, std::string patterns) {
    return FileFilter{std::string(Localizer::Text(label)), std::move(patterns)};
}

// The file name with its extension, as the boxes and notices name a file.
std::string FileName(const std::string& path) { return PathText(DocumentFiles::PathOf(path).filename()); }

std::string DefaultExtension(DocumentFlows::Dialog dialog) {
    switch (dialog) {
        case DocumentFlows::Dialog::SaveAsProject: return "orml";
        case DocumentFlows::Dialog::SaveAsOther:
        case DocumentFlows::Dialog::ExportPsd: return "psd";
        case DocumentFlows::Dialog::ExportPng: return "png";
        case DocumentFlows::Dialog::ExportJpeg: return "jpg";
        case DocumentFlows::Dialog::Open:
        case DocumentFlows::Dialog::ImportImages: break;
    }
    return {};
}

// The PSD writer makes version-1 files only: a PSB name would get data its readers do not expect.
void RefusePsb(const std::string& path) {
    if (DocumentFiles::Extension(path) == ".psb")
        throw InvalidOperationError("A PSB file cannot be written: this program writes PSD files (save as .psd).");
}

void Diagnose(std::string_view what, const std::string& path, const std::exception& error) {
    std::cerr << what << path << ": " << error.what() << std::endl;
}

// JPEG for the export sheet through the editor services (WIC in the window).
class ServicesJpegCodec final : public IJpegCodec {
public:
    explicit ServicesJpegCodec(const BasicEditorServices& services) : services_(services) {}
    std::vector<uint8_t> Encode(PixelBuffer& image, double quality, const MatteColour& matte) override {
        std::optional<std::vector<uint8_t>> bytes = services_.EncodeJpeg(image, quality, matte.R, matte.G, matte.B);
        if (!bytes) throw InvalidOperationError("JPEG encoding is not available here.");
        return std::move(*bytes);
    }
    PixelBufferRef Decode(std::span<const uint8_t> bytes) override { return services_.DecodeImage(bytes); }

private:
    const BasicEditorServices& services_;
};

}  // namespace

// Counts a dialog or box as open for as long as it runs, also when it throws.
struct DocumentFlows::ModalScope {
    explicit ModalScope(DocumentFlows& flows) : flows_(flows) { ++flows_.modal_; }
    ~ModalScope() { --flows_.modal_; }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    DocumentFlows& flows_;
};

DocumentFlows::DocumentFlows(CanvasView& canvas, const BasicEditorServices& services, ICanvasDialogs& dialogs,
                             ICanvasMessages& messages, bool quiet)
    : canvas_(canvas),
      services_(services),
      dialogs_(dialogs),
      messages_(messages),
      quiet_(quiet),
      jpeg_(std::make_unique<ServicesJpegCodec>(services)) {}

DocumentFlows::~DocumentFlows() = default;

// ---- Kinds, filters and names ----

bool DocumentFlows::IsProject(std::string_view path) { return DocumentFiles::Extension(path) == ".orml"; }

bool DocumentFlows::IsPsd(std::string_view path) {
    const std::string extension = DocumentFiles::Extension(path);
    return extension == ".psd" || extension == ".psb";
}

std::vector<FileFilter> DocumentFlows::Filters(Dialog dialog) {
    switch (dialog) {
        case Dialog::Open:
            return {FilterOf(TextKey::FileTypeSupported,
                             "*.orml;*.psd;*.psb;*.png;*.jpg;*.jpeg;*.tif;*.tiff;*.bmp;*.gif;*.heic"),
                    FilterOf(TextKey::FileTypeProject, "*.orml"), FilterOf(TextKey::FileTypePsd, "*.psd;*.psb"),
                    FilterOf(TextKey::FileTypeImages, ImagePatterns)};
        case Dialog::ImportImages: return {FilterOf(TextKey::FileTypeImages, ImagePatterns)};
        case Dialog::SaveAsProject:
            return {FilterOf(TextKey::FileTypeProject, "*.orml"), FilterOf(TextKey::FileTypePsd, "*.psd")};
        case Dialog::SaveAsOther:
            return {FilterOf(TextKey::FileTypePsd, "*.psd"), FilterOf(TextKey::FileTypeProject, "*.orml")};
        case Dialog::ExportPsd: return {FilterOf(TextKey::FileTypePsd, "*.psd")};
        case Dialog::ExportPng: return {FilterOf(TextKey::FileTypePng, "*.png")};
        case Dialog::ExportJpeg: return {FilterOf(TextKey::FileTypeJpeg, "*.jpg;*.jpeg")};
    }
    return {};
}

std::string DocumentFlows::FilterString(std::span<const FileFilter> filters) {
    std::string text;
    for (const FileFilter& filter : filters) {
        text += filter.Description + " (" + filter.Patterns + ")";
        text += '\0';
        text += filter.Patterns;
        text += '\0';
    }
    text += '\0';
    return text;
}

std::string DocumentFlows::FileNameFrom(std::string_view suggested) {
    std::string kept;
    for (const char c : ValidUtf8(std::string(suggested))) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32) continue;
        if (std::string_view("\"<>|:*?\\/").find(c) != std::string_view::npos) continue;
        kept += c;
    }
    // Cut on a character boundary: half a surrogate pair is no character at all.
    return kept.substr(0, Utf8OffsetOfUtf16Index(kept, 255));
}

std::string DocumentFlows::FreeName(const std::string& folder, std::string_view title) {
    std::string base = FileNameFrom(title);
    int64_t number = 2;
    // A title numbered so already ("A (2)") goes on from its number rather than growing another.
    if (const size_t open = base.rfind(" ("); open != std::string::npos && open > 0 && base.ends_with(')')) {
        const std::string_view digits = std::string_view(base).substr(open + 2, base.size() - open - 3);
        if (!digits.empty() && digits.size() <= 9 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            number = std::stoll(std::string(digits)) + 1;
            base.resize(open);
        }
    }
    const std::filesystem::path place = DocumentFiles::PathOf(folder);
    // Taken when the folder has the name bare or as either document the dialog writes, as the file system
    // compares names; a folder that cannot be read takes none.
    const auto taken = [&place](const std::string& name) {
        for (const char* extension : {"", ".orml", ".psd"}) {
            std::error_code error;
            if (std::filesystem::exists(place / DocumentFiles::PathOf(name + extension), error)) return true;
        }
        return false;
    };
    for (;; ++number) {
        const std::string suffix = " (" + std::to_string(number) + ")";
        // Room is left for the number and the extension the dialog adds, within the 255 units of a name.
        const int32_t room = 255 - int32_t(suffix.size()) - int32_t(std::string_view(".orml").size());
        const std::string name = base.substr(0, Utf8OffsetOfUtf16Index(base, room)) + suffix;
        if (!taken(name)) return name;
    }
}

// ---- Dialogs and boxes ----

std::optional<std::string> DocumentFlows::Pick(Dialog dialog, const std::string& suggestedName,
                                               const std::string& folder) {
    ModalScope modal(*this);
    const std::vector<FileFilter> filters = Filters(dialog);
    if (dialog == Dialog::Open || dialog == Dialog::ImportImages) {
        std::vector<std::string> chosen = dialogs_.ChooseFilesToOpen("", filters, false);
        if (chosen.empty()) return std::nullopt;
        return std::move(chosen.front());
    }
    return dialogs_.ChooseFileToSave("", filters, FileNameFrom(suggestedName), DefaultExtension(dialog), folder);
}

std::vector<std::string> DocumentFlows::PickMany(Dialog dialog) {
    ModalScope modal(*this);
    return dialogs_.ChooseFilesToOpen("", Filters(dialog), true);
}

void DocumentFlows::Inform(const std::string& text, MessageIcon icon) {
    ModalScope modal(*this);
    messages_.Inform(std::string(Localizer::Text(TextKey::AppTitle)), text, icon);
}

void DocumentFlows::ShowNotes(const PsdNotes& notes, TextKey heading, const std::string& path,
                              std::span<const std::string> missingFonts) {
    const std::optional<std::string> text =
        PsdImport::NoticeText(notes, heading, FileName(path), missingFonts, Localizer::Current());
    if (!text) return;
    std::cerr << *text << std::endl;
    if (quiet_) return;
    // Written while closing, the notice is why nothing closed (AskAboutShown): it says so, and what is left.
    const std::string shown =
        closing_ && heading == TextKey::PsdNotesSaved
            ? *text + "\n\n" + std::string(Localizer::Text(TextKey::NoteClosingStopped))
            : *text;
    if (chrome_) {
        const size_t gap = shown.find("\n\n");
        chrome_->Open(std::make_shared<NoticeSheet>(shown.substr(0, gap), shown.substr(gap + 2)));
        return;
    }
    Inform(shown, MessageIcon::Information);
}

std::string DocumentFlows::ReportText(TextKey key, const std::string& path, const std::exception& error) {
    std::string detail;
    if (const auto* project = dynamic_cast<const ProjectException*>(&error)) {
        switch (project->Kind()) {
            case ProjectErrorKind::UnsupportedVersion:
                detail = Localizer::Format(TextKey::ErrorProjectVersion, project->Version());
                break;
            case ProjectErrorKind::MissingImage:
                // The file reader says "missing image" for a file that is no image at all; only a
                // document refers to other images.
                detail = Localizer::Text(IsDocument(path) ? TextKey::ErrorProjectMissingImage
                                                          : TextKey::ErrorImageUnreadable);
                break;
            case ProjectErrorKind::TooLarge: detail = Localizer::Text(TextKey::ErrorProjectTooLarge); break;
            case ProjectErrorKind::Invalid:
                detail = Localizer::Text(IsPsd(path) ? TextKey::ErrorPsdUnreadable : TextKey::ErrorProjectInvalid);
                break;
        }
    } else if (key == TextKey::ErrorCannotOpen) {
        detail = Localizer::Text(TextKey::ErrorImageUnreadable);
    } else {
        // A failed save says why in the failure's own sentence: the folder, the disk, the access.
        detail = ValidUtf8(error.what());
    }
    std::string text = Localizer::Format(key, FileName(path));
    if (!detail.empty()) text += "\n\n" + detail;
    return text;
}

void DocumentFlows::Report(TextKey key, const std::string& path, const std::exception& error) {
    if (quiet_) return;
    Inform(ReportText(key, path, error), MessageIcon::Error);
}

// ---- Opening ----

PixelBufferRef DocumentFlows::Decode(const std::string& path) const {
    const std::vector<uint8_t> bytes = DocumentFiles::ReadImage(DocumentFiles::PathOf(path));
    return services_.DecodeImage(bytes);
}

CanvasDocumentPtr DocumentFlows::FromImage(const PixelBufferPtr& pixels, const std::string& name) {
    return SessionFiles::FromImage(pixels, name);
}

bool DocumentFlows::OpenImage(PixelBufferRef pixels, const std::string& name) {
    CanvasDocumentPtr document = FromImage(pixels.Get(), name);
    // The document holds the reference now; the view takes it over (or releases it when it refuses).
    static_cast<void>(pixels.Detach());
    return canvas_.Open(std::move(document), std::nullopt, name, false);
}

bool DocumentFlows::OpenPath(const std::string& path) {
    try {
        const std::string name = DocumentFiles::Stem(path);
        // Read before the file: a change made while it is read then shows at the next save.
        const std::optional<FileStamp> stamp = DocumentFiles::StampOf(path);
        if (IsProject(path)) {
            CanvasDocumentPtr document = DocumentFiles::OpenProject(DocumentFiles::PathOf(path));
            return canvas_.Open(std::move(document), path, std::nullopt, false, stamp);
        }
        if (IsPsd(path)) {
            const std::vector<std::string> fonts = services_.FontFamilies();
            PsdImportResult imported =
                PsdImport::Read(DocumentFiles::ReadPsd(DocumentFiles::PathOf(path)), std::span<const std::string>(fonts));
            // A PSB opens without a path: Save must ask for a name, as the program writes PSD only.
            std::optional<std::string> kept;
            if (DocumentFiles::Extension(path) == ".psd") kept = path;
            const bool stamped = kept.has_value();
            if (!canvas_.Open(std::move(imported.Document), std::move(kept), name, true,
                              stamped ? stamp : std::nullopt))
                return false;
            ShowNotes(imported.Notes, TextKey::PsdNotesOpened, path, imported.MissingFonts);
            return true;
        }
        return OpenImage(Decode(path), name);
    } catch (const std::exception& error) {
        Diagnose("could not open ", path, error);
        Report(TextKey::ErrorCannotOpen, path, error);
        return false;
    }
}

void DocumentFlows::Open() {
    if (std::optional<std::string> path = Pick(Dialog::Open, "")) OpenPath(*path);
}

void DocumentFlows::ImportImages() {
    if (!canvas_.Document()) return;
    const std::vector<std::string> paths = PickMany(Dialog::ImportImages);
    if (!paths.empty()) AddImages(paths);
}

void DocumentFlows::AddImages(const std::vector<std::string>& paths) {
    std::vector<NamedImage> images;
    for (const std::string& path : paths) {
        try {
            PixelBufferRef pixels = Decode(path);
            images.push_back(NamedImage{std::move(pixels), DocumentFiles::Stem(path)});
        } catch (const std::exception& error) {
            Diagnose("could not open ", path, error);
            Report(TextKey::ErrorCannotOpen, path, error);
        }
    }
    if (!images.empty()) canvas_.AddImages(std::move(images));
}

// ---- Drops ----

bool DocumentFlows::AcceptsDrops() {
    // A sheet edits the document shown and floating pixels hold it; a drop arriving while a dialog or box
    // of these flows runs would start a second flow inside the first.
    if (chrome_ && chrome_->HasSheet()) return false;
    return !canvas_.IsFloating() && modal_ == 0;
}

void DocumentFlows::Drop(const std::vector<std::string>& paths) {
    if (!AcceptsDrops()) {
        std::cerr << "drop refused: the window is busy" << std::endl;
        return;
    }
    std::vector<std::string> images;
    for (const std::string& path : paths) {
        if (IsDocument(path))
            OpenPath(path);
        else
            images.push_back(path);
    }
    if (images.empty()) return;
    if (!canvas_.Document()) {
        if (!OpenPath(images.front())) return;
        images.erase(images.begin());
    }
    if (!images.empty()) AddImages(images);
}

void DocumentFlows::Drop(const std::vector<std::string>& paths, const DropDestination& destination) {
    if (!AcceptsDrops()) {
        std::cerr << "drop refused: the window is busy" << std::endl;
        return;
    }
    if (destination.Tab) canvas_.SwitchTo(*destination.Tab);
    if (!destination.NewTab) {
        Drop(paths);
        return;
    }
    for (const std::string& path : paths) {
        if (IsDocument(path)) {
            OpenPath(path);
            continue;
        }
        try {
            OpenImage(Decode(path), DocumentFiles::Stem(path));
        } catch (const std::exception& error) {
            Diagnose("could not open ", path, error);
            Report(TextKey::ErrorCannotOpen, path, error);
        }
    }
}

void DocumentFlows::DropImage(std::span<const uint8_t> bytes, bool encoded, const DropDestination& destination,
                              const std::optional<std::string>& name) {
    if (!AcceptsDrops()) {
        std::cerr << "drop refused: the window is busy" << std::endl;
        return;
    }
    try {
        const std::string shown =
            name && !IsBlank(*name) ? *name : Localizer::Plain(Localizer::Text(TextKey::CommandPaste));
        PixelBufferRef pixels = encoded ? services_.DecodeImage(bytes) : ClipboardImages::FromDib(bytes);
        if (!pixels) return;
        if (destination.Tab) canvas_.SwitchTo(*destination.Tab);
        if (destination.NewTab || !canvas_.Document()) {
            // Picture data is in no file: its tab reads unsaved from the start, so closing it asks. (The new
            // tab is the shown one, whose history is the view's own.)
            if (OpenImage(std::move(pixels), shown)) canvas_.History().MarkUnsaved();
        } else {
            std::vector<NamedImage> images;
            images.push_back(NamedImage{std::move(pixels), shown});
            canvas_.AddImages(std::move(images));
        }
    } catch (const std::exception& error) {
        std::cerr << "dropped image unreadable: " << error.what() << std::endl;
    }
}

// ---- Saving and exporting ----

PsdNotes DocumentFlows::WritePsd(const CanvasDocument& document, const std::string& path) {
    RefusePsb(path);
    PsdNotes notes;
    DocumentFiles::WriteWithFolders(DocumentFiles::PathOf(path), [&](const std::filesystem::path& target) {
        notes = PsdExport::Save(document, target);
    });
    return notes;
}

void DocumentFlows::Wrote(const std::string& path, const CanvasDocumentPtr& holds, bool byShown) {
    // Told by the path a save keeps, which opens the file written: the path as picked may name nothing now.
    const std::string written = DocumentFiles::KeptPath(path);
    canvas_.NoteWritten([&written](const std::string& other) { return DocumentFiles::SameFile(other, written); },
                        holds, byShown);
}

bool DocumentFlows::ShownHoldsItsFile() const {
    return EditorSession::HoldsItsFile(canvas_.Path(), canvas_.Stamp(), canvas_.History(), canvas_.Document());
}

bool DocumentFlows::Write(const std::string& path) { return WriteNow(path).has_value(); }

std::optional<std::string> DocumentFlows::WriteNow(const std::string& path) {
    const CanvasDocumentPtr document = canvas_.Document();
    if (!document) return std::nullopt;
    // The tab as it stands in its file, that file untouched since (judged from the file: two loads of one
    // file never compare equal): saved there again, carrying everything, it puts back what the file held,
    // and no other tab's state changes.
    const bool held = ShownHoldsItsFile();
    const std::optional<std::string> was = held ? canvas_.Path() : std::nullopt;
    const std::optional<FileStamp> wasStamp = held ? canvas_.Stamp() : std::nullopt;
    const auto rewrote = [&was](const std::string& kept) { return was && DocumentFiles::SameFile(*was, kept); };
    try {
        if (IsPsd(path)) {
            const PsdNotes notes = WritePsd(*document, path);
            const std::string kept = DocumentFiles::KeptPath(path);
            // Read back from the file written: the write made a new file, with a number of its own.
            const std::optional<FileStamp> stamp = DocumentFiles::StampOf(kept);
            // A PSD that could not carry everything is no saved copy of the document: the tab keeps its
            // unsaved state (and its former path), so closing it still asks.
            if (notes.Empty()) canvas_.MarkSaved(kept, stamp);
            if (!notes.Empty() || !rewrote(kept)) Wrote(path, notes.Empty() ? document : nullptr, true);
            else canvas_.NoteRewritten(*wasStamp, stamp);
            ShowNotes(notes, TextKey::PsdNotesSaved, path);
            return kept;
        }
        DocumentFiles::SaveProject(*document, canvas_.Primary(), DocumentFiles::PathOf(path));
        const std::string kept = DocumentFiles::KeptPath(path);
        const std::optional<FileStamp> stamp = DocumentFiles::StampOf(kept);
        canvas_.MarkSaved(kept, stamp);
        if (!rewrote(kept)) Wrote(path, document, true);
        else canvas_.NoteRewritten(*wasStamp, stamp);
        return kept;
    } catch (const std::exception& error) {
        Diagnose("could not save ", path, error);
        Report(TextKey::ErrorCannotSave, path, error);
        return std::nullopt;
    }
}

std::optional<std::string> DocumentFlows::SaveNow() {
    if (canvas_.Path()) return WriteNow(*canvas_.Path());
    return SaveAsNow(false);
}

std::optional<std::string> DocumentFlows::SaveAsNow(bool replaced) {
    // Only a document that already is a project is offered the project format first.
    const Dialog dialog = canvas_.Path() && IsProject(*canvas_.Path()) ? Dialog::SaveAsProject : Dialog::SaveAsOther;
    std::string suggested = canvas_.Title();
    std::string folder;
    if (replaced && canvas_.Path()) {
        // The tab's own name is the file another write replaced: Enter and the system's "replace?" would
        // write over that work in turn. The dialog opens beside it, on a name no file there has.
        folder = PathText(DocumentFiles::PathOf(*canvas_.Path()).parent_path());
        suggested = FreeName(folder, suggested);
    }
    const std::optional<std::string> path = Pick(dialog, suggested, folder);
    if (!path) return std::nullopt;
    return WriteNow(*path);
}

void DocumentFlows::Save() { SaveNow(); }

void DocumentFlows::SaveAs() { SaveAsNow(false); }

void DocumentFlows::ExportPsd() {
    const CanvasDocumentPtr document = canvas_.Document();
    if (!document) return;
    const std::optional<std::string> path = Pick(Dialog::ExportPsd, canvas_.Title());
    if (!path) return;
    try {
        const PsdNotes notes = WritePsd(*document, *path);
        Wrote(*path, notes.Empty() ? document : nullptr, false);
        ShowNotes(notes, TextKey::PsdNotesSaved, *path);
    } catch (const std::exception& error) {
        Diagnose("could not export ", *path, error);
        Report(TextKey::ErrorCannotSave, *path, error);
    }
}

void DocumentFlows::ExportPicture(const std::string& path) {
    const CanvasDocument& document = *canvas_.Document();
    if (SessionFiles::ExportedPicture(path) == SessionFiles::Picture::Png) {
        SessionFiles::Export(services_, document, path, 1);
    } else {
        // A name typed with another extension still gets the PNG the person asked for.
        PixelBufferRef image = SessionFiles::Flatten(document);
        DocumentFiles::Export(DocumentFiles::PathOf(path), Png::Encode(*image.Get()));
    }
    Wrote(path, nullptr, false);
}

void DocumentFlows::ExportPng() {
    if (!canvas_.Document()) return;
    const std::optional<std::string> path = Pick(Dialog::ExportPng, canvas_.Title());
    if (!path) return;
    try {
        ExportPicture(*path);
    } catch (const std::exception& error) {
        Diagnose("could not export ", *path, error);
        Report(TextKey::ErrorCannotSave, *path, error);
    }
}

void DocumentFlows::ExportJpeg() {
    const CanvasDocumentPtr document = canvas_.Document();
    if (!document) return;
    // Rendered before any dialog; a failure here is the window guard's.
    PixelBufferRef image = SessionFiles::Flatten(*document);
    if (chrome_) {
        auto save = [this](const std::vector<uint8_t>& bytes) { return SaveJpeg(bytes); };
        chrome_->Open(std::make_shared<JpegSheet>(std::move(image), save, *chrome_, *jpeg_, JpegSheet::LastQuality));
        return;
    }
    std::optional<std::vector<uint8_t>> bytes = services_.EncodeJpeg(*image.Get(), 0.9, 1, 1, 1);
    image.Reset();
    if (!bytes) {
        std::cerr << "JPEG export unavailable: no JPEG encoder" << std::endl;
        return;
    }
    SaveJpeg(*bytes);
}

bool DocumentFlows::SaveJpeg(const std::vector<uint8_t>& bytes) {
    const std::optional<std::string> path = Pick(Dialog::ExportJpeg, canvas_.Title());
    if (!path) return true;
    try {
        DocumentFiles::Export(DocumentFiles::PathOf(*path), bytes);
        Wrote(*path, nullptr, false);
        return true;
    } catch (const std::exception& error) {
        Diagnose("could not export ", *path, error);
        Report(TextKey::ErrorCannotSave, *path, error);
        return false;
    }
}

void DocumentFlows::NewCanvas() {
    if (!chrome_) return;
    chrome_->Open(std::make_shared<NewCanvasSheet>(1920, 1080, [this](int32_t width, int32_t height) {
        canvas_.Open(DocumentCommands::New(width, height, 72, std::nullopt), std::nullopt, std::nullopt, false);
    }));
}

// ---- Closing ----

// Marks a closing as running for as long as it runs, also when it throws.
struct DocumentFlows::ClosingScope {
    explicit ClosingScope(DocumentFlows& flows) : flows_(flows) { flows_.closing_ = true; }
    ~ClosingScope() { flows_.closing_ = false; }
    ClosingScope(const ClosingScope&) = delete;
    ClosingScope& operator=(const ClosingScope&) = delete;

private:
    DocumentFlows& flows_;
};

bool DocumentFlows::RefusesClosing() const {
    // A box or dialog runs its own message loop, which dispatches the window's close requests (a second
    // click on the close box, End task): a closing started there would ask, save, switch and close tabs
    // under the feet of the one waiting for its answer, or of the save whose dialog is up.
    if (!closing_ && modal_ == 0) return false;
    std::cerr << "close request dropped: the window is already asking or saving" << std::endl;
    return true;
}

DocumentFlows::Asked DocumentFlows::AskAboutShown() {
    // The question names the tab shown: it has to be on screen before the box takes the thread.
    canvas_.DrawNow();
    // A tab whose file holds another's write is told so: its own Save would write over that work without a
    // word, so its Yes is Save As.
    const bool replaced = canvas_.FileReplaced();
    MessageAnswer answer;
    {
        ModalScope modal(*this);
        answer = messages_.Ask(std::string(Localizer::Text(TextKey::AppTitle)),
                               Localizer::Format(replaced ? TextKey::PromptFileReplaced : TextKey::PromptSaveChanges,
                                                 canvas_.Title()));
    }
    switch (answer) {
        case MessageAnswer::No: return {Answer::Discard, std::nullopt};
        case MessageAnswer::Cancel: return {Answer::Stop, std::nullopt};
        case MessageAnswer::Yes: break;
    }
    // A cancelled dialog or a failed save keeps the tab.
    std::optional<std::string> written = replaced ? SaveAsNow(true) : SaveNow();
    if (!written) return {Answer::Stop, std::nullopt};
    // A write that could not carry everything (a PSD with notes) leaves the tab unsaved, and the notice
    // naming what was left out is a sheet inside the window, which closing would take with it unread: the
    // closing stops there, the tab shown, and the person chooses (Save As another format, or No).
    if (canvas_.History().IsModified()) return {Answer::Stop, std::nullopt};
    return {Answer::Written, std::move(written)};
}

bool DocumentFlows::ShownMayClose() {
    if (canvas_.IsFloating()) canvas_.CommitFloating();
    if (!canvas_.Document() || !canvas_.History().IsModified()) return true;
    return AskAboutShown().answer != Answer::Stop;
}

bool DocumentFlows::ConfirmDiscard() {
    if (RefusesClosing()) return false;
    const ClosingScope closing(*this);
    return ShownMayClose();
}

void DocumentFlows::ClosingFailed(const std::exception* error) {
    std::cerr << "closing stopped: " << (error ? error->what() : "unknown failure") << std::endl;
    if (quiet_) return;
    // Telling may fail as asking did (out of memory): the window stays open all the same.
    try {
        std::string text(Localizer::Text(TextKey::ErrorClosingFailed));
        if (error) text += "\n\n" + ValidUtf8(error->what());
        Inform(text, MessageIcon::Error);
    } catch (...) {
    }
}

bool DocumentFlows::ConfirmDiscardAll() noexcept {
    try {
        if (RefusesClosing()) return false;
        const ClosingScope closing(*this);
        return ClosingPass();
    } catch (const std::exception& error) {
        ClosingFailed(&error);
    } catch (...) {
        ClosingFailed(nullptr);
    }
    return false;
}

bool DocumentFlows::ClosingPass() {
    if (canvas_.IsFloating()) canvas_.CommitFloating();
    // The window closes only when every tab has its last state in a file, or the person answered No about
    // it after the last write that replaced its file. A Yes writes a file, and that leaves every other tab
    // naming the file unsaved, also one the pass has gone by; so the pass asks, in tab order, about the
    // first tab that is not settled, until none is. A Yes whose write could not carry everything stops the
    // pass (AskAboutShown). A tab whose file another write replaced is asked in words that say so, and its
    // Yes is Save As: two tabs of one file keep both their work only under two names.
    // The files the pass wrote, in order (only its questions write while it runs: no other closing starts
    // inside it, and requests wait while a box is up).
    std::vector<std::string> writes;
    struct Record {
        int32_t times = 0;
        bool settled = false;           // answered No
        std::optional<std::string> file;  // the file whose later replacement undoes that answer
        size_t since = 0;               // writes of the pass before the answer
    };
    std::unordered_map<const DocumentTab*, Record> asked;
    const auto settled = [&](const DocumentTab& tab) {
        if (!tab.History->IsModified()) return true;
        const auto found = asked.find(&tab);
        if (found == asked.end() || !found->second.settled) return false;
        const Record& record = found->second;
        if (!record.file) return true;
        for (size_t i = record.since; i < writes.size(); ++i)
            if (DocumentFiles::SameFile(writes[i], *record.file)) return false;
        return true;
    };
    for (;;) {
        int32_t index = -1;
        const std::vector<DocumentTabPtr>& tabs = canvas_.Tabs();
        for (size_t i = 0; i < tabs.size(); ++i)
            if (!settled(*tabs[i])) {
                index = static_cast<int32_t>(i);
                break;
            }
        if (index < 0) return true;
        const DocumentTabPtr tab = tabs[static_cast<size_t>(index)];
        Record& record = asked[tab.get()];
        canvas_.SwitchTo(index);
        if (canvas_.ActiveTab() != index) return false;
        if (record.times == MostQuestions) {
            // Every answer left this tab's work in no file (each Save As chose a file another tab then
            // wrote over): the window stays, showing it.
            canvas_.DrawNow();
            return false;
        }
        ++record.times;
        Asked answer = AskAboutShown();
        switch (answer.answer) {
            case Answer::Stop: return false;
            case Answer::Discard:
                record = Record{record.times, true, canvas_.Path(), writes.size()};
                break;
            case Answer::Written:
                // Saved: the tab reads unsaved again, and is asked again, only when a later write of the
                // pass replaces its file.
                writes.push_back(std::move(*answer.written));
                break;
        }
    }
}

void DocumentFlows::Close() {
    if (RefusesClosing()) return;
    const ClosingScope closing(*this);
    try {
        if (ShownMayClose()) canvas_.Close();
    } catch (const std::exception& error) {
        ClosingFailed(&error);
    }
}

void DocumentFlows::CloseTab(int32_t index) {
    if (RefusesClosing()) return;
    const ClosingScope closing(*this);
    try {
        canvas_.SwitchTo(index);
        if (canvas_.ActiveTab() == index && ShownMayClose()) canvas_.Close();
    } catch (const std::exception& error) {
        ClosingFailed(&error);
    }
}

}  // namespace ormolite::shell
