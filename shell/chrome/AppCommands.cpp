/*
 * Builds the application's command table and menu trees. Each menu function registers its commands
 * by numeric id on one Builder. A command carries a label key, an action, an enabled test,
 * optional shortcuts and an optional dynamic label or check test. The Builder keeps commands in a
 * map and throws on a repeated id. InTableOrder then lays them out in the fixed TableOrder and
 * throws when an id is missing or left unlisted. The menu trees refer to commands only by id, and
 * the adjustment and filter ids are a base (300, 510, 600) plus the FilterCommand value. The
 * actions and tests capture the view and host by reference, so both must outlive the table.
 */
#include "shell/chrome/AppCommands.h"

#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "core/base/Errors.h"
#include "core/model/Localizer.h"
#include "shell/bridge/McpHost.h"
#include "shell/canvas/CanvasView.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/ChromeTexts.h"
#include "shell/chrome/SizeSheets.h"
#include "shell/canvas/VirtualKeys.h"

namespace ormolite::shell {

namespace {

using ShortcutList = std::shared_ptr<const std::vector<Shortcut>>;


// Shortcut fields are the key and then the Ctrl, Shift and Alt flags, as these helpers set them.
// For example, CtrlShift('S') is {'S', true, true, false}.
constexpr Shortcut Plain(int32_t key) { return {key, false, false, false}; }
constexpr Shortcut Ctrl(int32_t key) { return {key, true, false, false}; }
constexpr Shortcut CtrlShift(int32_t key) { return {key, true, true, false}; }
constexpr Shortcut CtrlAlt(int32_t key) { return {key, true, false, true}; }
constexpr Shortcut Shift(int32_t key) { return {key, false, true, false}; }
constexpr Shortcut Alt(int32_t key) { return {key, false, false, true}; }

// Wraps the keys in one immutable shared list. Commands without shortcuts pass nullptr instead.
ShortcutList Keys(std::initializer_list<Shortcut> keys) { return std::make_shared<const std::vector<Shortcut>>(keys); }

// Reads the current language's text at call time, so labels built with it follow a language
// change.
std::string TextOf(TextKey key) { return std::string(Localizer::Text(key)); }

// The order of the command list, as the table has always given it out.
constexpr int32_t TableOrder[] = {
    108, 100, 312, 313, 101, 102, 103, 104, 105, 109, 106, 107, 200, 201, 210, 211, 400, 401, 500, 531,
    220, 221, 222, 223, 230, 231, 232, 233, 402, 403, 406, 404, 405, 306, 540, 546, 542, 543, 541, 520,
    544, 521, 522, 523, 524, 525, 526, 527, 528, 529, 530, 310, 311, 706, 707, 545, 547, 548, 700, 701,
    702, 703, 704, 705, 900, 901, 903, 902, 300, 510, 301, 511, 302, 512, 303, 513, 304, 514, 305, 515,
    250, 251, 252, 253, 254, 255, 256, 257, 258, 650, 606, 607, 608, 609, 611, 612, 613, 614, 615, 610};
// Pins the command count at 100. InTableOrder separately checks that the built commands match
// these ids one for one.
static_assert(std::size(TableOrder) == 100);

// The "Ormolite" function of the assistant guide: one request line to the window's pipe, one answer back.
constexpr std::string_view GuidePowerShell =
    "function Ormolite([string]$json) { $p = [IO.Pipes.NamedPipeClientStream]::new('.', 'ormolite-korean-win', "
    "'InOut'); try { $p.Connect(5000); $e = [Text.UTF8Encoding]::new($false); $w = [IO.StreamWriter]::new($p, $e); "
    "$r = [IO.StreamReader]::new($p, $e); $w.WriteLine($json); $w.Flush(); $r.ReadLine() } finally { "
    "$p.Dispose() } }";

// Forwards to the window's clipboard and remembers whether it refused the image, so that Cut can tell
// "the clipboard is held by another program" apart from "there was nothing to cut".
class WatchedClipboard final : public ICanvasClipboard {
public:
    // Keeps a reference to the window's clipboard, so the wrapper must not outlive it. Cut makes
    // one on the stack per run.
    explicit WatchedClipboard(ICanvasClipboard& inner) : inner_(inner) {}
    // Each Put overwrites Refused, so it reflects only the latest attempt.
    bool Put(const PixelBufferPtr& pixels, const LayerTransform& placement) override {
        const bool put = inner_.Put(pixels, placement);
        Refused = !put;
        return put;
    }
    // Reading and text writes pass straight through and leave Refused unchanged.
    std::optional<ClipboardImage> Take() override { return inner_.Take(); }
    bool PutText(const std::string& text) override { return inner_.PutText(text); }

    // Stays false when the cut never tried to Put, which is how an empty cut is told apart from a
    // busy clipboard.
    bool Refused = false;

private:
    ICanvasClipboard& inner_;
};

// Pushes a sheet when the chrome exists; nothing before the window has made it.
void OpenSheet(ICommandHost& host, const std::function<std::shared_ptr<Sheet>(Chrome&)>& make) {
    // SheetHost is null before the window has built its chrome; the command then does nothing.
    Chrome* chrome = host.SheetHost();
    if (chrome == nullptr) return;
    // A factory may return null, in which case no sheet is pushed.
    if (std::shared_ptr<Sheet> sheet = make(*chrome)) chrome->Open(std::move(sheet));
}

// Collects the commands by id and hands out enabled tests that several commands share.
class Builder {
public:
    Builder(CanvasView& view, ICommandHost& host) : view_(view), host_(host) {}

    // try_emplace builds the Command only when the id is free. The returned reference lets callers
    // set DynamicLabel or Checked afterwards. It stays valid while more commands are added, since
    // std::map never moves its nodes.
    Command& Add(int32_t id, TextKey label, std::function<void()> run, Command::Test enabled,
                 ShortcutList shortcuts = nullptr, bool interactive = false) {
        auto [at, added] = commands_.try_emplace(
            id, id, label, MakeCommandFunction<void()>(std::move(run)), std::move(enabled), std::move(shortcuts),
            interactive);
        // A repeated id is a construction error, not a silent replacement.
        if (!added) throw InvalidOperationError("command " + std::to_string(id) + " is made twice");
        return at->second;
    }

    // Test and Label wrap plain functions in the command function types that Command fields hold.
    static Command::Test Test(std::function<bool()> f) { return MakeCommandFunction<bool()>(std::move(f)); }
    static Command::Labeller Label(std::function<std::optional<std::string>()> f) {
        return MakeCommandFunction<std::optional<std::string>()>(std::move(f));
    }
    // The key's text followed by "…", in the language current when the menu shows it.
    static Command::Labeller Ellipsis(TextKey key) {
        // The appended character is a single Unicode ellipsis, not three dots.
        return Label([key] { return TextOf(key) + "\u2026"; });
    }
    // `when` picks between two label keys each time the menu shows the item.
    static Command::Labeller Either(std::function<bool()> when, TextKey yes, TextKey no) {
        // `when` is called on every label request, so the label follows state such as mask editing
        // or a selection.
        return Label([when = std::move(when), yes, no] { return TextOf(when() ? yes : no); });
    }

    // Shared tests, each made on first use and reused by every command that asks for it.
    const Command::Test& Idle() { return Shared(idle_, [&v = view_] { return !v.IsFiltering(); }); }
    // Each shared test lambda holds only a reference to the view, so the tests read its live state
    // whenever a menu asks.
    const Command::Test& Editable() { return Shared(editable_, [&v = view_] { return v.CanEdit(); }); }
    const Command::Test& CanFilter() { return Shared(canFilter_, [&v = view_] { return v.CanFilter(); }); }
    const Command::Test& CanAddAdjustmentLayer() {
        return Shared(canAddAdjustment_, [&v = view_] { return v.CanAddAdjustmentLayer(); });
    }
    const Command::Test& CanChangeShape() { return Shared(canChangeShape_, [&v = view_] { return v.CanChangeShape(); }); }
    const Command::Test& CanRotateChosen() {
        return Shared(canRotate_, [&v = view_] { return v.CanRotateChosen(); });
    }
    const Command::Test& CanDuplicateLayer() {
        return Shared(canDuplicate_, [&v = view_] { return v.CanDuplicateLayer(); });
    }
    const Command::Test& CanAddMask() { return Shared(canAddMask_, [&v = view_] { return v.CanAddMask(); }); }
    // Gates the commands that need an existing mask (delete, disable, link, select mask) by asking
    // the view whether the mask link can be toggled.
    const Command::Test& HasMask() { return Shared(hasMask_, [&v = view_] { return v.CanToggleMaskLink(); }); }
    const Command::Test& EditableWithSelection() {
        // Both conditions are needed: an editable document and a selection present.
        return Shared(editableSelection_, [&v = view_] { return v.CanEdit() && v.Selection() != nullptr; });
    }
    const Command::Test& DocumentOpen() { return Shared(documentOpen_, [&v = view_] { return v.Document() != nullptr; }); }
    const Command::Test& PixelsOrMask() {
        return Shared(pixelsOrMask_, [&v = view_] { return v.CanEditPixels() || v.CanEditMask(); });
    }
    const Command::Test& CanCutPixels() { return Shared(canCut_, [&v = view_] { return v.CanCutPixels(); }); }
    // Transform Layer, Scale and Rotate: the selection's pixels, else the active layer unless it is a folder.
    const Command::Test& TransformTest() {
        // A transformable selection alone is enough. Otherwise the document must be editable and
        // the active layer must exist and not be a folder.
        return Shared(transform_, [&v = view_] {
            if (v.CanTransformSelection()) return true;
            const ImageLayerPtr active = v.ActiveLayer();
            return v.CanEdit() && active != nullptr && !active->IsGroup;
        });
    }
    const Command::Test& TabsToCycle() {
        // With one tab this is false. With several, cycling is allowed when no document is shown
        // or the shown one is editable.
        return Shared(tabs_, [&v = view_] { return v.Tabs().size() > 1 && (v.Document() == nullptr || v.CanEdit()); });
    }

    CanvasView& View() { return view_; }
    ICommandHost& Host() { return host_; }

    // Walks TableOrder so the list order is independent of the order the menu functions added
    // commands.
    std::vector<Command> InTableOrder() {
        std::vector<Command> ordered;
        ordered.reserve(commands_.size());
        for (int32_t id : TableOrder) {
            auto found = commands_.find(id);
            // An id in TableOrder that no menu function added stops creation here.
            if (found == commands_.end()) throw InvalidOperationError("command " + std::to_string(id) + " is missing");
            ordered.push_back(found->second);
        }
        // After every listed id was found, a larger map means some command was added that
        // TableOrder does not list.
        if (ordered.size() != commands_.size()) throw InvalidOperationError("the command table has unlisted commands");
        return ordered;
    }

private:
    // Only the first call's `f` is used. Later calls return the same slot, and their `f` is
    // dropped.
    static const Command::Test& Shared(Command::Test& slot, std::function<bool()> f) {
        if (!slot) slot = Test(std::move(f));
        return slot;
    }

    CanvasView& view_;
    ICommandHost& host_;
    std::map<int32_t, Command> commands_;
    // Each slot stays empty until its accessor is first called.
    Command::Test idle_, editable_, canFilter_, canAddAdjustment_, canChangeShape_, canRotate_, canDuplicate_,
        canAddMask_, hasMask_, editableSelection_, documentOpen_, pixelsOrMask_, canCut_, transform_, tabs_;
};

// ---- Menu trees ----

MenuEntries List(std::vector<MenuEntry> entries) { return std::make_shared<const std::vector<MenuEntry>>(std::move(entries)); }
// A menu entry names its command only by id. The table supplies label, action and enabled state.
MenuEntry Item(int32_t id) { return MenuItem{id}; }
// A single shared separator value, copied into every menu that uses one.
const MenuEntry Separator = MenuSeparator{};
MenuEntry Submenu(TextKey title, std::vector<MenuEntry> entries) { return MenuSubmenu{title, List(std::move(entries))}; }

// Ids are the base plus the FilterCommand value. For example, base 300 and Curves (1) give 301,
// and base 510 gives 511.
template <size_t N>
std::vector<MenuEntry> Items(const std::array<FilterCommand, N>& list, int32_t base) {
    std::vector<MenuEntry> items;
    for (FilterCommand f : list) items.push_back(Item(base + static_cast<int32_t>(f)));
    return items;
}

// Takes `first` by value and appends `second` to the copy, leaving the caller's vectors untouched.
std::vector<MenuEntry> Joined(std::vector<MenuEntry> first, const std::vector<MenuEntry>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

MenuSubmenu Menu(TextKey title, std::vector<MenuEntry> entries) { return MenuSubmenu{title, List(std::move(entries))}; }

// The order of items within these menus is independent of TableOrder. Each id used here must be
// one the menu functions added.
std::vector<MenuSubmenu> MenuBarTree() {
    using C = AppCommands;
    std::vector<MenuSubmenu> menus;
    menus.push_back(Menu(TextKey::MenuFile, {Item(108), Item(100), Item(105), Separator, Item(107), Item(101), Item(102),
                                             Separator, Item(103), Item(106), Item(109), Separator, Item(104)}));
    menus.push_back(Menu(
        TextKey::MenuEdit,
        {Item(200), Item(201), Separator, Item(220), Item(221), Item(222), Item(223), Separator, Item(230), Item(231),
         Item(232), Item(233), Separator, MenuSubmenu{TextKey::MenuTransform, C::TransformEntries()}, Separator,
         Submenu(TextKey::MenuPreferences, {Submenu(TextKey::MenuLanguage, {Item(210), Item(211)})})}));
    // TableOrder lists 300 to 305 for the adjustments, so Invert's 306 sits just past them.
    menus.push_back(Menu(TextKey::MenuImage,
                         {Submenu(TextKey::MenuAdjustments, Joined(Items(C::Adjustments, 300), {Separator, Item(306)})),
                          Separator, Item(313), Item(312), Separator, Item(310), Item(311)}));
    // The six New Adjustment Layer items use base 510, paired with the Image menu's 300 ids for
    // the same commands.
    menus.push_back(Menu(
        TextKey::MenuLayer,
        {Item(520), Item(500), Item(531), Item(521), Separator, Item(544), Separator,
         Submenu(TextKey::MenuLayerMask, {Item(540), Item(546), Item(542), Item(541), Item(543)}),
         Submenu(TextKey::MenuNewAdjustmentLayer, Items(C::Adjustments, 510)), Item(545), Separator, Item(547),
         Item(548), Separator, Item(527), Separator, Item(524), Item(525), Separator, Item(526), Separator, Item(522),
         Item(523), Separator, Item(528), Separator, Item(529), Item(530)}));
    menus.push_back(Menu(TextKey::MenuSelect, {Item(400), Item(401), Item(402), Separator, Item(403), Item(406), Separator,
                                               Item(404), Item(405)}));
    // Liquify leads, then the plain filters and the Distort submenu, both at base 600. Remove
    // Background comes last as 610, which is 600 plus its value 10, though FilterMenu adds it on
    // its own.
    std::vector<MenuEntry> filter = Joined({Item(650), Separator}, Items(C::Filters, 600));
    filter.push_back(Submenu(TextKey::MenuDistort, Items(C::DistortFilters, 600)));
    filter.push_back(Separator);
    filter.push_back(Item(610));
    menus.push_back(Menu(TextKey::MenuFilter, std::move(filter)));
    menus.push_back(Menu(TextKey::MenuView, {Item(700), Item(701), Separator, Item(702), Item(703), Separator, Item(706),
                                             Item(707), Separator, Item(704), Item(705)}));
    menus.push_back(Menu(TextKey::MenuHelp, {Item(902), Item(903), Separator, Item(901), Separator, Item(900)}));
    return menus;
}

// ---- The commands, menu by menu ----

void FileMenu(Builder& b) {
    // These are references taken once. Every lambda below captures them by reference, relying on
    // the host outliving the table.
    IDocumentFlows& files = b.Host().Files();
    CanvasView& view = b.View();
    // Every File command is marked interactive.
    constexpr bool interactive = true;
    b.Add(108, TextKey::CommandNew, [&files] { files.NewCanvas(); }, b.Idle(), Keys({Ctrl('N')}), interactive);
    b.Add(100, TextKey::CommandOpen, [&files] { files.Open(); }, b.Idle(), Keys({Ctrl('O')}), interactive);
    b.Add(105, TextKey::CommandImportImages, [&files] { files.ImportImages(); }, b.Editable(), nullptr, interactive);
    // Close needs a shown document as well as no running filter, so it is stricter than the shared
    // Idle test.
    b.Add(107, TextKey::CommandClose, [&files] { files.Close(); },
          Builder::Test([&view] { return view.Document() != nullptr && !view.IsFiltering(); }), Keys({Ctrl('W')}),
          interactive);
    b.Add(101, TextKey::CommandSave, [&files] { files.Save(); }, b.Editable(), Keys({Ctrl('S')}), interactive);
    b.Add(102, TextKey::CommandSaveAs, [&files] { files.SaveAs(); }, b.Editable(), Keys({CtrlShift('S')}), interactive);
    b.Add(103, TextKey::CommandExportPng, [&files] { files.ExportPng(); }, b.Editable(), Keys({CtrlShift('E')}),
          interactive);
    // Ctrl+Shift+Alt+S. No helper builds all three modifiers, so the Shortcut is written out.
    b.Add(106, TextKey::CommandExportJpeg, [&files] { files.ExportJpeg(); }, b.Editable(), Keys({{'S', true, true, true}}),
          interactive);
    b.Add(109, TextKey::CommandExportPsd, [&files] { files.ExportPsd(); }, b.Editable(), nullptr, interactive);
    ICommandHost& host = b.Host();
    // Exit has no enabled test (nullptr). Quit runs only when ConfirmDiscardAll returns true.
    b.Add(104, TextKey::CommandExit,
          [&files, &host] {
              if (files.ConfirmDiscardAll()) host.Quit();
          },
          nullptr, Keys({Ctrl('Q')}), interactive);
}

// Undo and Redo labels name the pending step. The language items show a check beside the current
// language.
void EditMenu(Builder& b) {
    CanvasView& view = b.View();
    ICommandHost& host = b.Host();

    // DynamicLabel is set on the returned reference. When nothing can be undone, the label falls
    // back to the bare Undo text.
    b.Add(200, TextKey::CommandUndo, [&view] { view.Undo(); }, Builder::Test([&view] { return view.CanUndo(); }),
          Keys({Ctrl('Z')}))
        .DynamicLabel = Builder::Label([&view] {
        return view.CanUndo() ? Localizer::Format(TextKey::CommandUndoNamed, view.UndoName()) : TextOf(TextKey::CommandUndo);
    });
    // Redo answers to both Ctrl+Shift+Z and Ctrl+Y. Its step name comes from the view's history.
    b.Add(201, TextKey::CommandRedo, [&view] { view.Redo(); }, Builder::Test([&view] { return view.CanRedo(); }),
          Keys({CtrlShift('Z'), Ctrl('Y')}))
        .DynamicLabel = Builder::Label([&view] {
        return view.CanRedo() ? Localizer::Format(TextKey::CommandRedoNamed, view.History().RedoName())
                              : TextOf(TextKey::CommandRedo);
    });
    // Both language items have no enabled test. Checked is re-evaluated against the current
    // language each time.
    b.Add(210, TextKey::LanguageEnglish, [] { Localizer::SetCurrent(Language::English); }, nullptr, nullptr, true)
        .Checked = Builder::Test([] { return Localizer::Current() == Language::English; });
    b.Add(211, TextKey::LanguageKorean, [] { Localizer::SetCurrent(Language::Korean); }, nullptr, nullptr, true)
        .Checked = Builder::Test([] { return Localizer::Current() == Language::Korean; });

    // Cut clears the pixels only once the clipboard holds them: when another program has the clipboard,
    // the person is told and the picture stays where it was.
    b.Add(220, TextKey::CommandCut,
          [&view, &host] {
              // The wrapper lives only for this run. An error is shown only when the cut failed
              // and the clipboard refused the image; a failure with no Put attempt stays silent.
              WatchedClipboard clipboard(host.Clipboard());
              if (!view.CutToClipboard(clipboard) && clipboard.Refused)
                  host.Messages().Inform(TextOf(TextKey::AppTitle),
                                         std::string(ChromeTextOf(ChromeText::ClipboardNotOpened)),
                                         MessageIcon::Error);
          },
          b.CanCutPixels(), Keys({Ctrl('X')}));
    // The second argument picks a merged copy: false here for the active content, true for Copy
    // Merged below.
    b.Add(221, TextKey::CommandCopy, [&view, &host] { view.CopyToClipboard(host.Clipboard(), false); },
          Builder::Test([&view] { return view.CanCopyPixels(); }), Keys({Ctrl('C')}));
    b.Add(222, TextKey::CommandCopyMerged, [&view, &host] { view.CopyToClipboard(host.Clipboard(), true); },
          b.Editable(), Keys({CtrlShift('C')}));
    b.Add(223, TextKey::CommandPaste, [&view, &host] { view.PasteFromClipboard(host.Clipboard()); }, b.Editable(),
          Keys({Ctrl('V')}));
    // true fills with the foreground colour and false with the background colour. Both take Alt or
    // Ctrl together with either Backspace or Delete.
    b.Add(230, TextKey::CommandFillForeground, [&view] { view.Fill(true); }, b.PixelsOrMask(),
          Keys({Alt(VirtualKey::Backspace), Alt(VirtualKey::Delete)}));
    b.Add(231, TextKey::CommandFillBackground, [&view] { view.Fill(false); }, b.PixelsOrMask(),
          Keys({Ctrl(VirtualKey::Backspace), Ctrl(VirtualKey::Delete)}));
    // Delete Layer (521) is bound to the same plain Delete and Backspace keys.
    b.Add(232, TextKey::CommandClear, [&view] { view.Clear(); }, b.CanCutPixels(), Keys({Plain(VirtualKey::Delete), Plain(VirtualKey::Backspace)}));
    b.Add(233, TextKey::CommandContentAwareFill, [&view] { view.ContentAwareFill(); },
          Builder::Test([&view] { return view.CanEditExistingPixels() && view.Selection() != nullptr; }),
          Keys({Shift(VirtualKey::Backspace)}));

    // Scale and Rotate both start the same free transform. They differ only in label.
    b.Add(250, TextKey::CommandTransformScale, [&view] { view.StartFreeTransform(); }, b.TransformTest());
    b.Add(251, TextKey::CommandTransformRotate, [&view] { view.StartFreeTransform(); }, b.TransformTest());
    // Each mode gets its own command. The handle mode is copied into the lambdas, since the loop
    // variable does not outlive the loop.
    const std::pair<int32_t, std::pair<TextKey, TransformHandleMode>> modes[] = {
        {252, {TextKey::CommandTransformSkew, TransformHandleMode::Skew}},
        {253, {TextKey::CommandTransformDistort, TransformHandleMode::Distort}},
        {254, {TextKey::CommandTransformPerspective, TransformHandleMode::Perspective}},
        {255, {TextKey::CommandTransformWarp, TransformHandleMode::Warp}}};
    for (const auto& [id, mode] : modes) {
        const TransformHandleMode handles = mode.second;
        // The item shows checked while the view's current handle mode equals this one.
        b.Add(id, mode.first, [&view, handles] { view.StartTransformMode(handles); }, b.CanChangeShape())
            .Checked = Builder::Test([&view, handles] { return view.HandleMode() == handles; });
    }
    // Positive degrees turn clockwise: 257 passes 90 and 258 passes -90.
    const std::pair<int32_t, std::pair<TextKey, double>> rotations[] = {
        {256, {TextKey::CommandRotate180, 180.0}},
        {257, {TextKey::CommandRotateClockwise, 90.0}},
        {258, {TextKey::CommandRotateCounterclockwise, -90.0}}};
    for (const auto& [id, rotation] : rotations) {
        const double degrees = rotation.second;
        b.Add(id, rotation.first, [&view, degrees] { view.RotateChosen(degrees); }, b.CanRotateChosen());
    }
}

void ImageMenu(Builder& b) {
    CanvasView& view = b.View();
    ICommandHost& host = b.Host();
    // Indexed by the FilterCommand value: Levels (0) gets Ctrl+L, Curves (1) Ctrl+M,
    // Hue/Saturation (2) Ctrl+U. Values 3 to 5 get none, so every value used must stay below 6.
    const ShortcutList adjustmentKeys[] = {Keys({Ctrl('L')}), Keys({Ctrl('M')}), Keys({Ctrl('U')}), nullptr, nullptr,
                                           nullptr};
    for (FilterCommand f : AppCommands::Adjustments) {
        const int32_t value = static_cast<int32_t>(f);
        const TextKey title = FilterTitle(f);
        // The second argument is false here and true for the same commands under 510 in the Layer
        // menu.
        b.Add(300 + value, title, [&view, f] { view.StartFilter(f, false); }, b.CanFilter(), adjustmentKeys[value])
            .DynamicLabel = Builder::Ellipsis(title);
    }
    // Enabled for existing pixels or a mask. The label switches to Invert Mask while the mask is
    // being edited.
    b.Add(306, TextKey::CommandInvert, [&view] { view.Invert(); },
          Builder::Test([&view] { return view.CanEditExistingPixels() || view.CanEditMask(); }), Keys({Ctrl('I')}))
        .DynamicLabel =
        Builder::Either([&view] { return view.EditingMask(); }, TextKey::CommandInvertMask, TextKey::CommandInvert);
    // The sheet is built only when the chrome exists. It receives the chrome's view, and Canvas
    // Size below also gets the chrome itself.
    b.Add(313, TextKey::CommandImageSize,
          [&host] { OpenSheet(host, [](Chrome& chrome) { return std::make_shared<ImageSizeSheet>(chrome.View()); }); },
          b.Editable(), Keys({CtrlAlt('I')}), true);
    b.Add(312, TextKey::CommandCanvasSize,
          [&host] {
              OpenSheet(host, [](Chrome& chrome) { return std::make_shared<CanvasSizeSheet>(chrome.View(), chrome); });
          },
          b.Editable(), Keys({CtrlAlt('C')}), true);
    // true flips the whole canvas horizontally and false vertically.
    b.Add(310, TextKey::CommandFlipCanvasHorizontal, [&view] { view.FlipCanvas(true); }, b.Editable());
    b.Add(311, TextKey::CommandFlipCanvasVertical, [&view] { view.FlipCanvas(false); }, b.Editable());
}

void LayerMenu(Builder& b) {
    CanvasView& view = b.View();
    ICommandHost& host = b.Host();

    b.Add(520, TextKey::CommandNewLayer, [&view] { view.AddLayer(); }, b.Editable(), Keys({CtrlShift('N')}));
    // One command, two labels: with a selection it reads Layer via Copy, without one Duplicate
    // Layer. Either way it runs LayerViaCopy.
    b.Add(500, TextKey::CommandDuplicateLayer, [&view] { view.LayerViaCopy(); }, b.CanDuplicateLayer(), Keys({Ctrl('J')}))
        .DynamicLabel = Builder::Either([&view] { return view.Selection() != nullptr; }, TextKey::CommandLayerViaCopy,
                                        TextKey::CommandDuplicateLayer);
    // Layer via Cut needs existing pixels and a selection, like Content-Aware Fill.
    b.Add(531, TextKey::CommandLayerViaCut, [&view] { view.LayerViaCut(); },
          Builder::Test([&view] { return view.CanEditExistingPixels() && view.Selection() != nullptr; }),
          Keys({CtrlShift('J')}));
    // Shares the duplicate test. The label reads Delete Layer Mask while the mask is being edited.
    b.Add(521, TextKey::CommandDeleteLayer, [&view] { view.DeleteLayers(); }, b.CanDuplicateLayer(),
          Keys({Plain(VirtualKey::Delete), Plain(VirtualKey::Backspace)}))
        .DynamicLabel = Builder::Either([&view] { return view.EditingMask(); }, TextKey::CommandDeleteLayerMask,
                                        TextKey::CommandDeleteLayer);
    // The label reads Transform Selection whenever a selection can be transformed, matching the
    // first branch of TransformTest.
    b.Add(544, TextKey::CommandTransformLayer, [&view] { view.Transform(); }, b.TransformTest(), Keys({Ctrl('T')}))
        .DynamicLabel = Builder::Either([&view] { return view.CanTransformSelection(); },
                                        TextKey::CommandTransformSelection, TextKey::CommandTransformLayer);
    b.Add(540, TextKey::CommandAddLayerMask, [&view] { view.AddMask(); }, b.CanAddMask());
    b.Add(546, TextKey::CommandAddHideMask, [&view] { view.AddHideMask(); }, b.CanAddMask());
    b.Add(542, TextKey::CommandDeleteLayerMask, [&view] { view.DeleteMask(); }, b.HasMask());
    // The same command disables or enables the mask. The label shows the opposite of the current
    // state.
    b.Add(541, TextKey::CommandDisableLayerMask, [&view] { view.ToggleMask(); }, b.HasMask())
        .DynamicLabel = Builder::Either([&view] { return view.MaskEnabled(); }, TextKey::CommandDisableLayerMask,
                                        TextKey::CommandEnableLayerMask);
    // Passing nullopt leaves the choice of link state to ToggleMaskLink.
    b.Add(543, TextKey::CommandUnlinkMask, [&view] { view.ToggleMaskLink(std::nullopt); }, b.HasMask())
        .DynamicLabel =
        Builder::Either([&view] { return view.MaskLinked(); }, TextKey::CommandUnlinkMask, TextKey::CommandLinkMask);
    // These run the same adjustment commands as the Image menu but pass true. They are gated by
    // whether an adjustment layer can be added.
    for (FilterCommand f : AppCommands::Adjustments) {
        const TextKey title = FilterTitle(f);
        b.Add(510 + static_cast<int32_t>(f), title, [&view, f] { view.StartFilter(f, true); }, b.CanAddAdjustmentLayer())
            .DynamicLabel = Builder::Ellipsis(title);
    }
    // The action repeats the test's check before reading the active layer's Id, so it never
    // dereferences a missing layer.
    b.Add(545, TextKey::CommandEditAdjustment,
          [&view] {
              const ImageLayerPtr active = view.ActiveLayer();
              if (active != nullptr && active->Adjustment.has_value()) view.EditAdjustmentLayer(active->Id);
          },
          Builder::Test([&view] {
              const ImageLayerPtr active = view.ActiveLayer();
              return view.CanEdit() && active != nullptr && active->Adjustment.has_value();
          }))
        .DynamicLabel = Builder::Ellipsis(TextKey::CommandEditAdjustment);
    // The host builds the style sheet from the chrome. OpenSheet skips it before the chrome
    // exists.
    b.Add(547, TextKey::CommandLayerStyle,
          [&host] { OpenSheet(host, [&host](Chrome& chrome) { return host.MakeLayerStyleSheet(chrome); }); },
          Builder::Test([&view] { return view.CanStyleLayers(); }), nullptr, true)
        .DynamicLabel = Builder::Ellipsis(TextKey::CommandLayerStyle);
    b.Add(548, TextKey::CommandRasterizeType, [&view] { view.RasterizeText(); },
          Builder::Test([&view] { return view.CanRasterizeText(); }));
    // One command creates or releases clipping. The label follows whether the active layer is
    // already clipped.
    b.Add(527, TextKey::CommandCreateClippingMask, [&view] { view.ToggleClipping(); },
          Builder::Test([&view] { return view.CanToggleClipping(); }), Keys({CtrlAlt('G')}))
        .DynamicLabel = Builder::Either([&view] { return view.ActiveLayerClipped(); }, TextKey::CommandReleaseClippingMask,
                                        TextKey::CommandCreateClippingMask);
    b.Add(524, TextKey::CommandGroupLayers, [&view] { view.GroupLayers(); }, b.CanDuplicateLayer(), Keys({Ctrl('G')}));
    b.Add(525, TextKey::CommandMoveOutOfGroup, [&view] { view.MoveOutOfGroup(); },
          Builder::Test([&view] { return view.CanMoveOutOfGroup(); }));
    // The label reads Show Layer only when an active layer exists and is hidden.
    b.Add(526, TextKey::CommandHideLayer, [&view] { view.ToggleVisibility(); },
          Builder::Test([&view] { return view.CanToggleVisibility(); }))
        .DynamicLabel = Builder::Either(
        [&view] {
            const ImageLayerPtr active = view.ActiveLayer();
            return active != nullptr && !active->IsVisible;
        },
        TextKey::CommandShowLayer, TextKey::CommandHideLayer);
    // +1 moves a layer up (Ctrl+]) and -1 down (Ctrl+[). The test and the action use the same
    // step.
    b.Add(522, TextKey::CommandMoveLayerUp, [&view] { view.MoveLayer(1); },
          Builder::Test([&view] { return view.CanMoveLayer(1); }), Keys({Ctrl(VirtualKey::CloseBracket)}));
    b.Add(523, TextKey::CommandMoveLayerDown, [&view] { view.MoveLayer(-1); },
          Builder::Test([&view] { return view.CanMoveLayer(-1); }), Keys({Ctrl(VirtualKey::OpenBracket)}));
    // Enabled only while the view offers a merge plan. The label is the plan's own action key, so
    // it can differ from Merge Down.
    b.Add(528, TextKey::CommandMergeDown, [&view] { view.Merge(); },
          Builder::Test([&view] { return view.MergePlan().has_value(); }), Keys({Ctrl('E')}))
        .DynamicLabel = Builder::Label([&view] {
        const auto plan = view.MergePlan();
        return TextOf(plan ? plan->Action : TextKey::CommandMergeDown);
    });
    // One test object serves both flip commands.
    const Command::Test canFlip = Builder::Test([&view] { return view.CanFlipLayers(); });
    b.Add(529, TextKey::CommandFlipLayerHorizontal, [&view] { view.FlipLayers(true); }, canFlip);
    b.Add(530, TextKey::CommandFlipLayerVertical, [&view] { view.FlipLayers(false); }, canFlip);
}

void SelectMenu(Builder& b) {
    CanvasView& view = b.View();
    // Deselect, Inverse, Expand and Contract all need a selection; Select All only an editable
    // document.
    b.Add(400, TextKey::CommandSelectAll, [&view] { view.SelectAll(); }, b.Editable(), Keys({Ctrl('A')}));
    b.Add(401, TextKey::CommandDeselect, [&view] { view.Deselect(); }, b.EditableWithSelection(), Keys({Ctrl('D')}));
    b.Add(402, TextKey::CommandInverse, [&view] { view.Inverse(); }, b.EditableWithSelection(), Keys({CtrlShift('I')}));
    b.Add(403, TextKey::CommandSelectLayerPixels, [&view] { view.SelectLayerPixels(); },
          Builder::Test([&view] { return view.CanSelectLayerPixels(); }));
    b.Add(406, TextKey::CommandSelectMask, [&view] { view.SelectMask(); }, b.HasMask());
    // true expands and false contracts. The label is formatted with the current SelectionStep
    // setting each time the menu shows.
    b.Add(404, TextKey::CommandExpandSelection, [&view] { view.GrowSelection(true); }, b.EditableWithSelection())
        .DynamicLabel = Builder::Label(
        [&view] { return Localizer::Format(TextKey::CommandExpandSelection, view.Settings().SelectionStep); });
    b.Add(405, TextKey::CommandContractSelection, [&view] { view.GrowSelection(false); }, b.EditableWithSelection())
        .DynamicLabel = Builder::Label(
        [&view] { return Localizer::Format(TextKey::CommandContractSelection, view.Settings().SelectionStep); });
}

// `backgroundRemoval` is fixed when the table is made. It decides both the enabled test and the
// label of Remove Background.
void FilterMenu(Builder& b, bool backgroundRemoval) {
    CanvasView& view = b.View();
    b.Add(650, TextKey::CommandLiquify, [&view] { view.StartLiquify(); },
          Builder::Test([&view] { return view.CanLiquify(); }), Keys({CtrlShift('X')}))
        .DynamicLabel = Builder::Ellipsis(TextKey::CommandLiquify);
    // Captures the builder by reference. It is only called within this function, while `b` is
    // alive.
    auto filter = [&](FilterCommand f) {
        const TextKey title = FilterTitle(f);
        b.Add(600 + static_cast<int32_t>(f), title, [&view, f] { view.StartFilter(f, false); }, b.CanFilter())
            .DynamicLabel = Builder::Ellipsis(title);
    };
    for (FilterCommand f : AppCommands::Filters) filter(f);
    for (FilterCommand f : AppCommands::DistortFilters) filter(f);
    // Without the segmentation model the command stays, greyed, and its label says why.
    Command& remove = b.Add(
        610, TextKey::FilterRemoveBackground, [&view] { view.StartFilter(FilterCommand::RemoveBackground, false); },
        backgroundRemoval ? b.CanFilter() : Builder::Test([] { return false; }), nullptr, !backgroundRemoval);
    // The unavailable label needs no ellipsis, since the command cannot open a sheet.
    remove.DynamicLabel = backgroundRemoval ? Builder::Ellipsis(TextKey::FilterRemoveBackground)
                                            : Builder::Label([] { return TextOf(TextKey::CommandRemoveBackgroundUnavailable); });
}

void ViewMenu(Builder& b) {
    CanvasView& view = b.View();
    // Zoom needs only a shown document, not an editable one, so it works while a filter runs.
    b.Add(700, TextKey::CommandZoomIn, [&view] { view.Zoom(true); }, b.DocumentOpen(),
          Keys({Ctrl(VirtualKey::Equals), Ctrl(VirtualKey::KeypadPlus)}));
    b.Add(701, TextKey::CommandZoomOut, [&view] { view.Zoom(false); }, b.DocumentOpen(),
          Keys({Ctrl(VirtualKey::Minus), Ctrl(VirtualKey::KeypadMinus)}));
    b.Add(702, TextKey::CommandFitOnScreen, [&view] { view.FitOnScreen(); }, b.DocumentOpen(), Keys({Ctrl('0')}));
    b.Add(703, TextKey::CommandActualPixels, [&view] { view.ActualPixels(); }, b.DocumentOpen(), Keys({Ctrl('1')}));
    // Checked reflects the ShowPixelGrid setting that the action toggles.
    b.Add(706, TextKey::CommandPixelGrid, [&view] { view.TogglePixelGrid(); }, b.DocumentOpen())
        .Checked = Builder::Test([&view] { return view.Settings().ShowPixelGrid; });
    // Enabled only with a document shown and the Move tool active. Checked follows
    // ShowTransformControls.
    b.Add(707, TextKey::CommandTransformControls, [&view] { view.ToggleTransformControls(); },
          Builder::Test([&view] { return view.Document() != nullptr && view.Tool() == CanvasTool::Move; }),
          Keys({Ctrl('H')}))
        .Checked = Builder::Test([&view] { return view.Settings().ShowTransformControls; });
    // +1 steps to the next tab and -1 to the previous one. Both share the TabsToCycle test.
    b.Add(704, TextKey::CommandNextDocument, [&view] { view.CycleTabs(1); }, b.TabsToCycle(), Keys({Ctrl(VirtualKey::Tab)}));
    b.Add(705, TextKey::CommandPreviousDocument, [&view] { view.CycleTabs(-1); }, b.TabsToCycle(),
          Keys({CtrlShift(VirtualKey::Tab)}));
}

// Help commands have no enabled test, so they can run with no document open.
void HelpMenu(Builder& b) {
    ICommandHost& host = b.Host();
    constexpr bool interactive = true;
    b.Add(902, TextKey::CommandCopyAiGuide,
          [&host] {
              // The confirmation appears only after the clipboard accepted the text. A refused
              // write is silent.
              if (host.Clipboard().PutText(AppCommands::AiGuideText()))
                  host.Messages().Inform(TextOf(TextKey::AppTitle), TextOf(TextKey::AiGuideCopied),
                                         MessageIcon::Information);
          },
          nullptr, nullptr, interactive);
    b.Add(903, TextKey::CommandEditAiRules,
          [&host] {
              const AiRules& rules = host.Rules();
              // The rules file is opened only when Ensure reports success.
              if (rules.Ensure()) host.OpenInNotepad(rules.Path());
          },
          nullptr, nullptr, interactive);
    b.Add(901, TextKey::CommandCheckUpdates, [&host] { host.CheckForUpdates(); }, nullptr, nullptr, interactive);
    // About shows the localized text with the version appended, via AboutText.
    b.Add(900, TextKey::CommandAbout,
          [&host] { host.Messages().Inform(TextOf(TextKey::AppTitle), AppCommands::AboutText(),
                                                 MessageIcon::Information); }, nullptr, nullptr,
          interactive);
}

}  // namespace

// Builds each command once against this view and host. The menu functions may run in any order,
// since InTableOrder reorders the result.
CommandTable AppCommands::Create(CanvasView& view, ICommandHost& host) {
    // The commands keep the builder's shared tests (shared pointers), never the builder itself.
    Builder b(view, host);
    // Read once here: a change in availability later is not reflected until the table is created
    // again.
    const bool backgroundRemoval = host.BackgroundRemovalAvailable();
    FileMenu(b);
    EditMenu(b);
    ImageMenu(b);
    LayerMenu(b);
    SelectMenu(b);
    FilterMenu(b, backgroundRemoval);
    ViewMenu(b);
    HelpMenu(b);
    // Throws if a menu function added a command TableOrder lacks, or TableOrder names one never
    // added.
    CommandTable table{b.InTableOrder(), MenuBarTree()};
    return table;
}

// Built on first call and shared by the Edit menu and both canvas menu variants. It ends with the
// layer flips 529 and 530.
const MenuEntries& AppCommands::TransformEntries() {
    static const MenuEntries entries = List({Item(250), Item(251), Item(252), Item(253), Item(254), Item(255), Separator,
                                             Item(256), Item(257), Item(258), Separator, Item(529), Item(530)});
    return entries;
}

// With a selection the middle offers selection edits, copy, paste and fills. Without one it offers
// Select All, Select Layer Pixels, Paste and layer commands. Both share the undo head and the
// tail.
MenuEntries AppCommands::CanvasMenu(bool hasSelection) {
    std::vector<MenuEntry> entries = {Item(200), Item(201), Separator};
    const std::vector<MenuEntry> middle =
        hasSelection ? std::vector<MenuEntry>{Item(401), Item(402), Item(544), Separator, Item(500), Item(531), Separator,
                                              Item(220), Item(221), Item(223), Separator, Item(230), Item(231), Item(233),
                                              Item(232)}
                     : std::vector<MenuEntry>{Item(400), Item(403), Separator, Item(223), Separator, Item(520), Item(500),
                                              Item(544), Item(521)};
    entries.insert(entries.end(), middle.begin(), middle.end());
    entries.push_back(Separator);
    entries.push_back(MenuSubmenu{TextKey::MenuTransform, TransformEntries()});
    entries.push_back(Item(650));
    entries.push_back(Separator);
    entries.push_back(Item(547));
    entries.push_back(Item(548));
    return List(std::move(entries));
}


// Puts the intro text, then the pipe function inside a powershell code fence, then the request
// text. Blank lines separate them.
std::string AppCommands::AiGuideText() {
    std::string text = TextOf(TextKey::AiGuideIntro);
    text += "\n\n```powershell\n";
    text += GuidePowerShell;
    text += "\n```\n\n";
    text += TextOf(TextKey::AiGuideAsk);
    text += "\n";
    return text;
}

// Appends the version from McpHost, formatted into the localized version line after a blank line.
std::string AppCommands::AboutText() {
    return TextOf(TextKey::AboutText) + "\n\n" + Localizer::Format(TextKey::AboutVersion, McpHost::Version());
}

}  // namespace ormolite::shell
