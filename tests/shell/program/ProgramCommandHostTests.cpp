/*
 * Runs commands from the real AppCommands table against a ProgramCommandHost built on the canvas
 * fixture's view. The host gets recording flows, clipboard and message boxes, plus lambdas that
 * log the program actions. Each test looks a command up by id, runs it when enabled and reads what
 * reached the given pieces. The chrome is built in SetUp but handed to the host only where a test
 * calls SetChrome, so a sheet can open only after that call.
 */
#include "shell/program/ProgramCommandHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "shell/chrome/AppCommands.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/LayerStyleSheet.h"
#include "shell/program/CanvasChromeView.h"
#include "tests/shell/canvas/CanvasTestSupport.h"
#include "tests/shell/chrome/ChromeFakes.h"
#include "tests/shell/chrome/CommandFakes.h"

namespace ormolite::shell::testing {
namespace {

// The host under the real command table and a real view, with recording pieces around it.
class ProgramCommandHostTest : public CanvasFixture {
protected:
    FakeFlows Flows;
    FakeClipboard Board;
    FakeMessages Boxes;
    std::vector<std::string> Calls;
    std::vector<std::filesystem::path> Edited;
    bool Background = false;
    // One name per fixture: test processes run side by side and each removes its file.
    std::filesystem::path RulesFile = std::filesystem::temp_directory_path() /
                                      ("ormolite-host-rules-" + std::to_string(std::random_device{}()) + ".md");

    // Initialised after the base class, so the view it wraps already exists when the chrome is
    // built in SetUp.
    CanvasChromeView Facts{*View};
    FakeHost ChromeHostFake;
    FixedMeasure Measure;
    std::unique_ptr<ProgramCommandHost> Host;
    std::unique_ptr<Chrome> Frame;
    CommandTable Table;

    // Removing the file first means the help test sees a file made by the command, not one left
    // from an earlier run.
    void SetUp() override {
        std::filesystem::remove(RulesFile);
        // The four Actions lambdas record into Calls and Edited; the last one answers background
        // removal from the Background flag, read afresh at each call.
        Host = std::make_unique<ProgramCommandHost>(
            *View, Flows, Board, Boxes, AiRules(RulesFile, [] { return std::string("Keep layers tidy."); }),
            ProgramCommandHost::Actions{[this] { Calls.push_back("Quit"); },
                                        [this] { Calls.push_back("CheckForUpdates"); },
                                        [this](const std::filesystem::path& file) { Edited.push_back(file); },
                                        [this] { return Background; }});
        Table = AppCommands::Create(*View, *Host);
        Frame = std::make_unique<Chrome>(Facts, ChromeHostFake, Measure, [] {}, [](int32_t) { return false; });
    }
    // Torn down in reverse order of building: the chrome, then the command table whose commands
    // run on the host, then the host, all before the fixture's view goes.
    void TearDown() override {
        Frame.reset();
        Table = {};
        Host.reset();
        Board.Images.clear();
        std::filesystem::remove(RulesFile);
        CanvasFixture::TearDown();
    }

    // A disabled command and an unknown id both give false, but only an unknown id also fails the
    // test.
    bool Run(int32_t id) {
        for (const Command& command : Table.Commands)
            if (command.Id == id) {
                if (!command.CanRun()) return false;
                (*command.Run)();
                return true;
            }
        ADD_FAILURE() << "no command " << id;
        return false;
    }
};

TEST_F(ProgramCommandHostTest, LayerStyleOpensOnlyOnceTheChromeIsGiven) {
    OpenDocument(40, 30, {PixelLayer("Ink", 40, 30)});

    ASSERT_TRUE(Run(547));
    // Without a chrome the command still counts as run; it just has no sheet host to open into.
    EXPECT_FALSE(Frame->HasSheet());  // the command ran, but no sheet host yet

    Host->SetChrome(Frame.get());
    ASSERT_TRUE(Run(547));
    ASSERT_EQ(Frame->OpenSheets().size(), 1u);
    auto* sheet = dynamic_cast<LayerStyleSheet*>(Frame->OpenSheets().front().get());
    ASSERT_NE(sheet, nullptr);
    Frame->Cancel(*sheet);
    EXPECT_FALSE(Frame->HasSheet());
}

TEST_F(ProgramCommandHostTest, LayerStyleSheetIsRefusedWhenNoLayerCanTakeEffects) {
    OpenDocument(40, 30, {});
    // With no layers at all no sheet is made, even though a chrome is passed.
    EXPECT_EQ(Host->MakeLayerStyleSheet(*Frame), nullptr);
}

TEST_F(ProgramCommandHostTest, ExitQuitsOnlyAfterTheFlowsAllowIt) {
    // Each Exit asks the flows once, so two runs record ConfirmDiscardAll twice, while Quit comes
    // only from the second, allowed one.
    Flows.DiscardAnswer = false;
    ASSERT_TRUE(Run(104));
    EXPECT_TRUE(Calls.empty());

    Flows.DiscardAnswer = true;
    ASSERT_TRUE(Run(104));
    EXPECT_EQ(Calls, std::vector<std::string>{"Quit"});
    EXPECT_EQ(Flows.Calls, (std::vector<std::string>{"ConfirmDiscardAll", "ConfirmDiscardAll"}));
}

TEST_F(ProgramCommandHostTest, HelpCommandsReachTheGivenPieces) {
    ASSERT_TRUE(Run(901));
    EXPECT_EQ(Calls, std::vector<std::string>{"CheckForUpdates"});

    ASSERT_TRUE(Run(903));  // the rules file is made, then opened in the editor
    EXPECT_TRUE(std::filesystem::exists(RulesFile));
    EXPECT_EQ(Edited, std::vector<std::filesystem::path>{RulesFile});

    ASSERT_TRUE(Run(902));  // the guide goes to the given clipboard and the given boxes say so
    ASSERT_EQ(Board.Texts.size(), 1u);
    EXPECT_EQ(Board.Texts[0], AppCommands::AiGuideText());
    EXPECT_EQ(Boxes.Shown.size(), 1u);
}

TEST_F(ProgramCommandHostTest, CopyGoesToTheGivenClipboard) {
    OpenDocument(8, 6, {PixelLayer("Ink", 8, 6, Rgba{10, 20, 30, 255})});
    ASSERT_TRUE(Run(221));
    ASSERT_EQ(Board.Images.size(), 1u);
    EXPECT_EQ(Board.Images[0]->Width(), 8);
    EXPECT_EQ(Board.Images[0]->Height(), 6);
}

TEST_F(ProgramCommandHostTest, BackgroundRemovalIsAskedOfTheGivenFunction) {
    EXPECT_FALSE(Host->BackgroundRemovalAvailable());
    Background = true;
    EXPECT_TRUE(Host->BackgroundRemovalAvailable());
}

TEST(ProgramCommandHostActions, MissingActionsDoNothing) {
    FakeFlows flows;
    FakeClipboard board;
    FakeMessages boxes;
    ScriptedPlatform platform;
    FakeGlyphSource glyphs;
    CanvasView view(std::make_unique<SoftwareRenderBackend>(), glyphs, platform);
    // Empty Actions and an empty rules path: each program action below must do nothing, background
    // removal reads false and there is no sheet host.
    ProgramCommandHost host(view, flows, board, boxes, AiRules({}, [] { return std::string(); }), {});
    host.Quit();
    host.CheckForUpdates();
    host.OpenInNotepad("rules.md");
    EXPECT_FALSE(host.BackgroundRemovalAvailable());
    EXPECT_EQ(host.SheetHost(), nullptr);
}

}  // namespace
}  // namespace ormolite::shell::testing
