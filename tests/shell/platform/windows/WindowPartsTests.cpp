// The window's parts made on a plain window over a real canvas view: the menu bar, the menu messages,
// shortcuts into the chrome and the system clipboard, as the main window reaches them.
#include "shell/platform/windows/WindowParts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/model/Localizer.h"
#include "shell/chrome/SizeSheets.h"
#include "shell/platform/windows/ChromePopups.h"
#include "shell/platform/windows/DirectWriteGlyphs.h"
#include "shell/platform/windows/ShellEditorServices.h"
#include "tests/shell/canvas/CanvasTestSupport.h"
#include "tests/shell/chrome/ChromeFakes.h"

namespace ormolite::shell::testing {
namespace {

// Builds WindowParts on a plain overlapped window over the canvas fixture's View, with editor
// services, a fixed text measure and a chrome host bound to that window. actions records which
// option callbacks ran.
class WindowPartsTest : public CanvasFixture {
protected:
    static constexpr const wchar_t* ClassName = L"OrmoliteWindowPartsTest";
    // Procedure is a static window procedure, so this pointer is how it reaches the parts. It is
    // null whenever no parts exist.
    static inline WindowParts* current = nullptr;

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // Menu messages that the parts take return 0. Every other message, and every message while
        // current is null, goes to DefWindowProcW.
        if (current != nullptr && current->HandleMenuMessage(message, wParam, lParam)) return 0;
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND window = nullptr;
    ShellEditorServices services;
    FixedMeasure measure;
    std::unique_ptr<WindowChromeHost> chromeHost;
    FakeHost fakeHost;  // for a test that answers the chrome's popups itself
    std::vector<std::string> actions;
    std::unique_ptr<WindowParts> parts;

    void SetUp() override {
        // The menu titles checked below are the English ones.
        Localizer::SetCurrent(Language::English);
        WNDCLASSEXW type{};
        type.cbSize = sizeof(type);
        type.lpfnWndProc = Procedure;
        type.hInstance = GetModuleHandleW(nullptr);
        type.lpszClassName = ClassName;
        // The class stays registered, so registration fails in every test after the first one in a
        // process; the result is ignored.
        RegisterClassExW(&type);  // a later test finds it registered
        window = CreateWindowExW(0, ClassName, L"window parts test", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        // chromeHost is reset in TearDown only after the parts and the window are gone.
        chromeHost = std::make_unique<WindowChromeHost>(window);
        MakeParts(*chromeHost);
    }

    void MakeParts(IChromeHost& host) {
        // current is cleared before the old parts are destroyed, so no message sent during that
        // destruction reaches them.
        current = nullptr;
        parts.reset();
        WindowParts::Options options;
        // Each callback only appends its name to actions, so a test can tell which callback a
        // command reached.
        options.Rules = AiRules({}, [] { return std::string("rules"); });
        options.Quit = [this] { actions.push_back("Quit"); };
        options.CheckForUpdates = [this] { actions.push_back("CheckForUpdates"); };
        options.OpenInEditor = [this](const std::filesystem::path&) { actions.push_back("OpenInEditor"); };
        options.Quiet = true;
        // Messages sent while the parts are being built go to DefWindowProcW only, because current
        // is still null.
        parts = std::make_unique<WindowParts>(window, *View, services, host, measure, std::move(options));
        current = parts.get();
    }

    void TearDown() override {
        current = nullptr;
        // Destroying the parts must take the menu bar off the window, and the check below confirms
        // this before the window is destroyed.
        parts.reset();
        if (window != nullptr) {
            EXPECT_EQ(GetMenu(window), nullptr) << "the bar leaves the window with the parts";
            DestroyWindow(window);
        }
        chromeHost.reset();
        CanvasFixture::TearDown();
    }

    static std::wstring TextAt(HMENU menu, int position) {
        wchar_t buffer[512] = {};
        const int length = GetMenuStringW(menu, static_cast<UINT>(position), buffer, 512, MF_BYPOSITION);
        // GetMenuStringW returns 0 when there is no such item, and that gives an empty string.
        return std::wstring(buffer, length > 0 ? length : 0);
    }
    size_t LayerCount() const { return View->Document()->Layers.Count(); }
};

TEST_F(WindowPartsTest, TheMenuBarIsOnTheWindowInEnglish) {
    const HMENU bar = GetMenu(window);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar, parts->Menu().Handle());
    const wchar_t* titles[] = {L"&File", L"&Edit", L"&Image", L"&Layer", L"&Select", L"Fil&ter", L"&View", L"&Help"};
    // There are eight top-level menus in a fixed order.
    ASSERT_EQ(GetMenuItemCount(bar), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(TextAt(bar, i), titles[i]) << i;
    // The tab separates the item's label from its shortcut text.
    EXPECT_EQ(TextAt(GetSubMenu(bar, 0), 0), L"&New\u2026\tCtrl+N");
}

TEST_F(WindowPartsTest, AMenuCommandMessageAddsALayer) {
    OpenDocument(20, 10, {PixelLayer("Ink", 20, 10)});
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(520, 0), 0);  // Layer > New Layer
    EXPECT_EQ(LayerCount(), 2u);
}

TEST_F(WindowPartsTest, CtrlNOpensTheNewCanvasSheetAndTheMenusWaitForIt) {
    EXPECT_FALSE(parts->Busy());
    ASSERT_TRUE(parts->TryShortcut(Shortcut{'N', true, false, false}));
    ASSERT_EQ(parts->TheChrome().OpenSheets().size(), 1u);
    EXPECT_NE(dynamic_cast<NewCanvasSheet*>(parts->TheChrome().OpenSheets().front().get()), nullptr);

    // While the sheet is open a menu command runs nothing.
    EXPECT_TRUE(parts->Busy());
    OpenDocument(20, 10, {PixelLayer("Ink", 20, 10)});
    // With no sheet open, this command would add a layer; here the count stays at one.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(520, 0), 0);
    EXPECT_EQ(LayerCount(), 1u);

    // Cancelling the sheet closes it, and menu commands run again.
    parts->TheChrome().Cancel(*parts->TheChrome().OpenSheets().front());
    EXPECT_FALSE(parts->Busy());
}

TEST_F(WindowPartsTest, CopyThenPasteThroughTheSystemClipboardAddsALayer) {
    // The document is 20 by 10 with an 8 by 5 layer placed at (3, 2). The paste must bring back
    // both the size and the placement.
    OpenDocument(20, 10, {PixelLayer("Ink", 8, 5, Rgba{200, 10, 10, 255}, Point{3, 2})});
    ASSERT_TRUE(parts->TryShortcut(Shortcut{'C', true, false, false}));
    ASSERT_TRUE(parts->TryShortcut(Shortcut{'V', true, false, false}));
    ASSERT_EQ(LayerCount(), 2u);
    const ImageLayerPtr pasted = View->Document()->Layers[1];
    ASSERT_TRUE(pasted->Image);
    EXPECT_EQ(pasted->Transform.Origin, (Point{3, 2}));  // the placement came back with the pixels
    EXPECT_EQ(pasted->Image->Width(), 8);
    EXPECT_EQ(pasted->Image->Height(), 5);
}

TEST_F(WindowPartsTest, TheTextToolsFontListIsTheSystemsFamilies) {
    // Rebuilds the parts on fakeHost, which records the items of the last popup the chrome opens.
    MakeParts(fakeHost);
    View->SetTool(CanvasTool::Text);
    RecordingPainter painter;
    // Drawing at 1280 by 800 at scale 1 lays out the chrome, so the font field's area is known.
    parts->TheChrome().Draw(painter, 1280, 800, 1);
    const PaintCall* font = painter.TextCall(View->Settings().TextStyle.Font);
    ASSERT_NE(font, nullptr);
    // The click lands two pixels in from the font field's left edge, halfway down.
    const Point at{font->area.X + 2, font->area.Y + font->area.Height / 2};
    parts->TheChrome().PointerDown(at, false);
    parts->TheChrome().PointerUp(at);
    const FontFamilyList families = DirectWriteGlyphs::Shared().Families(false);
    ASSERT_FALSE(families->empty());
    ASSERT_EQ(fakeHost.lastPopupItems.size(), families->size());
    // The popup must list the same families in the same order, each labelled by its Shown name.
    for (size_t i = 0; i < families->size(); ++i) EXPECT_EQ(fakeHost.lastPopupItems[i].Label, (*families)[i].Shown) << i;
}

TEST_F(WindowPartsTest, HelpActionsGoToTheGivenFunctions) {
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(901, 0), 0);
    // CheckForUpdates ran once, and no other callback ran.
    EXPECT_EQ(actions, std::vector<std::string>{"CheckForUpdates"});
}

}  // namespace
}  // namespace ormolite::shell::testing
