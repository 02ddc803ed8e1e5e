#pragma once
// DocumentFlows: the window's controller for everything that moves a document between the editor and the
// file system: Open, Import Images, Save, Save As, Export as PSD, PNG and JPEG, New, Close, files and
// image data dropped on the window, the unsaved-changes prompts, the file dialogs, the error boxes and
// the notices about what a PSD could not carry. (The core's DocumentFiles is the layer below: paths and
// the reading and writing of files; this class only decides what happens around them.)
//
// It owns no document: every document goes into and comes out of the canvas view's tabs. Project files go
// through the project store, PSD and PSB files through the PSD importer and exporter, other images through
// the editor services' decoder. Every file is written through a temporary sibling that is moved over the
// target only when complete, so a failed save or export never leaves a truncated file where a good one
// stood, and never changes the tab's path or saved state.
//
// File kinds are told by the extension alone; the file is never sniffed. Failures are written to
// standard error and shown as a localised box (the exception's own sentence never reaches the box);
// `Quiet` (unattended runs) shows neither boxes nor notices and changes nothing else.
//
// Modal. While a dialog or a message box runs, its own message loop dispatches the window's messages:
// `InModal` is true then, and the window treats the view as busy (automation requests wait). Drops are
// refused while a sheet is open or pixels float, whichever road (shell or OLE) they came by.
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/PixelBuffer.h"
#include "core/model/CanvasDocument.h"
#include "core/model/TextKey.h"
#include "core/psd/PsdNote.h"
#include "shell/canvas/CanvasServices.h"
#include "shell/canvas/CanvasView.h"
#include "shell/chrome/CommandHost.h"
#include "shell/platform/DropDestination.h"

namespace ormolite {
class BasicEditorServices;
}

namespace ormolite::shell {

class Chrome;
class IJpegCodec;

class DocumentFlows final : public IDocumentFlows {
public:
    // The dialogs whose filters and defaults differ.
    enum class Dialog { Open, ImportImages, SaveAsProject, SaveAsOther, ExportPsd, ExportPng, ExportJpeg };

    // The view, services, dialogs and boxes are borrowed and must outlive the flows.
    DocumentFlows(CanvasView& canvas, const BasicEditorServices& services, ICanvasDialogs& dialogs,
                  ICanvasMessages& messages, bool quiet = false);
    ~DocumentFlows() override;
    DocumentFlows(const DocumentFlows&) = delete;
    DocumentFlows& operator=(const DocumentFlows&) = delete;

    // Set once the chrome exists: notices, the JPEG options and the new-canvas size are sheets from then
    // on. Without it notices are message boxes, JPEG is written at quality 0.9 and New does nothing.
    void SetChrome(Chrome* chrome) noexcept { chrome_ = chrome; }
    Chrome* GetChrome() const noexcept { return chrome_; }
    bool Quiet() const noexcept { return quiet_; }
    // A dialog or a message box of these flows is open.
    bool InModal() const noexcept { return modal_ > 0; }

    // ---- Commands (each does nothing when its precondition fails) ----
    void Open() override;
    void ImportImages() override;
    void Save() override;
    void SaveAs() override;
    void ExportPsd() override;
    void ExportPng() override;
    void ExportJpeg() override;
    void NewCanvas() override;
    void Close() override;
    void CloseTab(int32_t index);

    // ---- Entry points with results ----
    // Opens the file as a new tab; false when it failed (the failure has been reported) or the view
    // refused the tab.
    bool OpenPath(const std::string& path);
    // Decodes each file and adds all that decoded as layers of the active document in one step; each file
    // that fails is reported on its own.
    void AddImages(const std::vector<std::string>& paths);
    // Files dropped on the window: documents open as tabs, images become layers (the first opens as a
    // tab when no document is open).
    void Drop(const std::vector<std::string>& paths);
    void Drop(const std::vector<std::string>& paths, const DropDestination& destination);
    // Image data dropped on the window: an image file's bytes (`encoded`) or a packed DIB. Failures go to
    // standard error only.
    void DropImage(std::span<const uint8_t> bytes, bool encoded, const DropDestination& destination,
                   const std::optional<std::string>& name);
    // Whether a drop would be taken now: not while a sheet is open or pixels float.
    bool AcceptsDrops();
    // Saves the active document to the path; true when the file was written (false also without a
    // document).
    bool Write(const std::string& path);
    // A tab is asked at most this many times in one closing pass.
    static constexpr int32_t MostQuestions = 3;
    // Whether the active tab may close, asking about unsaved changes: its last state is in a file, the
    // person said No, or the person said Yes and its save carried everything. A Yes whose write could not
    // carry everything (a PSD with notes) keeps the tab, unsaved, with the notice of what was left out in
    // view. A tab whose file another write replaced is asked in words that say so, and Yes is Save As. The
    // tab is drawn before the question.
    //
    // Every closing (this, ConfirmDiscardAll, Close, CloseTab) is refused, answering no, while another one
    // runs or while a dialog or box of these flows is up: their message loops dispatch the window's close
    // requests, and the closing waiting for its answer goes on as if none had come.
    bool ConfirmDiscard();
    // Whether the window may close: when every tab has its last state in a file, or the person answered No
    // about it after the last write that replaced its file. Asks about the first tab that is neither, in
    // tab order, until none is; a tab asked MostQuestions times that is still neither stops the closing
    // with the tab shown, as does a Yes whose write could not carry everything (the tab shown, unsaved,
    // the notice in view, the tabs after it not asked yet). A failure inside keeps the window and tells
    // the person why.
    bool ConfirmDiscardAll() noexcept override;
    // Puts the JPEG bytes where the person chooses; false when they could not be written (the person has
    // been told), true when written or when the person cancelled the dialog.
    bool SaveJpeg(const std::vector<uint8_t>& bytes);

    // A new document of one image at 72 pixels per inch; the document takes over the caller's reference
    // (the reference stays the caller's when the image is refused).
    static CanvasDocumentPtr FromImage(const PixelBufferPtr& pixels, const std::string& name);
    // Writes the document as a PSD through a temporary sibling ending ".partial", to the file the path
    // names as the system resolves it (DocumentFiles::WriteWithFolders, as every save); what it could not
    // carry.
    static PsdNotes WritePsd(const CanvasDocument& document, const std::string& path);

    // The notice after a PSD was opened or saved; nothing without notes. A save's notice inside a closing
    // adds that nothing closed.
    void ShowNotes(const PsdNotes& notes, TextKey heading, const std::string& path,
                   std::span<const std::string> missingFonts = {});
    // The error box of a failed open or save.
    void Report(TextKey key, const std::string& path, const std::exception& error);
    // The text of that box.
    static std::string ReportText(TextKey key, const std::string& path, const std::exception& error);

    // ---- Dialogs ----
    static bool IsProject(std::string_view path);
    static bool IsPsd(std::string_view path);
    static bool IsDocument(std::string_view path) { return IsProject(path) || IsPsd(path); }
    // The filters of a dialog, labelled in the current language, in the order offered.
    static std::vector<FileFilter> Filters(Dialog dialog);
    // The dialog's filter string: per filter the label, " (", the patterns, ")", NUL, the patterns, NUL;
    // then one more NUL.
    static std::string FilterString(std::span<const FileFilter> filters);
    // A suggested name as a file name: the characters Windows refuses in one removed, cut to 255 UTF-16
    // units (never inside a surrogate pair).
    static std::string FileNameFrom(std::string_view suggested);
    // The save dialog, the name cleaned as FileNameFrom, opened in `folder` when one is given; none when
    // cancelled.
    std::optional<std::string> Pick(Dialog dialog, const std::string& suggestedName, const std::string& folder = {});
    // A name for the title that no file of the folder has, bare or as a project or PSD: "A (2)", "A (3)"
    // and on ("A (2)" goes on with "A (3)"), cleaned as FileNameFrom and short enough for its extension.
    static std::string FreeName(const std::string& folder, std::string_view title);
    // The open dialog for one file (Open) or several (ImportImages); empty when cancelled.
    std::vector<std::string> PickMany(Dialog dialog);

private:
    struct ModalScope;
    struct ClosingScope;
    // What a question about the shown tab came to: No, saved, or the closing stops (Cancel, a cancelled
    // dialog, a failed save, a write that could not carry everything).
    enum class Answer { Discard, Written, Stop };
    struct Asked {
        Answer answer;
        std::optional<std::string> written;  // the file saved (its kept path), for Written
    };
    Asked AskAboutShown();
    // ConfirmDiscard once it may run.
    bool ShownMayClose();
    bool ClosingPass();
    // A closing runs or a dialog or box is up: the request is dropped, and standard error says so.
    bool RefusesClosing() const;
    // The person is told that nothing closed, and why; the failure goes to standard error.
    void ClosingFailed(const std::exception* error);
    // The image at the path decoded, one reference for the caller.
    PixelBufferRef Decode(const std::string& path) const;
    // Opens decoded pixels as a tab of their own.
    bool OpenImage(PixelBufferRef pixels, const std::string& name);
    void Inform(const std::string& text, MessageIcon icon);
    // Write, Save and Save As: the file written (the path it keeps), none when nothing was. Save As for a
    // tab whose file another write `replaced` offers a name no file of that folder has.
    std::optional<std::string> WriteNow(const std::string& path);
    std::optional<std::string> SaveNow();
    std::optional<std::string> SaveAsNow(bool replaced);
    // The shown tab stands as it is in the file its path names, that file untouched since the tab read or
    // wrote it (EditorSession::HoldsItsFile's rule, the tools' own).
    bool ShownHoldsItsFile() const;
    void ExportPicture(const std::string& path);
    // After a save or export wrote `path`, which now holds `holds` (none: no tab's document): the tabs
    // naming that file read unsaved unless they hold it, the shown one left to its own save when `byShown`.
    void Wrote(const std::string& path, const CanvasDocumentPtr& holds, bool byShown);

    CanvasView& canvas_;
    const BasicEditorServices& services_;
    ICanvasDialogs& dialogs_;
    ICanvasMessages& messages_;
    bool quiet_;
    Chrome* chrome_ = nullptr;
    int32_t modal_ = 0;
    bool closing_ = false;
    std::unique_ptr<IJpegCodec> jpeg_;
};

}  // namespace ormolite::shell
