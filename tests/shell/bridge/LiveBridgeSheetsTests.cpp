// Requests from the automation pipe while the person has a sheet open: the real view, chrome, panels,
// command table and file flows, with the bridge over the view as the window wires it. Each request waits
// for the sheet to go, reaches only the tab it names, outlives the person's Cancel and is one undo step of
// that tab afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/Guid.h"
#include "core/model/DocumentHistory.h"
#include "core/model/Localizer.h"
#include "core/project/JsonValue.h"
#include "core/workspace/BasicEditorServices.h"
#include "shell/bridge/LiveBridge.h"
#include "shell/canvas/CanvasLiveWindow.h"
#include "shell/chrome/AppCommands.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/ColourSheet.h"
#include "shell/chrome/FilterSheet.h"
#include "shell/chrome/JpegSheet.h"
#include "shell/chrome/LayerStyleSheet.h"
#include "shell/chrome/Panels.h"
#include "shell/chrome/SizeSheets.h"
#include "shell/chrome/TextWarpSheet.h"
#include "shell/program/CanvasChromeView.h"
#include "shell/program/DocumentFlows.h"
#include "shell/program/ProgramCommandHost.h"
#include "tests/shell/canvas/CanvasTestSupport.h"
#include "tests/shell/chrome/ChromeFakes.h"
#include "tests/shell/chrome/CommandFakes.h"

namespace ormolite::shell {
namespace {

namespace fs = std::filesystem;
using testing::PixelLayer;

// File pickers that always cancel: opening yields an empty list and saving yields nullopt, so any
// flow that asks the person for a path gets none.
class NoDialogs final : public ICanvasDialogs {
public:
    std::vector<std::string> ChooseFilesToOpen(const std::string&, const std::vector<FileFilter>&, bool) override {
        return {};
    }
    std::optional<std::string> ChooseFileToSave(const std::string&, const std::vector<FileFilter>&, const std::string&,
                                                const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

// The JPEG sheet encodes as soon as it opens; these bytes stand for the encoder's.
class JpegServices final : public BasicEditorServices {
public:
    // Ignores the pixels and all four numbers and returns the same short byte vector each time, so
    // the JPEG sheet's encode on opening succeeds without a real encoder.
    std::optional<std::vector<uint8_t>> EncodeJpeg(const PixelBuffer&, double, double, double, double) const override {
        return std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xD9};
    }
};

// Splices tool and arguments in without escaping, so tool must hold no quote and arguments must
// already be JSON object text; Call(1, "add_layer", "{}") gives
// {"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"add_layer","arguments":{}}}.
std::string Call(int id, const std::string& tool, const std::string& arguments) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" + tool +
           R"(","arguments":)" + arguments + "}}";
}

// The answer's text when it reports success; the failure otherwise.
::testing::AssertionResult Succeeded(const std::optional<std::string>& answer) {
    if (!answer) return ::testing::AssertionFailure() << "no answer";
    const JsonValue result = *JsonValue::Parse(*answer).Find("result");
    // An answer flagged isError fails with the whole answer text, so the trace shows what the
    // bridge said.
    if (result.Find("isError")->GetBool()) return ::testing::AssertionFailure() << *answer;
    return ::testing::AssertionSuccess();
}

// facts and live bind to *View, which the CanvasFixture base builds before any of these members;
// the objects that depend on each other are made in SetUp.
class LiveBridgeSheetsTest : public testing::CanvasFixture {
protected:
    // Name labels the SCOPED_TRACE; Open brings up one sheet on the fixture's shown tab.
    struct Opening {
        std::string Name;
        std::function<void(LiveBridgeSheetsTest&)> Open;
    };

    // A fresh Guid per fixture keeps concurrent runs in separate folders; TearDown deletes it.
    fs::path folder = fs::temp_directory_path() / ("ormolite-sheet-requests-" + Guid::NewGuid().ToString());
    JpegServices services;
    NoDialogs dialogs;
    testing::FakeMessages boxes;
    testing::FakeClipboard board;
    CanvasChromeView facts{*View};
    testing::FakeHost host;
    testing::FixedMeasure measure;
    testing::RecordingPainter painter;
    std::unique_ptr<DocumentFlows> flows;
    std::unique_ptr<Chrome> frame;
    std::unique_ptr<Panels> panels;
    std::unique_ptr<ProgramCommandHost> commands;
    CommandTable table;
    CanvasLiveWindow live{*View};
    std::ostringstream log;
    std::unique_ptr<LiveBridge> bridge;
    // Set by OpenTwoTabs: the shown tab's pixel layer and its placed text layer.
    Guid paper, text;

    // Order matters: Panels needs the frame, the frame then takes the panels' callbacks, and flows
    // and commands get the chrome pointer only after the frame exists.
    void SetUp() override {
        fs::create_directories(folder);
        flows = std::make_unique<DocumentFlows>(*View, services, dialogs, boxes);
        // The frame's command callback goes through Run, so a button clicked in the chrome runs
        // the same table entry and redraw as a direct Run from a test; the callback only fires
        // later, after the table is filled at the end of SetUp.
        frame = std::make_unique<Chrome>(facts, host, measure, [] {}, [this](int32_t id) { return Run(id); });
        panels = std::make_unique<Panels>(*View, *frame);
        frame->SetPanels(panels->Callbacks());
        flows->SetChrome(frame.get());
        commands = std::make_unique<ProgramCommandHost>(
            *View, *flows, board, boxes, AiRules(folder / "ai-rules.md", [] { return std::string("Rules."); }),
            ProgramCommandHost::Actions{nullptr, nullptr, nullptr, [] { return true; }});
        commands->SetChrome(frame.get());
        // Filled last because the commands it creates are bound to the command host built just
        // above.
        table = AppCommands::Create(*View, *commands);
        // The window's own question: a sheet or a modal dialog is open.
        live.SetDialogs([this] { return frame->HasSheet() || flows->InModal(); });
        NewBridge();
    }
    // A bridge of its own per window state, so that the tabs are doc1, doc2, ... in order.
    void NewBridge() {
        // The old bridge is destroyed before the new one is built, so two bridges never share the
        // live window or the log.
        bridge.reset();
        // No rules are passed, and the bridge gets plain BasicEditorServices rather than the
        // fixture's JPEG services; its work folder sits inside the test folder.
        bridge = std::make_unique<LiveBridge>(live, std::make_unique<BasicEditorServices>(), nullptr, folder / "work", &log);
    }
    // Teardown runs roughly opposite to SetUp: the bridge over the window goes first, the table
    // before the host its commands use, and flows drop the chrome pointer before the frame is
    // destroyed.
    void TearDown() override {
        bridge.reset();
        table = {};
        commands.reset();
        flows->SetChrome(nullptr);
        panels.reset();
        frame.reset();
        flows.reset();
        CanvasFixture::TearDown();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Linear search by id; a command whose CanRun is false returns false without running, and an
    // id missing from the table is a test failure.
    bool Run(int32_t id) {
        for (const Command& command : table.Commands)
            if (command.Id == id) {
                if (!command.CanRun()) return false;
                (*command.Run)();
                // Redraws so that painter holds the frame after the command, which ClickText and
                // ClickTooltip search.
                Draw();
                return true;
            }
        ADD_FAILURE() << "no command " << id;
        return false;
    }
    void Draw() {
        painter.Clear();
        // 1280 by 800 at scale 1, the same bounds ClickTooltip scans.
        frame->Draw(painter, 1280, 800, 1);
    }
    void Click(const Point& p) {
        frame->PointerDown(p, false);
        frame->PointerUp(p);
        Draw();
    }
    void ClickText(const std::string& shown) {
        const testing::PaintCall* call = painter.TextCall(shown);
        ASSERT_NE(call, nullptr) << shown;
        // Clicks the centre of the drawn text; an area at X 100 with Width 40 is clicked at x 120.
        Click({call->area.X + call->area.Width / 2, call->area.Y + call->area.Height / 2});
    }
    // A button of the last frame found by its tooltip.
    void ClickTooltip(const std::string& tooltip) {
        // Samples every second pixel and clicks the first clickable hit with that tooltip, one
        // pixel inside the sampled point.
        for (double y = 0; y < 800; y += 2)
            for (double x = 0; x < 1280; x += 2)
                if (const auto hit = frame->Toolkit().HitAt({x, y}); hit && hit->Tooltip == tooltip && hit->Click) {
                    Click({x + 1, y + 1});
                    return;
                }
        ADD_FAILURE() << "no button " << tooltip;
    }
    // The Text Warp and text colour openings need the text layer chosen with the text tool before
    // they click.
    void ChooseText() {
        View->Choose(text);
        View->SetTool(CanvasTool::Text);
        Draw();
    }

    // Two tabs: "Behind", then the shown one with paper and a live text layer.
    void OpenTwoTabs() {
        // The first tab, 30 by 20, becomes doc1 once the bridge is rebuilt.
        OpenDocument(30, 20, {PixelLayer("Back", 30, 20, Rgba::White())});
        // [0] takes the first id OpenDocument returns, the paper layer.
        paper = OpenDocument(200, 100, {PixelLayer("Paper", 200, 100, Rgba::White())})[0];
        // Set before PlaceText so the new text uses this font and size.
        View->ChangeTextStyle([](const LayerText& t) { return t.WithFont("Test Sans").WithSize(40); });
        const std::optional<Guid> placed = View->PlaceText({20, 60}, "Hello");
        ASSERT_TRUE(placed);
        text = *placed;
        // Leaves paper chosen under the brush, so the text layer is not being edited when a sheet
        // is opened.
        View->Choose(paper);
        View->SetTool(CanvasTool::Brush);
        Draw();
        // Rebuilt after both tabs exist so that doc1 is the tab behind and doc2 the shown one.
        NewBridge();
    }

    std::shared_ptr<LivePending> Queue(const std::string& line) {
        // Pushed straight onto the shared queue as a pipe client would; nothing runs until Drain,
        // and the returned pending shows whether it settled.
        auto pending = std::make_shared<LivePending>(line, nullptr);
        bridge->Shared()->Queue.Push(pending);
        return pending;
    }
    // Drains as the window's wake-up message and retry timer would, a few turns.
    void Drain() {
        // The first turn acts as the wake-up message, later ones as the retry timer; at most 8
        // turns, stopping once the queue is empty, so a held request stays queued through all 8.
        for (int turn = 0; turn < 8 && !bridge->Shared()->Queue.Empty(); ++turn)
            bridge->Drain(turn == 0 ? LiveBridge::Wake::Message : LiveBridge::Wake::Timer);
    }
    std::vector<std::string> LayerNames(size_t tab) {
        std::vector<std::string> names;
        // Names in the document's stored layer order; at() throws on a tab index that does not
        // exist.
        for (const ImageLayerPtr& layer : View->Tabs().at(tab)->Document->Layers) names.push_back(layer->Name);
        return names;
    }
    std::vector<std::string> UndoNames(size_t tab) {
        std::vector<std::string> names;
        for (const auto& entry : View->Tabs().at(tab)->History->UndoEntries()) names.push_back(entry.Name.DisplayText());
        return names;
    }

    static std::vector<Opening> Openings();
};

std::vector<LiveBridgeSheetsTest::Opening> LiveBridgeSheetsTest::Openings() {
    std::vector<Opening> openings = {
        {"Layer Style", [](LiveBridgeSheetsTest& t) { t.Run(547); }},
        {"Text Warp",
         [](LiveBridgeSheetsTest& t) {
             t.ChooseText();
             t.ClickText(std::string(Localizer::Text(TextKey::ButtonWarp, Language::English)));
         }},
        {"text colour",
         [](LiveBridgeSheetsTest& t) {
             t.ChooseText();
             t.ClickTooltip(std::string(Localizer::Text(TextKey::LabelColour, Language::English)));
         }},
        {"New", [](LiveBridgeSheetsTest& t) { t.Run(108); }},
        {"Canvas Size", [](LiveBridgeSheetsTest& t) { t.Run(312); }},
        {"Image Size", [](LiveBridgeSheetsTest& t) { t.Run(313); }},
        {"JPEG", [](LiveBridgeSheetsTest& t) { t.Run(106); }},
        {"Remove Background", [](LiveBridgeSheetsTest& t) { t.Run(610); }},
    };
    // Each adjustment adds two openings whose ids are offsets from its value: value 4 gives 304
    // and 514.
    for (FilterCommand f : AppCommands::Adjustments) {
        const int32_t value = static_cast<int32_t>(f);
        openings.push_back({"adjustment " + std::to_string(value), [value](LiveBridgeSheetsTest& t) { t.Run(300 + value); }});
        openings.push_back({"adjustment layer " + std::to_string(value), [value](LiveBridgeSheetsTest& t) { t.Run(510 + value); }});
    }
    // Both filter groups are copied into vectors so one loop covers them; each id is 600 plus the
    // filter's value.
    for (const auto& group : {std::vector<FilterCommand>(AppCommands::Filters.begin(), AppCommands::Filters.end()),
                              std::vector<FilterCommand>(AppCommands::DistortFilters.begin(), AppCommands::DistortFilters.end())})
        for (FilterCommand f : group) {
            const int32_t value = static_cast<int32_t>(f);
            openings.push_back({"filter " + std::to_string(value), [value](LiveBridgeSheetsTest& t) { t.Run(600 + value); }});
        }
    return openings;
}

TEST_F(LiveBridgeSheetsTest, RequestsWaitForEverySheetAndEachIsOneStepOfItsOwnTabAfterCancel) {
    for (const Opening& opening : Openings()) {
        SCOPED_TRACE(opening.Name);
        // Every opening starts from the same two fresh tabs, so layer and undo snapshots compare
        // cleanly.
        View->CloseAllTabs();
        OpenTwoTabs();
        const std::vector<std::string> behind = LayerNames(0), shown = LayerNames(1);
        const std::vector<std::string> behindSteps = UndoNames(0), shownSteps = UndoNames(1);
        // Kept to show the waiting request for doc1 neither ran on the tab behind nor replaced its
        // document while the sheet was up.
        const CanvasDocumentPtr behindDocument = View->Tabs()[0]->Document;

        opening.Open(*this);
        ASSERT_TRUE(frame->HasSheet()) << "the sheet did not open";
        const CanvasDocumentPtr underSheet = View->Document();

        // doc1 is the tab behind, doc2 the shown one.
        const auto onShown = Queue(Call(1, "add_layer", R"({"document":"doc2","name":"From shown"})"));
        const auto onBehind = Queue(Call(2, "add_layer", R"({"document":"doc1","name":"From behind"})"));
        const auto made = Queue(Call(3, "new_document", R"({"width":8,"height":6,"name":"Poster"})"));
        Drain();
        for (const auto& pending : {onShown, onBehind, made}) EXPECT_FALSE(pending->Settled());
        // A held new_document must not open a tab, and the held requests must not switch the shown
        // tab.
        ASSERT_EQ(View->Tabs().size(), 2u);
        EXPECT_EQ(View->ActiveTab(), 1);
        EXPECT_EQ(View->Document(), underSheet);
        EXPECT_EQ(View->Tabs()[0]->Document, behindDocument);

        // The person's Cancel on the topmost sheet; the requests must still run once it is gone.
        frame->Cancel(*frame->OpenSheets().back());
        Draw();
        ASSERT_FALSE(frame->HasSheet());
        Drain();
        for (const auto& pending : {onShown, onBehind, made}) EXPECT_TRUE(Succeeded(pending->TakeAnswer()));

        ASSERT_EQ(View->Tabs().size(), 3u);
        std::vector<std::string> expected = behind;
        expected.push_back("From behind");
        EXPECT_EQ(LayerNames(0), expected);
        expected = shown;
        expected.push_back("From shown");
        EXPECT_EQ(LayerNames(1), expected);
        expected = behindSteps;
        expected.push_back("AI: add_layer");
        EXPECT_EQ(UndoNames(0), expected);
        expected = shownSteps;
        expected.push_back("AI: add_layer");
        EXPECT_EQ(UndoNames(1), expected);
        // The new tab's document is not an undo step of its own.
        EXPECT_TRUE(UndoNames(2).empty());
        EXPECT_EQ(View->Tabs()[2]->Document->Width, 8);
        // Every buffer the histories of all three tabs refer to must still be live after the
        // requests were written back.
        for (const DocumentTabPtr& tab : View->Tabs())
            for (const PixelBufferPtr& buffer : DocumentHistory::BuffersOf(tab->Document.get()))
                EXPECT_FALSE(buffer->IsReleased());
        // The shown tab's step takes back the request's layer and nothing else.
        View->SwitchTo(1);
        // Undo on the shown tab must take out only the request's layer, leaving the sheet's
        // cancelled work out of it.
        View->Undo();
        EXPECT_EQ(LayerNames(1), shown);
    }
}

TEST_F(LiveBridgeSheetsTest, ImageSizeOkResamplesTheShownTabWhileARequestForAnotherWaits) {
    OpenTwoTabs();
    Run(313);
    // The cast checks that the image size sheet, not another, is on top.
    auto* sheet = dynamic_cast<ImageSizeSheet*>(frame->OpenSheets().back().get());
    ASSERT_NE(sheet, nullptr);
    // Running now, the request would leave the other tab shown, and OK would resample that one.
    const auto behind = Queue(Call(1, "add_layer", R"({"document":"doc1","name":"Ink"})"));
    // While the sheet is up the request for doc1 must wait, or OK would resample whichever tab it
    // left shown.
    Drain();
    EXPECT_FALSE(behind->Settled());
    // After both settings the shown tab is 100 by 50, as the checks below expect.
    sheet->Draft.Set(100, true);
    sheet->Draft.Set(50, false);
    frame->Accept(*sheet);
    Draw();
    Drain();
    EXPECT_TRUE(Succeeded(behind->TakeAnswer()));
    EXPECT_EQ(View->ActiveTab(), 1);
    // The tab behind keeps its width of 30: OK resampled only the shown tab.
    EXPECT_EQ(View->Tabs()[0]->Document->Width, 30);
    EXPECT_EQ(View->Tabs()[1]->Document->Width, 100);
    EXPECT_EQ(View->Tabs()[1]->Document->Height, 50);
    EXPECT_EQ(LayerNames(0), (std::vector<std::string>{"Back", "Ink"}));
    EXPECT_EQ(UndoNames(0), std::vector<std::string>{"AI: add_layer"});
}

TEST_F(LiveBridgeSheetsTest, WithNoDocumentTheNewSheetHoldsARequestForANewDocument) {
    ASSERT_TRUE(Run(108));
    ASSERT_TRUE(frame->HasSheet());
    const auto made = Queue(Call(1, "new_document", R"({"width":8,"height":6,"name":"Poster"})"));
    Drain();
    EXPECT_FALSE(made->Settled());
    // With the New sheet open, the held request must not make a tab beneath it.
    EXPECT_TRUE(View->Tabs().empty());
    frame->Cancel(*frame->OpenSheets().back());
    Drain();
    EXPECT_TRUE(Succeeded(made->TakeAnswer()));
    ASSERT_EQ(View->Tabs().size(), 1u);
    EXPECT_EQ(View->Document()->Width, 8);
}

// What holds the shown tab without a sheet: the layers panel's opacity drag keeps a step open, and lifted
// pixels float over their layer. Requests wait for either to end and then are a step of their own.
TEST_F(LiveBridgeSheetsTest, AnOpacityDragOrFloatingPixelsHoldRequestsUntilTheyEnd) {
    // begin starts one hold on the view and end finishes it; the loop checks each in turn on fresh
    // tabs.
    struct Hold {
        const char* name;
        std::function<void(CanvasView&)> begin, end;
    };
    const Hold holds[] = {
        {"opacity drag",
         [](CanvasView& view) {
             view.BeginOpacity();
             view.SetOpacity(0.25);
         },
         [](CanvasView& view) { view.EndOpacity(); }},
        {"floating pixels",
         [](CanvasView& view) {
             // Selects a 10 by 10 square at (2, 2) and lifts it, leaving floating pixels over the
             // paper layer.
             view.Combine(std::make_shared<const DocumentSelection>(DocumentSelection::Rectangle({2, 2, 10, 10})), false, false);
             view.LiftSelection();
         },
         [](CanvasView& view) { view.CommitFloating(); }},
    };
    for (const Hold& hold : holds) {
        SCOPED_TRACE(hold.name);
        View->CloseAllTabs();
        OpenTwoTabs();
        hold.begin(*View);
        // The hold alone, with no sheet open, must make the window refuse edits.
        ASSERT_FALSE(live.CanEdit());
        const auto onShown = Queue(Call(1, "add_layer", R"({"document":"doc2","name":"Ink"})"));
        const auto onBehind = Queue(Call(2, "add_layer", R"({"document":"doc1","name":"Ink"})"));
        Drain();
        EXPECT_FALSE(onShown->Settled());
        EXPECT_FALSE(onBehind->Settled());
        EXPECT_EQ(View->ActiveTab(), 1);
        const std::vector<std::string> shownSteps = UndoNames(1);
        hold.end(*View);
        // Taken after end, since ending the hold may add its own step; the request's step must
        // come after that one.
        const std::vector<std::string> afterHold = UndoNames(1);
        Drain();
        EXPECT_TRUE(Succeeded(onShown->TakeAnswer()));
        EXPECT_TRUE(Succeeded(onBehind->TakeAnswer()));
        std::vector<std::string> expected = afterHold;
        expected.push_back("AI: add_layer");
        EXPECT_EQ(UndoNames(1), expected);
        // The request for the tab behind is its only step there, whatever the hold did on the
        // shown tab.
        EXPECT_EQ(UndoNames(0), std::vector<std::string>{"AI: add_layer"});
        EXPECT_EQ(LayerNames(0).back(), "Ink");
    }
}

}  // namespace
}  // namespace ormolite::shell
