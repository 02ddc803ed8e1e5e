/*
 * Drives a real chrome window through a fixed walk and turns what it sees into a Result. Run first
 * opens two copies of the image and gives them a mask, a group and an adjustment layer. It then
 * walks every state in English and then in Korean, closes the documents, and checks the empty
 * window in both languages. After each state, CheckState renders a frame and Check reads every
 * drawn text and tooltip into one sorted set of failure lines, which both languages share; glyph
 * verdicts are cached by format and text across all frames. SetUp must run first, since
 * MaskEditing throws when no layer has a mask.
 */
#include "shell/diagnostics/UiCheck.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/base/Ascii.h"
#include "core/base/Errors.h"
#include "core/base/Utf16.h"
#include "core/model/Localizer.h"
#include "core/model/TextKey.h"
#include "core/project/AtomicFile.h"
#include "core/project/DocumentFiles.h"
#include "core/project/Png.h"
#include "core/workspace/SessionFiles.h"
#include "shell/canvas/CanvasView.h"
#include "shell/canvas/FilterCommand.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/MenuBar.h"
#include "shell/chrome/Sheet.h"
#include "shell/chrome/ToolRail.h"
#include "shell/chrome/Ui.h"
#include "shell/diagnostics/KeptLanguage.h"
#include "shell/diagnostics/TextLanguage.h"
#include "shell/diagnostics/SelfTest.h"
#include "shell/canvas/VirtualKeys.h"

namespace ormolite::shell {

// Passed is printed as a field too, so the record shows the verdict its members imply.
std::string UiCheck::Result::ToString() const {
    return RecordPrinter(TypeName)
        .Field("Strings", Strings)
        .Field("Untranslated", Untranslated)
        .Field("Screenshots", Screenshots)
        .Field("Unchecked", Unchecked)
        .Field("Passed", Passed())
        .Finish();
}

// Any language other than Korean maps to "en".
std::string_view UiCheck::Code(Language language) noexcept { return language == Language::Korean ? "ko" : "en"; }

bool UiCheck::ReadsAs(std::string_view text, Language language) {
    // Ampersands are dropped before judging, so "&File" is read as "File". Trimmed empty and
    // numeric texts, language names, and texts equal to a current translation from the shared
    // table read as either language.
    std::string bare;
    bare.reserve(text.size());
    for (const char c : text)
        if (c != '&') bare += c;
    const std::string_view t = TrimAscii(bare);
    if (t.empty() || Ui::IsNumeric(t)) return true;
    if (IsLanguageName(t)) return true;
    for (const TextKey key : TextTable::SameInBothLanguages())
        if (t == Localizer::Text(key)) return true;
    // A text that is a text key's own name fails in both languages. Anything else must be Korean
    // script exactly when the language is Korean, so "File" passes for English and fails for
    // Korean.
    if (IsTextKeyName(t)) return false;
    return ReadsAsKoreanScript(t) == (language == Language::Korean);
}

int32_t UiCheck::Check(const Ui& ui, Language language, std::set<std::string>& failures,
                       std::map<std::string, bool>* drawn) {
    int32_t checked = 0;
    std::map<std::string, bool> local;
    std::map<std::string, bool>& verdicts = drawn ? *drawn : local;
    const auto read = [&](const std::string& text, Ui::FormatKind kind) {
        ++checked;
        const std::string line = std::string(Code(language)) + ": " + text;
        if (!ReadsAs(text, language)) failures.insert(line);
        const TextFormat& format = ui.Format(kind);
        // The key pairs the format's description with the text, so the same text in two formats is
        // measured separately, but only once per format over every frame that shares the map.
        const std::string key = format.ToString() + "\n" + text;
        auto verdict = verdicts.find(key);
        if (verdict == verdicts.end())
            verdict = verdicts.emplace(key, ui.Measurer().MissingGlyphs(text, format).empty()).first;
        // A cached false verdict still adds the line each time, and the set keeps it once.
        if (!verdict->second) failures.insert(line + " drew empty boxes");
    };
    const std::vector<std::string>& texts = ui.Texts();
    const std::vector<Ui::FormatKind>& kinds = ui.TextKinds();
    // Texts beyond the end of the kinds list are judged in the Normal format; tooltips always use
    // Small. Every read counts, repeats included.
    for (size_t i = 0; i < texts.size(); ++i) read(texts[i], i < kinds.size() ? kinds[i] : Ui::FormatKind::Normal);
    for (const std::string& tooltip : ui.Tooltips()) read(tooltip, Ui::FormatKind::Small);
    return checked;
}

std::string UiCheck::Screenshot(ISelfTestWindow& window, const std::string& folder, const std::string& name) {
    PixelBufferRef frame = window.CaptureBackBuffer();
    // Without a frame, neither the folder nor the file is created.
    if (!frame) return name + " (no frame)";
    const std::filesystem::path at = DocumentFiles::PathOf(folder);
    std::filesystem::create_directories(at);
    const std::vector<uint8_t> bytes = Png::Encode(*frame.Get());
    frame.Reset();
    AtomicFile::Write(at / DocumentFiles::PathOf(name), bytes);
    return name;
}

namespace {


class Walk {
public:
    // folder_ is kept by reference, so the optional passed in must outlive the walk; Run's
    // parameter does.
    Walk(ISelfTestWindow& window, const std::optional<std::string>& folder, const std::string& missingEffects)
        : window_(window), view_(window.View()), menus_(window.Menus()), folder_(folder), missing_(missingEffects) {
        chrome_ = window.TheChrome();
        if (!chrome_) throw InvalidOperationError("The UI check needs a window with the chrome.");
    }

    void SetUp(const PixelBufferPtr& image) {
        if (!image || image->Width() < 1 || image->Height() < 1) throw ArgumentError("The test image is empty.");
        // A copy is opened twice so the view has two tabs; the setup then works on the first tab,
        // in English.
        OpenCopy(image, "photo");
        OpenCopy(image, "second");
        view_.SwitchTo(0);
        Localizer::SetCurrent(Language::English);
        // A mask, a folder and an adjustment layer, so the layers panel shows each kind of row.
        view_.ChooseTopImageLayer();
        menus_.Run(540);  // Add Layer Mask
        menus_.Run(520);  // New Layer
        menus_.Run(524);  // Group Layers
        view_.ChooseTopImageLayer();
        // Enter confirms the started Levels filter; AdjustmentLayer later edits the first layer
        // that has an adjustment.
        view_.StartFilter(FilterCommand::Levels, true);
        view_.Key(VirtualKey::Enter, false, false, false);
        view_.ChooseTopImageLayer();
    }

    void InLanguage(ormolite::Language language) {
        // language_ sets the "en" or "ko" prefix of every problem line, unchecked state and
        // screenshot taken during these groups.
        language_ = language;
        Localizer::SetCurrent(language);
        Tools();
        BlurModes();
        MaskEditing();
        FilterSheets();
        DocumentSheets();
        ColourPicker();
        PsdNotice();
        AdjustmentLayer();
    }

    void EmptyWindow() {
        // The loop is bounded by the tab count plus one, so a Close that leaves a document open
        // cannot repeat forever.
        for (size_t left = view_.Tabs().size() + 1; view_.Document() && left > 0; --left) view_.Close();
        for (const ormolite::Language language : {ormolite::Language::English, ormolite::Language::Korean}) {
            language_ = language;
            Localizer::SetCurrent(language);
            CheckState("empty window");
            Shot("-empty");
            Present();
        }
    }

    UiCheck::Result Finish() {
        UiCheck::Result result;
        result.Strings = strings_;
        // The set is already sorted and holds each line once, which gives Untranslated its order.
        result.Untranslated = EquatableList<std::string>(failures_.begin(), failures_.end());
        result.Screenshots = EquatableList<std::string>(std::move(shots_));
        if (!unchecked_.empty()) {
            // The states are joined and then followed by the reason, for example "en tool Brush,
            // ko tool Brush: " followed by missing_.
            for (const std::string& state : unchecked_) result.Unchecked += (result.Unchecked.empty() ? "" : ", ") + state;
            result.Unchecked += ": " + missing_;
        }
        return result;
    }

private:
    void OpenCopy(const PixelBufferPtr& image, const std::string& name) {
        PixelBufferRef copy = PixelRegion::Copy(image, PixelRect{0, 0, image->Width(), image->Height()});
        CanvasDocumentPtr document = SessionFiles::FromImage(copy.Get(), name);
        static_cast<void>(copy.Detach());  // the document holds the reference now
        view_.Open(std::move(document), std::nullopt, name, false);
    }

    std::string Code() const { return std::string(UiCheck::Code(language_)); }
    // Problem lines share the failures set with untranslated texts, so either kind makes the check
    // fail.
    void Problem(const std::string& line) { failures_.insert(Code() + ": " + line); }

    // Draws the state's frame and reads it; a frame the device cannot draw (with the probe's reason) is
    // named and left unchecked.
    void CheckState(const std::string& state) {
        // drawn_ is cleared first so that after a failed render Shot records "(no frame)". When no
        // reason for missing effects was given, the exception leaves the walk.
        drawn_ = false;
        try {
            window_.Render(false);
        } catch (const std::exception&) {
            if (missing_.empty()) throw;
            unchecked_.push_back(Code() + " " + state);
            return;
        }
        drawn_ = true;
        // strings_ adds this frame's count, so a text drawn in several states is counted each
        // time.
        strings_ += UiCheck::Check(chrome_->Toolkit(), language_, failures_, &drawnTexts_);
    }
    // A state that must show a sheet: checked when one is open, a problem line when none is.
    bool CheckSheet(const std::string& name) {
        // Without an open sheet nothing is rendered, and drawn_ keeps the previous state's value,
        // which the following Shot reads.
        if (!chrome_->HasSheet()) {
            Problem("no sheet opened for " + name);
            return false;
        }
        CheckState(name);
        return true;
    }
    // `suffix` follows "ui-" and the language code: "" for the Brush tool, "-mask", "-levels", ...
    void Shot(const std::string& suffix) {
        // Without a folder no name is recorded either. With Korean and "-mask", the file is
        // "ui-ko-mask.png".
        if (!folder_) return;
        const std::string name = "ui-" + Code() + suffix + ".png";
        shots_.push_back(drawn_ ? UiCheck::Screenshot(window_, *folder_, name) : name + " (no frame)");
    }
    void Present() {
        try {
            window_.Present();
        } catch (const std::exception&) {
            // The state was read, or named as unchecked, when its frame was drawn.
            if (missing_.empty()) throw;
        }
    }

    void Tools() {
        // Walks the enumerators numerically from 0 through Zoom, treating every value in between
        // as a tool. Only Brush gets a screenshot, "ui-en.png" or "ui-ko.png".
        for (int32_t t = 0; t <= static_cast<int32_t>(CanvasTool::Zoom); ++t) {
            const auto tool = static_cast<CanvasTool>(t);
            view_.SetTool(tool);
            CheckState("tool " + std::string(EnumName(tool)));
            if (tool == CanvasTool::Brush) Shot("");
            Present();
        }
    }

    void BlurModes() {
        view_.SetTool(CanvasTool::Blur);
        for (const BlurToolMode mode : {BlurToolMode::Blur, BlurToolMode::Smudge, BlurToolMode::Liquify}) {
            view_.ChangeSettings([mode](ToolSettings& s) { s.BlurMode = mode; });
            CheckState("blur mode " + std::string(EnumName(mode)));
            Present();
        }
        // Blur is set again after the loop, so later groups start from the Blur mode.
        view_.ChangeSettings([](ToolSettings& s) { s.BlurMode = BlurToolMode::Blur; });
    }

    void MaskEditing() {
        std::optional<Guid> masked;
        if (const CanvasDocumentPtr& document = view_.Document()) {
            // The first layer with a mask is used; SetUp's Add Layer Mask is what provides one.
            for (const ImageLayerPtr& layer : document->Layers)
                if (layer->Mask) {
                    masked = layer->Id;
                    break;
                }
        }
        if (!masked) throw InvalidOperationError("The UI check's document has no layer with a mask.");
        view_.ClickMask(*masked);
        if (!view_.EditingMask()) Problem("the mask did not become the target");
        for (const CanvasTool tool : {CanvasTool::Brush, CanvasTool::CloneStamp, CanvasTool::Gradient}) {
            view_.SetTool(tool);
            CheckState("mask " + std::string(EnumName(tool)));
            if (tool == CanvasTool::Brush) Shot("-mask");
            Present();
        }
        // Toggling the link twice leaves it as it was, with one Move state checked in between.
        view_.ToggleMaskLink(*masked);
        view_.SetTool(CanvasTool::Move);
        CheckState("unlinked mask");
        Present();
        view_.ToggleMaskLink(*masked);
        const Guid order[] = {*masked};
        view_.ClickLayer(*masked, false, false, order);
        view_.ChooseTopImageLayer();
    }

    void FilterSheets() {
        // Walks the filter commands numerically from 0 through PolarCoordinates. Each starts from
        // the top image layer and is closed with Escape.
        for (int32_t f = 0; f <= static_cast<int32_t>(FilterCommand::PolarCoordinates); ++f) {
            const auto command = static_cast<FilterCommand>(f);
            const std::string name(EnumName(command));
            view_.ChooseTopImageLayer();
            view_.StartFilter(command, false);
            if (command == FilterCommand::HueSaturation) {
                // A colour range's controls, which Master alone does not show.
                view_.SetFilterAdjustment(
                    view_.FilterAdjustment().WithHsvSettings(HueSaturationSettings{}.WithRange(ColorRange::Reds)));
            }
            if (command == FilterCommand::RemoveBackground) {
                view_.ChangeSettings([](ToolSettings& s) {
                    s.Filters = s.Filters.WithBackground(s.Filters.Background.WithQuality(BackgroundQuality::Advanced)
                                                             .WithRefine(12)
                                                             .WithContrast(25)
                                                             .WithShiftEdge(0));
                });
                view_.ShowFilter();
                // The model runs on the worker pool; two minutes at most.
                for (int32_t i = 0; i < 2400 && view_.BackgroundWorking(); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    view_.Tick();
                }
            }
            chrome_->SyncFilterSheet();
            CheckSheet(name);
            // Korean gets a screenshot of every filter sheet, English only of Levels; a name such
            // as "Levels" gives the suffix "-levels".
            if (language_ == ormolite::Language::Korean || command == FilterCommand::Levels) {
                std::string lower = name;
                for (char& c : lower) c = AsciiLower(c);
                Shot("-" + lower);
            }
            view_.Key(VirtualKey::Escape, false, false, false);
            Present();
        }
    }

    void DocumentSheets() {
        // Each pair names the state, used in its problem lines and its screenshot, and gives the
        // menu id that opens its sheet.
        const std::pair<const char*, int32_t> sheets[] = {{"new", 108}, {"canvassize", 312}, {"imagesize", 313}, {"jpeg", 106}};
        for (const auto& [name, id] : sheets) {
            view_.ChooseTopImageLayer();
            if (!menus_.Run(id)) Problem(std::string(name) + " did not run");
            CheckSheet(name);
            Shot(std::string("-") + name);  // taken whether or not the sheet opened
            chrome_->SheetKey(VirtualKey::Escape, false, false, false);
            Present();
        }
    }

    void ColourPicker() {
        // With the sampler the program gives it, so its note that a click on the canvas samples is read too.
        PickColour(*chrome_, TextKey::TooltipForeground, Rgba{200, 80, 40, 255}, [](Rgba) {}, nullptr,
                   CanvasSampler(view_));
        // The note is looked for only when the sheet was open and its frame was drawn and read.
        if (CheckSheet("colour picker") && drawn_) {
            const std::vector<std::string>& texts = chrome_->Toolkit().Texts();
            const std::string note(Localizer::Text(TextKey::NoteColourPickerSample));
            if (std::find(texts.begin(), texts.end(), note) == texts.end()) Problem("colour picker shows no sampling note");
        }
        Shot("-colour");
        chrome_->SheetKey(VirtualKey::Escape, false, false, false);
        Present();
    }

    void PsdNotice() {
        chrome_->Open(std::make_shared<NoticeSheet>(Localizer::Format(TextKey::PsdNotesOpened, "sample.psd"),
                                                    "\u2022 " + Localizer::Format(TextKey::PsdNoteTypeSimplified, 1)));
        // Enter must close the notice; a sheet still open afterwards gives a problem line.
        CheckSheet("PSD notice");
        chrome_->SheetKey(VirtualKey::Enter, false, false, false);
        if (chrome_->HasSheet()) Problem("PSD notice did not close");
        Present();
    }

    void AdjustmentLayer() {
        const CanvasDocumentPtr& document = view_.Document();
        // Only the first adjustment layer is edited; with none, nothing is checked and no problem
        // is reported.
        if (!document) return;
        for (const ImageLayerPtr& layer : document->Layers) {
            if (!layer->Adjustment) continue;
            view_.EditAdjustmentLayer(layer->Id);
            CheckSheet("adjustment layer");
            view_.Key(VirtualKey::Escape, false, false, false);
            Present();
            return;
        }
    }

    ISelfTestWindow& window_;
    CanvasView& view_;
    MenuBar& menus_;
    Chrome* chrome_ = nullptr;
    const std::optional<std::string>& folder_;
    const std::string missing_;
    // Whether the current state's frame rendered; Shot and ColourPicker read it.
    bool drawn_ = false;
    std::vector<std::string> unchecked_;
    ormolite::Language language_ = ormolite::Language::English;
    int32_t strings_ = 0;
    std::set<std::string> failures_;
    // Glyph verdicts by format and text, kept across states and both languages.
    std::map<std::string, bool> drawnTexts_;
    std::vector<std::string> shots_;
};

}  // namespace

UiCheck::Result UiCheck::Run(ISelfTestWindow& window, const PixelBufferPtr& image, const std::optional<std::string>& folder,
                             const std::string& missingEffects) {
    // Held for the whole run, so the interface language is put back when its scope ends, on return
    // or throw.
    const KeptLanguage language;
    Walk walk(window, folder, missingEffects);
    walk.SetUp(image);
    // Both languages run before EmptyWindow, which closes every document.
    for (const Language each : {Language::English, Language::Korean}) walk.InLanguage(each);
    walk.EmptyWindow();
    return walk.Finish();
}

UiCheck::Result UiCheck::Run(ISelfTestDevice& device, SurfaceFormat format, const PixelBufferPtr& image,
                             const std::optional<std::string>& folder) {
    // The window is made at the check's fixed 1280 by 800 and is released when Run returns or
    // throws. missingEffects stays empty, so any failing frame throws.
    const std::unique_ptr<ISelfTestWindow> window = device.OpenWindow(format, Width, Height, true);
    if (!window) throw InvalidOperationError(SelfTest::NotRun);
    return Run(*window, image, folder);
}

}  // namespace ormolite::shell
