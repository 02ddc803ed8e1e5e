/*
 * Exercises the command table that AppCommands::Create builds over a real canvas view and a
 * recording host, as seen through the MenuBar that turns it into native menus. The fixture
 * rebuilds table and bar for every test. Tests then open a three-layer document, drive commands by
 * id with Bar->Run or by key with Bar->TryShortcut, and read back enabled states, labels, check
 * marks, undo history, clipboard contents and host calls. A parameterised suite runs each
 * non-interactive command twice and checks the steps it records, and a companion test keeps that
 * case list equal to the table's non-interactive set.
 */
#include "shell/chrome/AppCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/base/Guid.h"
#include "core/model/Localizer.h"
#include "core/render/SoftwareBackend.h"
#include "shell/bridge/McpHost.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/MenuBar.h"
#include "shell/chrome/SizeSheets.h"
#include "tests/shell/canvas/CanvasTestSupport.h"
#include "tests/shell/chrome/ChromeFakes.h"
#include "tests/shell/chrome/CommandFakes.h"

namespace ormolite::shell {
namespace {

using testing::CanvasFixture;
using testing::FakeCommandHost;
using testing::FakeMenus;
using testing::LanguageScope;
using testing::PixelLayer;

// The window's command surface over a real canvas view: the table, the menu bar over recording native
// menus, and a host that records the file flows, the clipboard and the message boxes.
class AppCommandsTest : public CanvasFixture {
protected:
    // Records the file flows started, clipboard images and texts, message boxes and other host
    // calls. Declared before Table and Bar, so it is destroyed after both.
    FakeCommandHost Host;
    // Recording native menus: menus by handle with their items' text, enabled and checked flags,
    // plus the answer a tracked popup returns.
    FakeMenus Native;
    std::unique_ptr<CommandTable> Table;
    std::unique_ptr<MenuBar> Bar;

    void SetUp() override { Make(); }

    // Resets the old bar before replacing the table, so no bar is left built over commands that
    // are about to be destroyed.
    void Make() {
        Bar.reset();
        Table = std::make_unique<CommandTable>(AppCommands::Create(*View, Host));
        Bar = std::make_unique<MenuBar>(Native, Table->Commands, Table->Menus);
    }

    // The bar goes before the table for the same reason as in Make. English is restored because
    // some tests switch the language through command 211.
    void TearDown() override {
        Bar.reset();
        Table.reset();
        Host.Board.Images.clear();
        Localizer::SetCurrent(Language::English);
        CanvasFixture::TearDown();
    }

    // Looks the command up through the bar, so tests see the same objects the menus run. An
    // unknown id is reported with its number.
    const Command& Of(int32_t id) const {
        const Command* command = Bar->Find(id);
        EXPECT_NE(command, nullptr) << id;
        return *command;
    }
    // The label exactly as the bar builds it: text, then a tab and the shortcut when there is one,
    // e.g. "&Save\tCtrl+S".
    std::string LabelOf(int32_t id) const { return MenuBar::Label(Of(id)); }
    // Uses the command's own CanRun, so it reflects the current view state rather than the stored
    // test object.
    bool Enabled(int32_t id) const { return Of(id).CanRun(); }

    // Bottom (white), Middle (green) and Top (red), 64 x 64, the middle one chosen; answers their ids.
    std::vector<Guid> OpenThree() {
        // The ids come back in the order the layers were passed, bottom first, so ids[1] is
        // Middle.
        auto ids = OpenDocument(64, 64,
                                {PixelLayer("Bottom", 64, 64, Rgba{255, 255, 255, 255}),
                                 PixelLayer("Middle", 64, 64, Rgba{0, 200, 0, 255}),
                                 PixelLayer("Top", 64, 64, Rgba{200, 0, 0, 255})});
        View->Choose(ids[1]);
        return ids;
    }
    // Replaces the active tab's selection with a plain rectangle. The cut test shows that {8, 8,
    // 16, 16} gives a 16-pixel-wide copy, so it spans x 8 to 23 and contains pixel (10, 10).
    void Select(const Rect& r) {
        View->SetSelection(*View->Tabs()[View->ActiveTab()],
                           std::make_shared<const DocumentSelection>(DocumentSelection::Rectangle(r)));
    }
    // Counts committed undo entries. Steps left open by a long interaction show up in
    // History().Depth() instead.
    size_t Steps() const { return View->History().UndoEntries().size(); }
    // Only meaningful when at least one step exists.
    std::string LastStep() const { return View->History().UndoEntries().back().Name.DisplayText(); }
    // The red byte of a pixel of a layer (its image is placed at the document origin).
    uint8_t RedAt(const Guid& id, int32_t x, int32_t y) const { return Layer(id)->Image->Row(y)[x * 4]; }
};

// A snapshot of the document pointer and step count, compared after a command that should change
// nothing.
struct ViewStateNow {
    CanvasDocumentPtr Document;
    size_t Steps;
};

// The version string the About box appends.
std::string McpVersion() { return McpHost::Version(); }

// ---- The table and the trees ----

TEST_F(AppCommandsTest, TheHundredCommandsComeInTheTablesOrder) {
    // The table's own order, which differs from the menus': 312 Canvas Size comes before 313 Image
    // Size here, while the Image menu shows 313 first.
    const std::vector<int32_t> expected = {
        108, 100, 312, 313, 101, 102, 103, 104, 105, 109, 106, 107, 200, 201, 210, 211, 400, 401, 500, 531,
        220, 221, 222, 223, 230, 231, 232, 233, 402, 403, 406, 404, 405, 306, 540, 546, 542, 543, 541, 520,
        544, 521, 522, 523, 524, 525, 526, 527, 528, 529, 530, 310, 311, 706, 707, 545, 547, 548, 700, 701,
        702, 703, 704, 705, 900, 901, 903, 902, 300, 510, 301, 511, 302, 512, 303, 513, 304, 514, 305, 515,
        250, 251, 252, 253, 254, 255, 256, 257, 258, 650, 606, 607, 608, 609, 611, 612, 613, 614, 615, 610};
    std::vector<int32_t> ids;
    for (const Command& command : Table->Commands) ids.push_back(command.Id);
    EXPECT_EQ(ids, expected);
    // The host's background answer is asked exactly once, during Create, and not again for each
    // label or enabled check.
    EXPECT_EQ(Host.BackgroundQuestions, 1) << "asked once, while the table is built";
}

// A menu tree in one line: ids, "|" for a separator, "Title[...]" for a submenu.
std::string Tree(const std::vector<MenuEntry>& entries) {
    // Example: item 108, a separator, then the submenu MenuLanguage holding 210 and 211 gives "108
    // | MenuLanguage[210 211]".
    std::string text;
    for (const MenuEntry& entry : entries) {
        // A space goes between entries only, never before the first one.
        if (!text.empty()) text += " ";
        if (const auto* item = std::get_if<MenuItem>(&entry)) {
            text += std::to_string(item->Command);
        } else if (std::holds_alternative<MenuSeparator>(entry)) {
            text += "|";
        } else {
            const auto& submenu = std::get<MenuSubmenu>(entry);
            // Recurses into the submenu's list, which is held by pointer, and wraps it in the
            // title's key name.
            text += std::string(TextKeyName(submenu.Title)) + "[" + Tree(*submenu.Entries) + "]";
        }
    }
    return text;
}

TEST_F(AppCommandsTest, TheEightMenusAndTheirTrees) {
    // Shared by the Edit menu and the canvas menu checks, since both show the same Transform list.
    const char* transform = "MenuTransform[250 251 252 253 254 255 | 256 257 258 | 529 530]";
    const std::vector<std::pair<TextKey, std::string>> expected = {
        {TextKey::MenuFile, "108 100 105 | 107 101 102 | 103 106 109 | 104"},
        {TextKey::MenuEdit, std::string("200 201 | 220 221 222 223 | 230 231 232 233 | ") + transform +
                                " | MenuPreferences[MenuLanguage[210 211]]"},
        {TextKey::MenuImage, "MenuAdjustments[300 301 302 303 304 305 | 306] | 313 312 | 310 311"},
        {TextKey::MenuLayer,
         "520 500 531 521 | 544 | MenuLayerMask[540 546 542 541 543] MenuNewAdjustmentLayer[510 511 512 513 514 515] "
         "545 | 547 548 | 527 | 524 525 | 526 | 522 523 | 528 | 529 530"},
        {TextKey::MenuSelect, "400 401 402 | 403 406 | 404 405"},
        {TextKey::MenuFilter, "650 | 606 607 608 609 MenuDistort[611 612 613 614 615] | 610"},
        {TextKey::MenuView, "700 701 | 702 703 | 706 707 | 704 705"},
        {TextKey::MenuHelp, "902 903 | 901 | 900"},
    };
    // Asserted first so the indexing by i below stays within Menus.
    ASSERT_EQ(Table->Menus.size(), expected.size());
    std::set<int32_t> shown;
    // Walks every submenu recursively. A set is used because 529 and 530 sit both under Transform
    // and in the Layer menu, yet each id counts once.
    std::function<void(const std::vector<MenuEntry>&)> collect = [&](const std::vector<MenuEntry>& entries) {
        for (const MenuEntry& entry : entries) {
            if (const auto* item = std::get_if<MenuItem>(&entry)) shown.insert(item->Command);
            if (const auto* submenu = std::get_if<MenuSubmenu>(&entry)) collect(*submenu->Entries);
        }
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Table->Menus[i].Title, expected[i].first) << i;
        EXPECT_EQ(Tree(*Table->Menus[i].Entries), expected[i].second) << TextKeyName(expected[i].first);
        collect(*Table->Menus[i].Entries);
    }
    // A hundred distinct ids, equal to the table's size, means no command is left out of the bar.
    EXPECT_EQ(shown.size(), 100u) << "every command has a place in the bar";
    // Edit > Transform is the very list the canvas menu shows.
    const auto& edit = *Table->Menus[1].Entries;
    // The first submenu in Edit is Transform; everything before it is an item or a separator.
    const auto it = std::find_if(edit.begin(), edit.end(), [](const MenuEntry& e) { return std::holds_alternative<MenuSubmenu>(e); });
    ASSERT_NE(it, edit.end());
    // Entries is dereferenced as a pointer elsewhere, so this compares identity: Edit must hold
    // the very list TransformEntries returns.
    EXPECT_EQ(std::get<MenuSubmenu>(*it).Entries, AppCommands::TransformEntries());
}

// Every label as the bar shows it with no document open, English first, then the same shortcut after
// the Korean text.
TEST_F(AppCommandsTest, EveryLabelInBothLanguagesWithItsShortcut) {
    // "&" marks the mnemonic letter and "\t" separates the shortcut. An ellipsis marks commands
    // that ask for more input.
    const std::vector<std::pair<int32_t, std::string>> english = {
        {108, "&New…\tCtrl+N"}, {100, "&Open…\tCtrl+O"}, {105, "&Import Images…"}, {107, "&Close\tCtrl+W"},
        {101, "&Save\tCtrl+S"}, {102, "Save &As…\tCtrl+Shift+S"}, {103, "Export as &PNG…\tCtrl+Shift+E"},
        {106, "Export as &JPEG…\tCtrl+Shift+Alt+S"}, {109, "Export as PS&D…"}, {104, "E&xit\tCtrl+Q"},
        {200, "&Undo\tCtrl+Z"}, {201, "&Redo\tCtrl+Shift+Z"}, {210, "English"}, {211, "한국어"},
        {220, "Cu&t\tCtrl+X"}, {221, "&Copy\tCtrl+C"}, {222, "Copy Mer&ged\tCtrl+Shift+C"}, {223, "&Paste\tCtrl+V"},
        {230, "Fill with &Foreground Color\tAlt+Backspace"}, {231, "Fill with &Background Color\tCtrl+Backspace"},
        {232, "Cl&ear\tDel"}, {233, "Content-A&ware Fill\tShift+Backspace"}, {250, "&Scale"}, {251, "&Rotate"},
        {252, "S&kew"}, {253, "&Distort"}, {254, "&Perspective"}, {255, "&Warp"}, {256, "Rotate 180°"},
        {257, "Rotate 90° Clockwise"}, {258, "Rotate 90° Counterclockwise"}, {300, "Levels…\tCtrl+L"},
        {301, "Curves…\tCtrl+M"}, {302, "Hue/Saturation…\tCtrl+U"}, {303, "Exposure…"}, {304, "Gradient Map…"},
        {305, "Grain…"}, {306, "In&vert\tCtrl+I"}, {313, "Image &Size…\tCtrl+Alt+I"},
        {312, "Canvas Si&ze…\tCtrl+Alt+C"}, {310, "Flip Canvas &Horizontal"}, {311, "Flip Canvas &Vertical"},
        {520, "&New Layer\tCtrl+Shift+N"}, {500, "&Duplicate Layer\tCtrl+J"}, {531, "Layer via Cu&t\tCtrl+Shift+J"},
        {521, "De&lete Layer\tDel"}, {544, "&Transform Layer\tCtrl+T"}, {540, "&Add Layer Mask"},
        {546, "Add &Hide-All Mask"}, {542, "&Delete Layer Mask"}, {541, "Disa&ble Layer Mask"},
        {543, "Un&link Layer Mask"}, {510, "Levels…"}, {511, "Curves…"}, {512, "Hue/Saturation…"},
        {513, "Exposure…"}, {514, "Gradient Map…"}, {515, "Grain…"}, {545, "&Edit Adjustment…"},
        {547, "Layer St&yle…"}, {548, "Rasteri&ze Type"}, {527, "Create &Clipping Mask\tCtrl+Alt+G"},
        {524, "&Group Layers\tCtrl+G"}, {525, "Move &Out of Group"}, {526, "&Hide Layer"},
        {522, "Bring For&ward\tCtrl+]"}, {523, "Send Bac&kward\tCtrl+["}, {528, "&Merge Down\tCtrl+E"},
        {529, "Flip Layer &Horizontal"}, {530, "Flip Layer &Vertical"}, {400, "&All\tCtrl+A"},
        {401, "&Deselect\tCtrl+D"}, {402, "&Inverse\tCtrl+Shift+I"}, {403, "&Layer Pixels"},
        {406, "&Mask's Black Areas"}, {404, "&Expand by 2 px"}, {405, "&Contract by 2 px"},
        {650, "Liquify…\tCtrl+Shift+X"}, {606, "Gaussian Blur…"}, {607, "Motion Blur…"}, {608, "Add Noise…"},
        {609, "Lens Correction…"}, {611, "Pinch…"}, {612, "Spherize…"}, {613, "Twirl…"}, {614, "Wave…"},
        {615, "Polar Coordinates…"}, {610, "Remove Background (AI build only)"}, {700, "Zoom &In\tCtrl++"},
        {701, "Zoom &Out\tCtrl+-"}, {702, "&Fit on Screen\tCtrl+0"}, {703, "&Actual Pixels\tCtrl+1"},
        {706, "&Pixel Grid (800% and above)"}, {707, "Show &Transform Controls\tCtrl+H"},
        {704, "&Next Document\tCtrl+?"}, {705, "&Previous Document\tCtrl+Shift+?"},
        {902, "Copy AI &Instructions"}, {903, "Edit AI &Rules…"}, {901, "Check for &Updates…"},
        {900, "&About Ormolite"}};
    // Exactly one label per command, so the loops below cover the whole table.
    ASSERT_EQ(english.size(), 100u);
    for (const auto& [id, label] : english) EXPECT_EQ(LabelOf(id), label) << id;

    LanguageScope korean(Language::Korean);
    for (const auto& [id, label] : english) {
        const std::string shown = LabelOf(id);
        // The shortcut part of the English label, tab included, e.g. "\tCtrl+S" from
        // "&Save\tCtrl+S". It is empty when the label has no tab.
        const size_t tab = label.find('\t');
        const std::string shortcut = tab == std::string::npos ? "" : label.substr(tab);
        // The Korean label must end with the identical shortcut and hold its only tab just before
        // it. A label without a shortcut must hold no tab at all.
        EXPECT_TRUE(shown.ends_with(shortcut)) << id << " " << shown;
        EXPECT_EQ(shown.find('\t'), tab == std::string::npos ? std::string::npos : shown.size() - shortcut.size()) << id;
        // The two language names read the same in either language, so only they may match the
        // English text.
        if (id != 210 && id != 211) {
            EXPECT_NE(shown, label) << id << " has no Korean text";
        }
    }
    // A few in full: a dynamic label, a formatted one, an ellipsis label and the unavailable form.
    EXPECT_EQ(LabelOf(200), std::string(Localizer::Text(TextKey::CommandUndo)) + "\tCtrl+Z");
    // In Korean the mnemonic moves into parentheses at the end of the label.
    EXPECT_EQ(LabelOf(404), "2픽셀 확장(&E)");
    EXPECT_EQ(LabelOf(300), std::string(Localizer::Text(TextKey::AdjustLevels)) + "…\tCtrl+L");
    // With the fixture host's default answer, 610 shows its unavailable text and has no shortcut.
    EXPECT_EQ(LabelOf(610), Localizer::Text(TextKey::CommandRemoveBackgroundUnavailable));
    EXPECT_EQ(LabelOf(211), "한국어");
}

TEST_F(AppCommandsTest, InteractiveCommandsAreThoseThatWaitForAPerson) {
    // The file flows, the language switches, the two size sheets, Layer Style, the Help items, and
    // 610 in its unavailable form. With the host answering yes, 610 is not interactive (see the
    // background test below).
    const std::set<int32_t> interactive = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 210,
                                           211, 312, 313, 547, 900, 901, 902, 903, 610};
    // Checked both ways: every listed command is interactive and no other one is.
    for (const Command& command : Table->Commands)
        EXPECT_EQ(command.Interactive, interactive.count(command.Id) == 1) << command.Id;
}

// Enabled is compared directly, so each family must share one test object; a test that merely
// behaves alike would fail here.
TEST_F(AppCommandsTest, FamiliesShareOneEnabledTest) {
    for (int32_t id : {301, 302, 303, 304, 305, 606, 607, 608, 609, 611, 615})
        EXPECT_EQ(Of(id).Enabled, Of(300).Enabled) << id;
    for (int32_t id : {511, 512, 513, 514, 515}) EXPECT_EQ(Of(id).Enabled, Of(510).Enabled) << id;
    EXPECT_EQ(Of(524).Enabled, Of(500).Enabled);
    EXPECT_EQ(Of(521).Enabled, Of(500).Enabled);
    EXPECT_EQ(Of(546).Enabled, Of(540).Enabled);
    EXPECT_EQ(Of(541).Enabled, Of(542).Enabled);
    EXPECT_EQ(Of(543).Enabled, Of(542).Enabled);
    EXPECT_EQ(Of(544).Enabled, Of(250).Enabled);
    EXPECT_EQ(Of(253).Enabled, Of(252).Enabled);
    EXPECT_EQ(Of(258).Enabled, Of(256).Enabled);
}

// ---- Enabled states ----

TEST_F(AppCommandsTest, WithNoDocumentOnlyTheDocumentFreeCommandsAreEnabled) {
    // With no document, every other command reports it cannot run.
    const std::set<int32_t> enabled = {108, 100, 104, 210, 211, 900, 901, 902, 903};
    for (const Command& command : Table->Commands)
        EXPECT_EQ(command.CanRun(), enabled.count(command.Id) == 1) << command.Id;
}

TEST_F(AppCommandsTest, AHeldDocumentDisablesTheFileFlowsThatWouldLeaveIt) {
    OpenThree();
    for (int32_t id : {108, 100, 107, 101, 105}) EXPECT_TRUE(Enabled(id)) << id;
    // A filter preview holds the document until it is finished.
    View->StartFilter(FilterCommand::GaussianBlur, false);
    ASSERT_TRUE(View->IsFiltering());
    // While the document is held, flows that would leave or replace it, undo, selection and layer
    // commands all refuse.
    for (int32_t id : {108, 100, 107, 101, 105, 200, 400, 520}) EXPECT_FALSE(Enabled(id)) << id;
    // Exit stays available, so the application can still be closed mid-preview.
    EXPECT_TRUE(Enabled(104));
    // Ends the preview so the fixture tears down with a free document.
    View->FinishFilter(false);
}

TEST_F(AppCommandsTest, NextAndPreviousDocumentNeedTwoTabsAndAFreeDocument) {
    OpenThree();
    // One tab only: there is nothing to switch to.
    EXPECT_FALSE(Enabled(704));
    OpenDocument(10, 10, {PixelLayer("Other", 10, 10)});
    EXPECT_TRUE(Enabled(704));
    EXPECT_TRUE(Enabled(705));
    // Shortcut fields run key, Ctrl, Shift, Alt (compare {'S', true, true, true} with
    // Ctrl+Shift+Alt+S below). The second document is active, so with two tabs either direction
    // lands on tab 0.
    EXPECT_TRUE(Bar->TryShortcut({0x09, true}));
    EXPECT_EQ(View->ActiveTab(), 0);
    View->StartFilter(FilterCommand::GaussianBlur, false);
    ASSERT_TRUE(View->IsFiltering());
    EXPECT_FALSE(Enabled(704));
    // The command is disabled while filtering, yet the bar still consumes its key and the tab
    // stays put.
    EXPECT_TRUE(Bar->TryShortcut({0x09, true, true})) << "consumed even when it cannot switch";
    EXPECT_EQ(View->ActiveTab(), 0);
    View->FinishFilter(false);
}

TEST_F(AppCommandsTest, TransformControlsFollowTheMoveTool) {
    OpenThree();
    // The fresh view's tool enables the transform-controls toggle; the Brush tool disables it.
    EXPECT_TRUE(Enabled(707));
    View->SetTool(CanvasTool::Brush);
    EXPECT_FALSE(Enabled(707));
}

// The Transform menu's shape modes on a layer, on floating pixels and with a mesh already open: an item
// shows as available exactly when its click acts, and Warp opens a mesh on floating pixels too.
TEST_F(AppCommandsTest, ShapeModesShowAsAvailableExactlyWhenAClickActsAlsoOnFloatingPixels) {
    enum class State { Layer, Floating, MeshOpen };
    struct Case {
        State state;
        int32_t id;
        TransformHandleMode mode;
        bool enabled;
    };
    // Each case pairs a state and a command with the handle mode a click should set, and whether
    // the item shows as available.
    const Case cases[] = {
        {State::Layer, 252, TransformHandleMode::Skew, true},
        {State::Layer, 255, TransformHandleMode::Warp, true},
        {State::Floating, 252, TransformHandleMode::Skew, true},
        {State::Floating, 253, TransformHandleMode::Distort, true},
        {State::Floating, 254, TransformHandleMode::Perspective, true},
        {State::Floating, 255, TransformHandleMode::Warp, true},
        {State::MeshOpen, 252, TransformHandleMode::Skew, false},
        {State::MeshOpen, 255, TransformHandleMode::Warp, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.state)) + " " + std::to_string(c.id));
        // Each case opens its own document and closes it at the end, so no state carries over
        // between cases.
        OpenThree();
        Select({8, 8, 16, 16});
        // Transform lifts the selected pixels into floating pixels. The Layer state leaves the
        // selection on the layer.
        if (c.state != State::Layer) View->Transform();
        // Warp on the floating pixels opens a mesh, the state in which the shape modes are
        // refused.
        if (c.state == State::MeshOpen) View->StartTransformMode(TransformHandleMode::Warp);
        // Snapshot of floating state, mesh, document and history depth, so the click's effects can
        // be measured.
        const bool floating = View->IsFloating();
        const std::optional<WarpMesh> mesh = View->Mesh();
        const CanvasDocumentPtr document = View->Document();
        const int32_t depth = View->History().Depth();

        EXPECT_EQ(Enabled(c.id), c.enabled);
        // Run even when disabled, to prove a disabled item's click changes nothing.
        Bar->Run(c.id);
        // No mode switch may float or drop pixels or replace the document.
        EXPECT_EQ(View->IsFloating(), floating);
        EXPECT_EQ(View->Document(), document);
        if (c.enabled) {
            EXPECT_EQ(View->HandleMode(), c.mode);
            EXPECT_TRUE(Of(c.id).Checked && (*Of(c.id).Checked)());
            EXPECT_EQ(View->MeshWarping(), c.mode == TransformHandleMode::Warp);
            // Only Warp opens a history level of its own (depth + 1); the other modes leave the
            // depth as it was.
            EXPECT_EQ(View->History().Depth(), depth + (c.mode == TransformHandleMode::Warp ? 1 : 0));
        } else {
            EXPECT_EQ(View->HandleMode(), TransformHandleMode::Warp) << "the open mesh stays as it was";
            ASSERT_TRUE(View->Mesh());
            // The mesh keeps its points, so a refused click cannot reset a warp in progress.
            EXPECT_EQ(View->Mesh()->Points(), mesh->Points());
            EXPECT_EQ(View->History().Depth(), depth);
        }
        View->Close();
    }
}

TEST_F(AppCommandsTest, EverythingIsGreyedAndRefusedWhileASheetIsOpen) {
    OpenThree();
    Select({8, 8, 16, 16});
    testing::FakeView chromeView;
    testing::FakeHost chromeHost;
    testing::FixedMeasure measure;
    // The chrome's run callback feeds back into the bar, so command clicks from a sheet take the
    // same path.
    Chrome chrome(chromeView, chromeHost, measure, [] {}, [this](int32_t id) { return Bar->Run(id); });
    // Gives sheet commands a chrome to push their sheet onto.
    Host.SheetChrome = &chrome;
    // While the bar's Busy answers true, every command is refused.
    Bar->Busy = [&chrome] { return chrome.HasSheet(); };

    // 313 is Image Size; its sheet is the one checked below.
    ASSERT_TRUE(Bar->Run(313));
    ASSERT_EQ(chrome.OpenSheets().size(), 1u);
    EXPECT_NE(dynamic_cast<ImageSizeSheet*>(chrome.OpenSheets().back().get()), nullptr);

    // Iterates a copy of the top items, because RefreshAll rewrites native menus while the loop
    // runs.
    for (const FakeMenus::Item& top : std::vector<FakeMenus::Item>(Native.Menus.at(Bar->Handle()).Items))
        Bar->RefreshAll(top.Submenu);
    size_t items = 0;
    for (const auto& [handle, menu] : Native.Menus)
        for (const FakeMenus::Item& item : menu.Items)
            if (item.Id > 0) {
                ++items;
                EXPECT_FALSE(item.Enabled) << item.Text;
            }
    // At least a hundred because some ids appear in more than one menu.
    EXPECT_GE(items, 100u);
    const size_t steps = Steps();
    // Every run is refused, and the unchanged step count shows nothing slipped through.
    for (const Command& command : Table->Commands) EXPECT_FALSE(Bar->Run(command.Id)) << command.Id;
    EXPECT_EQ(Steps(), steps);
    // A primed answer that would add a layer; the popup must refuse before tracking, so Tracks
    // stays 0.
    Native.TrackAnswer = 520;
    EXPECT_FALSE(Bar->Popup(*AppCommands::CanvasMenu(true), 5, 5));
    EXPECT_EQ(Native.Tracks, 0);

    // Cancelling the sheet frees the bar again.
    chrome.Cancel(*chrome.OpenSheets().back());
    EXPECT_TRUE(Bar->Run(520));
    // Unhook the bar and host from the chrome before it is disposed and destroyed.
    Bar->Busy = nullptr;
    Host.SheetChrome = nullptr;
    chrome.Dispose();
}

// ---- Shortcuts ----

TEST_F(AppCommandsTest, DeleteClearsTheSelectionElseDeletesTheLayerElseIsSwallowed) {
    // With no document the key is still swallowed rather than passed on.
    EXPECT_TRUE(Bar->TryShortcut({0x2E})) << "with no document the key is consumed all the same";

    const auto ids = OpenThree();
    Select({8, 8, 16, 16});
    // With a selection the key clears the selected pixels and keeps all three layers.
    ASSERT_TRUE(Bar->TryShortcut({0x2E}));
    EXPECT_EQ(LastStep(), "Clear");
    // Alpha is the fourth byte of each 4-byte pixel, so byte 10 * 4 + 3 of row 10 is pixel (10,
    // 10)'s alpha, inside the 8 to 23 selection.
    EXPECT_EQ(Layer(ids[1])->Image->Row(10)[10 * 4 + 3], 0) << "the selected pixels are cleared";
    EXPECT_EQ(View->Document()->Layers.Count(), 3);

    View->Deselect();
    // Without a selection this key deletes the chosen layer: 3 layers become 2.
    ASSERT_TRUE(Bar->TryShortcut({0x08}));
    EXPECT_EQ(LastStep(), "Delete Layer");
    EXPECT_EQ(View->Document()->Layers.Count(), 2);

    // An unbound Ctrl combination is not consumed.
    EXPECT_FALSE(Bar->TryShortcut({'K', true}));
}

TEST_F(AppCommandsTest, ZoomKeysOfBothKindsZoom) {
    OpenThree();
    // Two different key codes, each with Ctrl, must both zoom in.
    for (Shortcut key : {Shortcut{0xBB, true}, Shortcut{0x6B, true}}) {
        const double zoom = View->Viewport().Zoom;
        EXPECT_TRUE(Bar->TryShortcut(key));
        EXPECT_GT(View->Viewport().Zoom, zoom);
    }
    // And two must both zoom out.
    for (Shortcut key : {Shortcut{0xBD, true}, Shortcut{0x6D, true}}) {
        const double zoom = View->Viewport().Zoom;
        EXPECT_TRUE(Bar->TryShortcut(key));
        EXPECT_LT(View->Viewport().Zoom, zoom);
    }
}

// ---- Dynamic labels and check marks ----

TEST_F(AppCommandsTest, UndoAndRedoNameTheirSteps) {
    const auto ids = OpenThree();
    // Nothing recorded yet, so the label has no step name.
    EXPECT_EQ(Of(200).Text(), "&Undo");
    ASSERT_TRUE(Bar->Run(520));
    // The step name is appended to the label.
    EXPECT_EQ(Of(200).Text(), "&Undo New Layer");
    ASSERT_TRUE(Bar->Run(200));
    EXPECT_EQ(Of(200).Text(), "&Undo");
    EXPECT_EQ(Of(201).Text(), "&Redo New Layer");
    {
        LanguageScope korean(Language::Korean);
        // In Korean the named form comes from the localised format applied to the Korean step
        // name.
        EXPECT_EQ(Of(201).Text(), Localizer::Format(TextKey::CommandRedoNamed, "새 레이어"));
    }
    ASSERT_TRUE(Bar->Run(201));
    EXPECT_EQ(Of(201).Text(), "&Redo");
    // Redo restored the fourth layer that undo had removed.
    EXPECT_EQ(View->Document()->Layers.Count(), 4);

    // The label is rewritten when the Edit menu opens.
    const NativeMenu edit = Native.Menus.at(Bar->Handle()).Items[1].Submenu;
    // Refresh rewrites the open menu's texts and enabled flags: Undo names the step and is
    // enabled, while Redo is disabled with nothing to redo.
    Bar->Refresh(edit);
    EXPECT_EQ(Native.Menus.at(edit).Items[0].Text, "&Undo New Layer\tCtrl+Z");
    EXPECT_TRUE(Native.Menus.at(edit).Items[0].Enabled);
    EXPECT_FALSE(Native.Menus.at(edit).Items[1].Enabled);
}

TEST_F(AppCommandsTest, LayerLabelsFollowTheLayerAndTheSelection) {
    const auto ids = OpenThree();
    EXPECT_EQ(Of(500).Text(), "&Duplicate Layer");
    EXPECT_EQ(Of(544).Text(), "&Transform Layer");
    Select({8, 8, 16, 16});
    // With a selection, Duplicate becomes Layer via Copy.
    EXPECT_EQ(Of(500).Text(), "Layer via &Copy");
    EXPECT_EQ(Of(404).Text(), "&Expand by 2 px");
    EXPECT_EQ(Of(405).Text(), "&Contract by 2 px");
    // The selection step setting feeds the expand and contract labels: 5 gives "Expand by 5 px".
    View->ChangeSettings([](ToolSettings& s) { s.SelectionStep = 5; });
    EXPECT_EQ(Of(404).Text(), "&Expand by 5 px");

    // Hiding records a step and flips the label to Show.
    ASSERT_TRUE(Bar->Run(526));
    EXPECT_EQ(LastStep(), "Hide Layer");
    EXPECT_EQ(Of(526).Text(), "&Show Layer");

    // Creating a clipping mask flips the label to Release.
    ASSERT_TRUE(Bar->Run(527));
    EXPECT_EQ(Of(527).Text(), "Release &Clipping Mask");

    EXPECT_EQ(Of(528).Text(), "&Merge Down");
    // Clicking Bottom with these flags and order gives the view a merge plan, and the Merge Down
    // label then takes the plan's action text.
    View->ClickLayer(ids[0], true, false, std::vector<Guid>{ids[2], ids[1], ids[0]});
    ASSERT_TRUE(View->MergePlan().has_value());
    EXPECT_EQ(Of(528).Text(), Localizer::Text(View->MergePlan()->Action));
    // Middle is chosen again so the mask is added to it.
    View->Choose(ids[1]);

    // Adding a mask starts editing it, and mask-aware labels follow: Invert and Delete now name
    // the mask.
    ASSERT_TRUE(Bar->Run(540));
    EXPECT_TRUE(View->EditingMask());
    EXPECT_EQ(Of(306).Text(), "In&vert Mask");
    EXPECT_EQ(Of(521).Text(), "&Delete Layer Mask");
    EXPECT_EQ(Of(541).Text(), "Disa&ble Layer Mask");
    EXPECT_EQ(Of(543).Text(), "Un&link Layer Mask");
    // Disabling and unlinking each flip their own label.
    ASSERT_TRUE(Bar->Run(541));
    EXPECT_EQ(Of(541).Text(), "Ena&ble Layer Mask");
    ASSERT_TRUE(Bar->Run(543));
    EXPECT_EQ(Of(543).Text(), "&Link Layer Mask");
}

TEST_F(AppCommandsTest, CheckMarksFollowLanguageGridControlsAndHandleMode) {
    OpenThree();
    // English is the fixture's language, so its item is checked.
    EXPECT_TRUE((*Of(210).Checked)());
    EXPECT_FALSE((*Of(211).Checked)());

    const NativeMenu edit = Native.Menus.at(Bar->Handle()).Items[1].Submenu;
    ASSERT_TRUE(Bar->Run(211));
    EXPECT_EQ(Localizer::Current(), Language::Korean);
    // Switching language rebuilds the bar, so the old Edit menu handle no longer exists.
    EXPECT_EQ(Native.Menus.count(edit), 0u) << "the bar was rebuilt in Korean";
    EXPECT_EQ(Bar->Labels().front(), "파일(&F)");
    // Walk the new bar: Edit, its last item Preferences, then Preferences' first item Language.
    const NativeMenu korean = Native.Menus.at(Bar->Handle()).Items[1].Submenu;
    const NativeMenu preferences = Native.Menus.at(korean).Items.back().Submenu;
    const NativeMenu language = Native.Menus.at(preferences).Items[0].Submenu;
    // Checks are set when the menu is refreshed, as when it opens.
    Bar->Refresh(language);
    EXPECT_FALSE(Native.ById(language, 210)->Checked);
    EXPECT_TRUE(Native.ById(language, 211)->Checked);
    ASSERT_TRUE(Bar->Run(210));
    EXPECT_EQ(Bar->Labels().front(), "&File");

    // The grid toggle is compared with the setting it flips, so the test holds whatever the
    // default is.
    const bool grid = View->Settings().ShowPixelGrid;
    EXPECT_EQ((*Of(706).Checked)(), grid);
    ASSERT_TRUE(Bar->Run(706));
    EXPECT_EQ((*Of(706).Checked)(), !grid);
    const bool controls = View->Settings().ShowTransformControls;
    // Ctrl+H toggles the transform-controls setting.
    ASSERT_TRUE(Bar->TryShortcut({'H', true}));
    EXPECT_EQ((*Of(707).Checked)(), !controls);

    // Skew is checked only while the Move tool is current with the Skew handles.
    View->ChangeSettings([](ToolSettings& s) { s.HandleMode = TransformHandleMode::Skew; });
    EXPECT_TRUE((*Of(252).Checked)());
    EXPECT_FALSE((*Of(253).Checked)());
    View->SetTool(CanvasTool::Brush);
    EXPECT_FALSE((*Of(252).Checked)());
}

// ---- The canvas menu ----

TEST_F(AppCommandsTest, CanvasMenuOffersWhatTheSelectionAllows) {
    const char* transform = "MenuTransform[250 251 252 253 254 255 | 256 257 258 | 529 530]";
    // With a selection: Deselect, Inverse, the copy and cut layer commands, and the fill and clear
    // items.
    EXPECT_EQ(Tree(*AppCommands::CanvasMenu(true)),
              std::string("200 201 | 401 402 544 | 500 531 | 220 221 223 | 230 231 233 232 | ") + transform +
                  " 650 | 547 548");
    // Without one: Select All, Layer Pixels, and the plain layer commands.
    EXPECT_EQ(Tree(*AppCommands::CanvasMenu(false)),
              std::string("200 201 | 400 403 | 223 | 520 500 544 521 | ") + transform + " 650 | 547 548");
    // Each call builds a new list, so editing one popup's entries cannot affect another.
    EXPECT_NE(AppCommands::CanvasMenu(false), AppCommands::CanvasMenu(false)) << "a new list each time";

    // Shown through the bar: labels as the dynamic labels give them, and the choice runs.
    OpenThree();
    Select({8, 8, 16, 16});
    // The fake returns 500 as the person's choice, which the bar then runs. With a selection that
    // is Layer via Copy.
    Native.TrackAnswer = 500;
    ASSERT_TRUE(Bar->Popup(*AppCommands::CanvasMenu(true), 40, 50));
    EXPECT_EQ(LastStep(), "Layer via Copy");
    // Tracked items include separators: 200, 201, |, 401, ... puts Deselect at index 3 and 500 at
    // index 7.
    ASSERT_GE(Native.TrackedItems.size(), 8u);
    EXPECT_EQ(Native.TrackedItems[3].Text, "&Deselect\tCtrl+D");
    EXPECT_TRUE(Native.TrackedItems[3].Enabled);
    EXPECT_EQ(Native.TrackedItems[7].Text, "Layer via &Copy\tCtrl+J");
    View->Deselect();
    // A zero answer means nothing was chosen, so Popup reports false.
    Native.TrackAnswer = 0;
    EXPECT_FALSE(Bar->Popup(*AppCommands::CanvasMenu(false), 40, 50));
    // Without a selection, index 3 is 400 All and index 4 is 403 Layer Pixels.
    EXPECT_EQ(Native.TrackedItems[3].Text, "&All\tCtrl+A");
    EXPECT_EQ(Native.TrackedItems[4].Text, "&Layer Pixels");
}

// ---- What each command records ----

// Every command that needs no person, run twice in a row on three pixel layers (Middle chosen, a
// selection inside the canvas): the steps each run records, by their English names ("" for none).
//   Records  exactly the steps named.
//   Starts   starts a long interaction (a preview, a transform, liquify): records nothing, and may hold a
//            step of its own open until the person commits; the second run finds the document held.
//   Pending  the view's operation is still a placeholder that does nothing: none now, the named step
//            once it is built.
enum class StepKind { Records, Starts, Pending };

// First and Second are the English step names expected from the two consecutive runs, "" for none.
struct StepCase {
    int32_t Id;
    const char* First;
    const char* Second;
    StepKind Kind = StepKind::Records;
};

// Lets failure messages name the case by command id.
void PrintTo(const StepCase& c, std::ostream* out) { *out << "command " << c.Id; }

class MenuCommandSteps : public AppCommandsTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(MenuCommandSteps, RecordOneStepOrNoneEachTime) {
    const StepCase& c = GetParam();
    // Interactive commands would wait on the host's fakes, so they are not run here.
    ASSERT_FALSE(Of(c.Id).Interactive);
    // A small filled image on the clipboard, so Paste has something to add.
    Host.Board.Source = [] {
        return std::optional<ClipboardImage>(ClipboardImage{ormolite::testing::Filled(4, 4, 9, 9, 9, 255), std::nullopt});
    };
    OpenThree();
    Select({8, 8, 16, 16});
    for (const char* expected : {c.First, c.Second}) {
        const size_t before = Steps();
        Bar->Run(c.Id);
        const bool recorded = Steps() > before;
        // A command may record at most one step per run.
        EXPECT_LE(Steps(), before + 1) << "at most one step";
        // A blank expectation, or a Pending case that recorded nothing, must leave history
        // untouched.
        if (*expected == '\0' || (c.Kind == StepKind::Pending && !recorded)) {
            EXPECT_FALSE(recorded) << LastStep();
        } else {
            ASSERT_TRUE(recorded) << expected;
            EXPECT_EQ(LastStep(), expected);
        }
        // Starts cases may keep a step open; every other case must close what it opens.
        if (c.Kind != StepKind::Starts) {
            EXPECT_EQ(View->History().Depth(), 0) << "no step is left open";
        }
    }
}

constexpr StepKind Starts = StepKind::Starts;
constexpr StepKind Pending = StepKind::Pending;

// Some second runs record nothing because the first changed what they act on. Bring Forward lifts
// Middle to the top of three layers and Send Backward drops it to the bottom, after which neither
// can move further. Toggles such as Hide/Show and Create/Release record both ways.
const StepCase StepCases[] = {
    // Edit
    {200, "", ""}, {201, "", ""}, {220, "Cut", ""}, {221, "", ""}, {222, "", ""}, {223, "Paste", "Paste"},
    {230, "Fill with Foreground Color", "Fill with Foreground Color"},
    {231, "Fill with Background Color", "Fill with Background Color"}, {232, "Clear", "Clear"},
    {233, "Content-Aware Fill", "Content-Aware Fill"},
    // Edit > Transform
    {250, "", "", Starts}, {251, "", "", Starts}, {252, "", "", Starts}, {253, "", "", Starts},
    {254, "", "", Starts}, {255, "", "", Starts}, {256, "Transform", "Transform", Pending},
    {257, "Transform", "Transform", Pending}, {258, "Transform", "Transform", Pending},
    // Image: the adjustments open a preview, recorded only when accepted
    {300, "", "", Starts}, {301, "", "", Starts}, {302, "", "", Starts}, {303, "", "", Starts},
    {304, "", "", Starts}, {305, "", "", Starts}, {306, "Invert", "Invert"},
    {310, "Flip Canvas Horizontal", "Flip Canvas Horizontal"}, {311, "Flip Canvas Vertical", "Flip Canvas Vertical"},
    // Layer
    {520, "New Layer", "New Layer"}, {500, "Layer via Copy", "Layer via Copy"},
    {531, "Layer via Cut", "Layer via Cut"}, {521, "Delete Layer", "Delete Layer"}, {544, "", "", Starts},
    {540, "Add Layer Mask", ""}, {546, "Add Hide-All Mask", ""}, {542, "", ""}, {541, "", ""}, {543, "", ""},
    {510, "", "", Starts}, {511, "", "", Starts}, {512, "", "", Starts}, {513, "", "", Starts},
    {514, "", "", Starts}, {515, "", "", Starts}, {545, "", ""}, {548, "", ""},
    {527, "Create Clipping Mask", "Release Clipping Mask"}, {524, "Group Layers", "Group Layers"}, {525, "", ""},
    {526, "Hide Layer", "Show Layer"}, {522, "Bring Forward", ""}, {523, "Send Backward", ""},
    {528, "Merge Down", ""}, {529, "Flip Layer Horizontal", "Flip Layer Horizontal"},
    {530, "Flip Layer Vertical", "Flip Layer Vertical"},
    // Select: selections record no step
    {400, "", ""}, {401, "", ""}, {402, "", ""}, {403, "", ""}, {406, "", ""}, {404, "", ""}, {405, "", ""},
    // Filter: previews and liquify are recorded only when accepted
    {650, "", "", Starts}, {606, "", "", Starts}, {607, "", "", Starts}, {608, "", "", Starts},
    {609, "", "", Starts}, {611, "", "", Starts}, {612, "", "", Starts}, {613, "", "", Starts},
    {614, "", "", Starts}, {615, "", "", Starts},
    // View
    {700, "", ""}, {701, "", ""}, {702, "", ""}, {703, "", ""}, {706, "", ""}, {707, "", ""}, {704, "", ""},
    {705, "", ""}};

// Each instance is named after its command id.
INSTANTIATE_TEST_SUITE_P(
    AppCommands, MenuCommandSteps, ::testing::ValuesIn(StepCases),
    [](const ::testing::TestParamInfo<StepCase>& info) { return "Command" + std::to_string(info.param.Id); });

// Keeps StepCases equal to the table's non-interactive commands, so a new command cannot go
// unchecked.
TEST_F(AppCommandsTest, EveryCommandThatNeedsNoPersonHasAStepCase) {
    std::set<int32_t> covered;
    for (const StepCase& c : StepCases) covered.insert(c.Id);
    std::set<int32_t> automatic;
    for (const Command& command : Table->Commands)
        if (!command.Interactive) automatic.insert(command.Id);
    EXPECT_EQ(covered, automatic);
}

// ---- Cut, copy and paste ----

TEST_F(AppCommandsTest, CutPutsThePixelsOnTheClipboardAndClearsThemAsOneStep) {
    const auto ids = OpenThree();
    Select({8, 8, 16, 16});
    // Ctrl+X cuts.
    ASSERT_TRUE(Bar->TryShortcut({'X', true}));
    ASSERT_EQ(Host.Board.Images.size(), 1u);
    // 16 wide, matching the selection.
    EXPECT_EQ(Host.Board.Images[0].Get()->Width(), 16);
    // Byte 1 is green; 200 is Middle's green, so the chosen layer was cut.
    EXPECT_EQ(Host.Board.Images[0].Get()->Row(0)[1], 200) << "the middle layer's green went to the clipboard";
    EXPECT_EQ(Steps(), 1u);
    EXPECT_EQ(LastStep(), "Cut");
    // The cut pixels are cleared in the same single step.
    EXPECT_EQ(Layer(ids[1])->Image->Row(10)[10 * 4 + 3], 0);
    EXPECT_TRUE(Host.Boxes.Shown.empty());
}

// The clipboard held by another program: the pixels stay, nothing is recorded, and the person is told
// (a cut that cleared them anyway would lose the picture without a word).
TEST_F(AppCommandsTest, CutLeavesThePixelsWhenTheClipboardCannotBeOpenedAndSaysSo) {
    const auto ids = OpenThree();
    Select({8, 8, 16, 16});
    // The clipboard refuses to open.
    Host.Board.Opens = false;
    const CanvasDocumentPtr before = View->Document();
    ASSERT_TRUE(Bar->Run(220));
    // Same document object: nothing was changed.
    EXPECT_EQ(View->Document(), before);
    EXPECT_EQ(Steps(), 0u);
    // Green is still 200 at (10, 10), so the pixels were kept.
    EXPECT_EQ(Layer(ids[1])->Image->Row(10)[10 * 4 + 1], 200);
    ASSERT_EQ(Host.Boxes.Shown.size(), 1u);
    EXPECT_EQ(Host.Boxes.Shown[0].first, "Ormolite");
    EXPECT_NE(Host.Boxes.Shown[0].second.find("clipboard"), std::string::npos);

    // Nothing to cut is not a clipboard trouble: no message.
    Host.Boxes.Shown.clear();
    // Run directly so the empty selection is reached, even though the command would show as
    // disabled.
    View->Deselect();
    (*Of(220).Run)();
    EXPECT_TRUE(Host.Boxes.Shown.empty());
}

TEST_F(AppCommandsTest, CopyAndCopyMergedLeaveTheDocumentAndPasteAddsALayer) {
    OpenThree();
    Select({8, 8, 16, 16});
    const CanvasDocumentPtr before = View->Document();
    ASSERT_TRUE(Bar->Run(221));
    ASSERT_TRUE(Bar->Run(222));
    EXPECT_EQ(View->Document(), before);
    ASSERT_EQ(Host.Board.Images.size(), 2u);
    // Red byte 0: the green Middle layer alone.
    EXPECT_EQ(Host.Board.Images[0].Get()->Row(0)[0], 0) << "Copy takes the chosen layer (green)";
    // Red byte 200: the merged image shows the red Top layer.
    EXPECT_EQ(Host.Board.Images[1].Get()->Row(0)[0], 200) << "Copy Merged takes what is seen (red on top)";

    // Nothing on the clipboard: Paste does nothing.
    ASSERT_TRUE(Bar->Run(223));
    EXPECT_EQ(Steps(), 0u);
    Host.Board.Source = [] {
        return std::optional<ClipboardImage>(ClipboardImage{ormolite::testing::Filled(6, 5, 1, 2, 3, 255), std::nullopt});
    };
    // Ctrl+V pastes as a new layer (3 to 4) and leaves no selection.
    ASSERT_TRUE(Bar->TryShortcut({'V', true}));
    EXPECT_EQ(LastStep(), "Paste");
    EXPECT_EQ(View->Document()->Layers.Count(), 4);
    EXPECT_EQ(View->Selection(), nullptr);
}

// ---- File, sheets and Help ----

TEST_F(AppCommandsTest, FileCommandsStartTheWindowsFlows) {
    OpenThree();
    const std::vector<std::pair<int32_t, std::string>> flows = {
        {108, "NewCanvas"}, {100, "Open"},      {105, "ImportImages"}, {107, "Close"},    {101, "Save"},
        {102, "SaveAs"},    {103, "ExportPng"}, {106, "ExportJpeg"},   {109, "ExportPsd"}};
    for (const auto& [id, flow] : flows) {
        Host.Flows.Calls.clear();
        ASSERT_TRUE(Bar->Run(id)) << id;
        // Each command starts exactly one flow: its own.
        EXPECT_EQ(Host.Flows.Calls, std::vector<std::string>{flow}) << id;
    }
    // Ctrl+Shift+Alt+S reaches JPEG export.
    EXPECT_TRUE(Bar->TryShortcut({'S', true, true, true}));
    EXPECT_EQ(Host.Flows.Calls.back(), "ExportJpeg");

    // Exit asks first; a cancelled prompt ends nothing.
    Host.Flows.DiscardAnswer = false;
    ASSERT_TRUE(Bar->Run(104));
    EXPECT_TRUE(Host.Calls.empty());
    Host.Flows.DiscardAnswer = true;
    ASSERT_TRUE(Bar->TryShortcut({'Q', true}));
    EXPECT_EQ(Host.Calls, std::vector<std::string>{"Quit"});
}

TEST_F(AppCommandsTest, SheetCommandsNeedTheChrome) {
    OpenThree();
    // With no chrome, Canvas Size returns true and opens nothing.
    ASSERT_TRUE(Bar->Run(312));  // no chrome yet: nothing happens, nothing fails
    testing::FakeView chromeView;
    testing::FakeHost chromeHost;
    testing::FixedMeasure measure;
    Chrome chrome(chromeView, chromeHost, measure, [] {}, [](int32_t) { return true; });
    Host.SheetChrome = &chrome;
    // Ctrl+Alt+C opens the Canvas Size sheet.
    ASSERT_TRUE(Bar->TryShortcut({'C', true, false, true}));
    ASSERT_EQ(chrome.OpenSheets().size(), 1u);
    EXPECT_NE(dynamic_cast<CanvasSizeSheet*>(chrome.OpenSheets().back().get()), nullptr);
    chrome.Cancel(*chrome.OpenSheets().back());

    // Layer Style asks the host for its sheet; none means nothing is pushed.
    ASSERT_TRUE(Bar->Run(547));
    EXPECT_EQ(Host.Calls, std::vector<std::string>{"LayerStyle"});
    EXPECT_TRUE(chrome.OpenSheets().empty());
    Host.SheetChrome = nullptr;
    chrome.Dispose();
}

TEST_F(AppCommandsTest, EditAdjustmentIsDisabledOnAPixelLayerAndDoesNothingIfRunAnyway) {
    OpenThree();
    EXPECT_FALSE(Enabled(545));
    const ViewStateNow before{View->Document(), Steps()};
    (*Of(545).Run)();
    EXPECT_EQ(View->Document(), before.Document);
    EXPECT_EQ(Steps(), before.Steps);
    EXPECT_FALSE(View->IsFiltering());
}

TEST_F(AppCommandsTest, AboutShowsTheTextAndVersion) {
    ASSERT_TRUE(Bar->Run(900));
    ASSERT_EQ(Host.Boxes.Shown.size(), 1u);
    EXPECT_EQ(Host.Boxes.Shown[0].first, Localizer::Text(TextKey::AppTitle));
    // The About text, a blank line, then "Version " and the host version.
    EXPECT_EQ(Host.Boxes.Shown[0].second, std::string(Localizer::Text(TextKey::AboutText)) + "\n\nVersion " +
                                              McpVersion());
    ASSERT_TRUE(Bar->Run(901));
    EXPECT_EQ(Host.Calls, std::vector<std::string>{"CheckForUpdates"});
}

TEST_F(AppCommandsTest, CopyAiInstructionsPutsTheGuideInTheCurrentLanguage) {
    // Compared verbatim, in both languages.
    const std::string block =
        "```powershell\nfunction Ormolite([string]$json) { $p = [IO.Pipes.NamedPipeClientStream]::new('.', "
        "'ormolite-korean-win', 'InOut'); try { $p.Connect(5000); $e = [Text.UTF8Encoding]::new($false); $w = "
        "[IO.StreamWriter]::new($p, $e); $r = [IO.StreamReader]::new($p, $e); $w.WriteLine($json); $w.Flush(); "
        "$r.ReadLine() } finally { $p.Dispose() } }\n```\n";
    for (Language language : {Language::English, Language::Korean}) {
        LanguageScope scope(language);
        Host.Board.Texts.clear();
        Host.Boxes.Shown.clear();
        ASSERT_TRUE(Bar->Run(902));
        ASSERT_EQ(Host.Board.Texts.size(), 1u);
        // The guide is the intro text, a blank line, the block, a newline, and the ask text.
        EXPECT_EQ(Host.Board.Texts[0], std::string(Localizer::Text(TextKey::AiGuideIntro)) + "\n\n" + block + "\n" +
                                           std::string(Localizer::Text(TextKey::AiGuideAsk)) + "\n");
        ASSERT_EQ(Host.Boxes.Shown.size(), 1u);
        EXPECT_EQ(Host.Boxes.Shown[0].second, Localizer::Text(TextKey::AiGuideCopied));
    }
    // With the clipboard refused, no confirmation is shown.
    Host.Board.Opens = false;
    Host.Boxes.Shown.clear();
    ASSERT_TRUE(Bar->Run(902));
    EXPECT_TRUE(Host.Boxes.Shown.empty()) << "no message when the clipboard could not be had";
}

TEST(AppCommandsRulesTest, EditAiRulesCreatesTheFileAndOpensItOnlyWhenItExists) {
    // A fresh folder per run from a new Guid, so earlier runs cannot leave the file in place.
    const auto folder = std::filesystem::temp_directory_path() / ("ormolite-rules-" + Guid::NewGuid().ToString());
    testing::ScriptedPlatform platform;
    ormolite::testing::FakeGlyphSource glyphs;
    CanvasView view(std::make_unique<SoftwareRenderBackend>(), glyphs, platform);
    {
        FakeCommandHost host(folder / "Ormolite_rodedi_rov" / "ai-rules.md");
        CommandTable table = AppCommands::Create(view, host);
        const auto edit = std::find_if(table.Commands.begin(), table.Commands.end(),
                                       [](const Command& c) { return c.Id == 903; });
        ASSERT_NE(edit, table.Commands.end());
        (*edit->Run)();
        ASSERT_EQ(host.Opened.size(), 1u);
        EXPECT_EQ(host.Opened[0], folder / "Ormolite_rodedi_rov" / "ai-rules.md");
        EXPECT_TRUE(std::filesystem::exists(host.Opened[0]));
    }
    {
        // A file stands where the folder should be: the rules cannot be created and nothing opens.
        std::ofstream(folder / "blocked") << "x";
        FakeCommandHost host(folder / "blocked" / "ai-rules.md");
        CommandTable table = AppCommands::Create(view, host);
        for (const Command& c : table.Commands)
            if (c.Id == 903) (*c.Run)();
        EXPECT_TRUE(host.Opened.empty());
    }
    // Removes everything the test created.
    std::filesystem::remove_all(folder);
}

TEST(AppCommandsBackgroundTest, RemoveBackgroundTakesItsFormFromTheAnswerAtConstruction) {
    testing::ScriptedPlatform platform;
    ormolite::testing::FakeGlyphSource glyphs;
    CanvasView view(std::make_unique<SoftwareRenderBackend>(), glyphs, platform);
    FakeCommandHost host;
    // The answer is read when the table is built.
    host.Background = true;
    CommandTable table = AppCommands::Create(view, host);
    const Command* remove = nullptr;
    const Command* blur = nullptr;
    for (const Command& c : table.Commands) {
        if (c.Id == 610) remove = &c;
        if (c.Id == 606) blur = &c;
    }
    ASSERT_TRUE(remove && blur);
    // With a yes answer the command runs a filter directly instead of waiting on a person.
    EXPECT_FALSE(remove->Interactive);
    EXPECT_EQ(remove->Enabled, blur->Enabled) << "the filters' shared test";
    EXPECT_EQ(remove->Text(), "Remove Background…");
    host.Background = false;
    // Changing the answer later leaves the label unchanged, and the host was asked only once.
    EXPECT_EQ(remove->Text(), "Remove Background…") << "the answer is fixed for the table's life";
    EXPECT_EQ(host.BackgroundQuestions, 1);
}

}  // namespace
}  // namespace ormolite::shell
