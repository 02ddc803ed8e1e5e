/*
 * Runs the menu check end to end in one window. Run opens two copies of the test image and gives
 * the first a new layer, a mask and text. It confirms every canvas-menu command is in the menu bar
 * and reads every native label in English and in Korean through ReadsAs. It then runs each command
 * that needs no person, in ascending id over two passes, using Ready to find a layer that enables
 * it and WaitForJob to let background work end. Last come the Korean undo name and the JPEG and
 * clipboard round trips. Findings gather in local vectors that move into the Result only at the
 * end.
 */
#include "shell/diagnostics/MenuCheck.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "core/base/Guid.h"
#include "core/base/Utf16.h"
#include "core/model/Localizer.h"
#include "core/model/TextKey.h"
#include "core/project/DocumentFiles.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "core/workspace/SessionFiles.h"
#include "shell/canvas/CanvasServices.h"
#include "shell/canvas/CanvasView.h"
#include "shell/chrome/AppCommands.h"
#include "shell/chrome/CommandHost.h"
#include "shell/chrome/MenuBar.h"
#include "shell/diagnostics/KeptLanguage.h"
#include "shell/diagnostics/SelfTestWindow.h"
#include "shell/diagnostics/TextLanguage.h"

namespace ormolite::shell {

std::string MenuCheck::Result::ToString() const {
    return RecordPrinter(TypeName)
        .Field("Items", Items)
        .Field("Untranslated", Untranslated)
        .Field("CommandsRun", CommandsRun)
        .Field("NeverRan", NeverRan)
        .Field("Errors", Errors)
        .Field("KoreanUndo", KoreanUndo)
        .Field("Jpeg", Jpeg)
        .Field("Clipboard", Clipboard)
        .Field("Passed", Passed())
        .Finish();
}

// A command that can already run is ready with no change of choice, and with no document there is
// nothing to choose.
bool MenuCheck::Ready(const Command& command, CanvasView& view) {
    if (command.CanRun()) return true;
    if (!view.Document()) return false;
    // The ids are copied before any Choose call, so the walk does not depend on view.Document()
    // staying the same object while layers are chosen.
    std::vector<Guid> ids;
    for (const ImageLayerPtr& layer : view.Document()->Layers) ids.push_back(layer->Id);
    // The list is walked from its end: with layers A, B, C it tries C, then B, then A, and A stays
    // chosen even when none enabled the command.
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
        view.Choose(*id);
        if (command.CanRun()) return true;
    }
    return false;
}

// Example: "&Edit" becomes "Edit", which is neither a language name nor a key name and holds no
// Hangul, so it reads as English and not as Korean.
bool MenuCheck::ReadsAs(std::string_view text, Language language) {
    std::string plain(text);
    std::erase(plain, '&');
    const std::string_view trimmed = TrimWhiteSpace(plain);
    if (trimmed.empty()) return false;
    if (IsLanguageName(trimmed)) return true;
    // A label equal to a text-key member name fails in both languages, so a label that shows its
    // key instead of a text counts as untranslated.
    if (IsTextKeyName(trimmed)) return false;
    return ReadsAsKoreanScript(trimmed) == (language == Language::Korean);
}

namespace {

// The GUID's hyphens are removed, and the UTF-8 path is copied byte for byte into a std::string so
// that non-ASCII temporary folders keep their encoding.
std::string TemporaryJpeg() {
    std::string id = Guid::NewGuid().ToString();
    std::erase(id, '-');
    const std::u8string path = (std::filesystem::temp_directory_path() / ("ormolite-check-" + id + ".jpg")).u8string();
    return std::string(path.begin(), path.end());
}

}  // namespace

std::string MenuCheck::JpegRoundTrip(ISelfTestWindow& window) {
    const CanvasDocumentPtr document = window.View().Document();
    if (!document) return "no document";
    const std::string path = TemporaryJpeg();
    std::string outcome;
    try {
        SoftwareRenderBackend backend;
        // The composite comes from the software backend, so the round trip tests the window's
        // codec and not its renderer.
        PixelBufferRef composite = LayerOrmolite::Render(*document, backend);
        if (!window.WriteJpeg(*composite.Get(), path)) {
            outcome = NoJpegCodec;
        } else {
            PixelBufferRef back = window.ReadImage(path);
            const int32_t width = composite.Get()->Width(), height = composite.Get()->Height();
            // Only the size read back is compared, not the pixels; a null read reports "read back
            // 0x0".
            if (back && back.Get()->Width() == width && back.Get()->Height() == height)
                outcome = "ok";
            else
                outcome = "read back " + std::to_string(back ? back.Get()->Width() : 0) + "x" +
                          std::to_string(back ? back.Get()->Height() : 0) + " for " + std::to_string(width) + "x" +
                          std::to_string(height);
        }
    } catch (const std::exception& error) {
        // An exception from rendering, writing or reading becomes the outcome text instead of
        // leaving the method.
        outcome = error.what();
    }
    std::error_code ignored;
    // The file is removed whatever the outcome, and the error_code overload keeps a missing file
    // from throwing.
    std::filesystem::remove(DocumentFiles::PathOf(path), ignored);
    return outcome;
}

std::string MenuCheck::ClipboardRoundTrip(ICanvasClipboard& clipboard, const PixelBufferPtr& image) {
    // The placement carries a distinct origin and High sampling, so a clipboard that drops or
    // resets the placement fails the equality test below.
    LayerTransform placement;
    placement.Origin = Point{3, 4};
    placement.Size = ormolite::Size{double(image->Width()), double(image->Height())};
    placement.Sampling = LayerSampling::High;
    clipboard.Put(image, placement);
    std::optional<ClipboardImage> back = clipboard.Take();
    // No image back counts as "unavailable", which Passed accepts.
    if (!back || !back->Pixels) return "unavailable";
    const PixelBufferRef pixels = std::move(back->Pixels);
    // The placement is checked only when the size matches; a wrong size reports "came back WxH"
    // instead.
    if (pixels.Get()->Width() == image->Width() && pixels.Get()->Height() == image->Height())
        return back->Placement && *back->Placement == placement ? "ok" : "the copy's placement was lost";
    return "came back " + std::to_string(pixels.Get()->Width()) + "x" + std::to_string(pixels.Get()->Height());
}

namespace {

void OpenCopy(CanvasView& view, const PixelBufferPtr& image, const char* layer, std::optional<std::string> title) {
    // The whole image is copied, so no document opened here shares the caller's buffer.
    PixelBufferRef copy = PixelRegion::Copy(image, PixelRect{0, 0, image->Width(), image->Height()});
    CanvasDocumentPtr document = SessionFiles::FromImage(copy.Get(), layer);
    static_cast<void>(copy.Detach());  // the document holds the reference now
    view.Open(document, std::nullopt, std::move(title), false);
}

// Depth first: each item's label is collected before its submenu's labels, and empty texts are not
// collected.
void ReadLabels(INativeMenus& native, NativeMenu menu, std::vector<std::string>& labels) {
    const int32_t count = native.ItemCount(menu);
    for (int32_t i = 0; i < count; ++i) {
        std::string text = native.ItemText(menu, i);
        if (!text.empty()) labels.push_back(std::move(text));
        if (const NativeMenu submenu = native.SubmenuAt(menu, i)) ReadLabels(native, submenu, labels);
    }
}

}  // namespace

namespace {

// A command whose work is long runs as a background job, as it does for a person: the check waits for
// it as a person would before the next command (two minutes at most), so the gate is open again.
void WaitForJob(CanvasView& view) {
    // Each poll sleeps 10 ms and ticks the view, so 12000 polls bound the wait at 120 s, and the
    // loop ends at once when no job is working.
    for (int32_t poll = 0; poll < 12000 && view.Work().Working(); ++poll) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        view.Tick();
    }
}

}  // namespace

MenuCheck::Result MenuCheck::Run(ISelfTestWindow& window, const PixelBufferPtr& image) {
    // Restores the interface language when Run returns or throws, since the label reading and the
    // command passes switch it.
    KeptLanguage language;
    Result result;
    std::vector<std::string> untranslated, errors, neverRan;
    CanvasView& view = window.View();
    MenuBar& bar = window.Menus();

    OpenCopy(view, image, "check", std::nullopt);
    OpenCopy(view, image, "second", std::string("second"));
    // The second copy was opened last, so the view switches back to the first before the layer,
    // mask and text are added to it.
    view.SwitchTo(0);
    view.AddLayer();
    view.AddMask();
    view.PlaceText(Point{4, 4}, "Check");

    // Both variants of the canvas menu, with and without a selection, are checked; only MenuItem
    // entries name a command.
    for (const bool selection : {false, true}) {
        const MenuEntries entries = AppCommands::CanvasMenu(selection);
        for (const MenuEntry& entry : *entries)
            if (const MenuItem* item = std::get_if<MenuItem>(&entry); item && !bar.Find(item->Command))
                errors.push_back("canvas menu: no command " + std::to_string(item->Command));
    }

    for (const Language each : {Language::English, Language::Korean}) {
        // The labels are read again after each switch, so Items counts every label once per
        // language.
        Localizer::SetCurrent(each);
        std::vector<std::string> labels;
        // With no native menu handle no labels are read and that language adds nothing to Items.
        if (bar.Handle()) ReadLabels(window.NativeMenus(), bar.Handle(), labels);
        for (const std::string& label : labels) {
            ++result.Items;
            // Only the text before the first tab is judged; with no tab, find returns npos and
            // substr keeps the whole label.
            const std::string before = label.substr(0, label.find('\t'));
            if (!ReadsAs(before, each)) untranslated.push_back((each == Language::English ? "en: " : "ko: ") + before);
        }
    }

    // The window's commands in the table's order, run in ascending id.
    const CommandTable table = AppCommands::Create(view, window.Host());
    std::vector<int32_t> ids;
    for (const Command& command : table.Commands) ids.push_back(command.Id);
    std::sort(ids.begin(), ids.end());
    // The commands run in Korean so that the undo name read after them must be Korean.
    Localizer::SetCurrent(Language::Korean);
    std::set<int32_t> ran;
    // The second pass lets a command that could not run at first run on what later ids left; ran
    // is a set, so CommandsRun counts distinct ids.
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (const int32_t id : ids) {
            const Command* command = bar.Find(id);
            // Interactive commands are skipped and never reported; a table command missing from
            // the bar is skipped here but shows up in NeverRan.
            if (!command || command->Interactive) continue;
            try {
                // If no layer enables the command, everything is selected and the layers are tried
                // again.
                if (!Ready(*command, view)) {
                    view.SelectAll();
                    Ready(*command, view);
                }
                // A command still disabled or without a Run action is passed over without an
                // error.
                if (!command->CanRun() || !command->Run) continue;
                (*command->Run)();
                // The id counts as ran once its action returns, even if the wait or render after
                // it throws.
                ran.insert(id);
                WaitForJob(view);
                window.Render(true);
                // A command that leaves the view filtering, floating, mesh-warping or liquifying
                // gets key 13 and another wait and render before the next id.
                if (view.IsFiltering() || view.IsFloating() || view.MeshWarping() || view.Liquifying()) {
                    view.Key(13, false, false, false);
                    WaitForJob(view);
                    window.Render(true);
                }
            } catch (const std::exception& error) {
                // The English label is used so the error reads the same whatever the interface
                // language.
                errors.push_back(std::string(Localizer::Text(command->Label, Language::English)) + ": " + error.what());
            }
        }
    }

    window.SendCommand(702);  // Fit on Screen
    // Read after both passes and the fit command, while the interface is still Korean.
    result.KoreanUndo = view.UndoName();
    if (!ReadsAs(result.KoreanUndo, Language::Korean)) untranslated.push_back("ko: undo \"" + result.KoreanUndo + "\"");

    result.Jpeg = JpegRoundTrip(window);
    result.Clipboard = ClipboardRoundTrip(window.Host().Clipboard(), image);

    // Walks the table rather than the bar, so a non-interactive command that the bar lacks is
    // listed as never ran.
    for (const Command& command : table.Commands)
        if (!command.Interactive && !ran.contains(command.Id))
            neverRan.emplace_back(Localizer::Text(command.Label, Language::English));
    result.CommandsRun = int32_t(ran.size());
    result.Untranslated = EquatableList<std::string>(std::move(untranslated));
    result.NeverRan = EquatableList<std::string>(std::move(neverRan));
    result.Errors = EquatableList<std::string>(std::move(errors));
    return result;
}

}  // namespace ormolite::shell
