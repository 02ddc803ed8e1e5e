// The automation bridge in a real window: requests queued while the canvas view is held by an open
// session wait for the window's retry timer, queued requests take turns with the window's drawing and
// input, and a window that closes cancels what still waits. The
// named pipe is left out (its name is one per Wine session, which test shards side by side would
// share); tests/mcp-client/window.mjs drives it from another process.
#include "shell/platform/windows/LiveWindowAdapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/project/Png.h"
#include "shell/bridge/LiveBridge.h"
#include "shell/bridge/LiveQueue.h"
#include "shell/canvas/CanvasView.h"
#include "shell/platform/windows/MainWindow.h"
#include "tests/shell/platform/windows/PendingQuit.h"
#include "shell/platform/windows/WindowProgram.h"
#include "tests/TestSupport.h"
#include "tests/shell/platform/windows/SystemCapabilities.h"

namespace ormolite::shell {
namespace {

using namespace std::chrono_literals;

constexpr const char* AddLayer =
    "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"tools/call\",\"params\":{\"name\":\"add_layer\",\"arguments\":{\"name\":\"Later\"}}}";

class LiveWindowAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_CAPABILITY(SwapChain);
        testing::TakePendingQuit();
        folder_ = std::filesystem::temp_directory_path() / ("ormolite-live-window-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(folder_);
        picture_ = folder_ / "picture.png";
        const std::vector<uint8_t> bytes = Png::Encode(*ormolite::testing::Filled(24, 16, 200, 40, 40, 255));
        std::ofstream(picture_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void TearDown() override {
        testing::TakePendingQuit();
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    // Runs the window's messages until `done` holds or `span` has passed; whether it held.
    static bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (!done() && std::chrono::steady_clock::now() < until) {
            MainWindow::PumpMessages();
            Sleep(5);
        }
        return done();
    }
    static std::shared_ptr<LivePending> Queue(LiveBridge& bridge, std::string line) {
        auto pending = std::make_shared<LivePending>(std::move(line), std::make_shared<LiveWaker>());
        bridge.Shared()->Queue.Push(pending);
        bridge.Shared()->Wake();  // one wake-up only: what runs it later is the retry timer
        return pending;
    }

    std::filesystem::path folder_, picture_;
};

TEST_F(LiveWindowAdapterTest, ARequestWaitsWhileAnOpenSessionHoldsTheViewAndRunsOnTheRetryTimerAfter) {
    WindowProgram::Session session(picture_.string(), true, WindowProgram::Session::Automation::Bridge);
    ASSERT_TRUE(session.Bridge());
    CanvasView& view = session.View();
    const size_t layers = view.Document()->Layers.Count();
    view.BeginMeshWarp();
    ASSERT_FALSE(view.CanEdit()) << "the mesh warp should hold the view";

    const std::shared_ptr<LivePending> pending = Queue(*session.Bridge(), AddLayer);
    EXPECT_FALSE(PumpUntil([&] { return pending->Settled(); }, 500ms)) << "a request ran while a session held the view";
    EXPECT_EQ(LivePending::State::Waiting, pending->CurrentState());
    EXPECT_EQ(layers, view.Document()->Layers.Count());

    view.CancelMeshWarp();
    ASSERT_TRUE(view.CanEdit());
    ASSERT_TRUE(PumpUntil([&] { return pending->Settled(); }, 10s)) << "the retry timer never ran the request";
    const std::optional<std::string> answer = pending->TakeAnswer();
    ASSERT_TRUE(answer);
    EXPECT_NE(std::string::npos, answer->find("\"id\":3")) << *answer;
    EXPECT_NE(std::string::npos, answer->find("Added empty layer \\u0027Later\\u0027")) << *answer;
    EXPECT_EQ(layers + 1, view.Document()->Layers.Count());
    EXPECT_EQ("AI: add_layer", view.UndoName());
    // The automation's undo acts on the window's own history.
    const std::shared_ptr<LivePending> undo =
        Queue(*session.Bridge(), "{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"tools/call\",\"params\":{\"name\":\"undo\"}}");
    ASSERT_TRUE(PumpUntil([&] { return undo->Settled(); }, 10s));
    EXPECT_NE(std::string::npos, undo->TakeAnswer().value_or("").find("Undid 1 step(s)."));
    EXPECT_EQ(layers, view.Document()->Layers.Count());
}

// Three clients queue a request each (each posts its wake-up message) and the person presses a key
// meanwhile: the window draws the first result and takes the key before the second request runs, and
// draws again before the third, rather than running the whole queue inside one message.
TEST_F(LiveWindowAdapterTest, TheWindowDrawsAndTakesInputBetweenTwoQueuedRequests) {
    WindowProgram::Session session(picture_.string(), true, WindowProgram::Session::Automation::Bridge);
    ASSERT_TRUE(session.Bridge());
    CanvasView& view = session.View();
    MainWindow& window = session.Window();
    view.SetTool(CanvasTool::Move);
    PumpUntil([] { return false; }, 200ms);  // the first frames

    std::vector<std::shared_ptr<LivePending>> queued;
    for (int i = 0; i < 3; ++i)
        queued.push_back(Queue(*session.Bridge(), "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(i) +
                                                      ",\"method\":\"tools/call\",\"params\":{\"name\":\"add_layer\"}}"));
    PostMessageW(window.Handle(), WM_KEYDOWN, WPARAM('B'), 1);  // the brush tool's letter

    // One message at a time, noting what the window had done when each request was answered.
    struct Seen {
        uint64_t Frames;
        CanvasTool Tool;
    };
    std::vector<std::optional<Seen>> seen(queued.size());
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::any_of(seen.begin(), seen.end(), [](const auto& s) { return !s; }) && std::chrono::steady_clock::now() < until) {
        MSG message{};
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) break;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        } else {
            Sleep(1);
        }
        for (size_t i = 0; i < queued.size(); ++i)
            if (!seen[i] && queued[i]->Settled()) seen[i] = Seen{window.FramesDrawn(), view.Tool()};
    }
    for (size_t i = 0; i < seen.size(); ++i) ASSERT_TRUE(seen[i]) << "request " << i << " was never answered";
    EXPECT_EQ(seen[0]->Tool, CanvasTool::Move);
    EXPECT_GT(seen[1]->Frames, seen[0]->Frames) << "no frame was drawn between the first two requests";
    EXPECT_EQ(seen[1]->Tool, CanvasTool::Brush) << "the key waited behind the queued requests";
    EXPECT_GT(seen[2]->Frames, seen[1]->Frames) << "no frame was drawn between the last two requests";
    EXPECT_EQ(view.UndoName(), "AI: add_layer");
}

TEST_F(LiveWindowAdapterTest, AWindowThatClosesCancelsTheRequestsStillWaiting) {
    std::shared_ptr<LivePending> pending;
    {
        WindowProgram::Session session(picture_.string(), true, WindowProgram::Session::Automation::Bridge);
        ASSERT_TRUE(session.Bridge());
        session.View().BeginMeshWarp();
        ASSERT_FALSE(session.View().CanEdit());
        pending = Queue(*session.Bridge(), AddLayer);
        PumpUntil([] { return false; }, 250ms);
        ASSERT_FALSE(pending->Settled());
    }
    // Settled without an answer: the client's connection closes with no answer line.
    EXPECT_TRUE(pending->Settled());
    EXPECT_FALSE(pending->TakeAnswer());
    EXPECT_EQ(LivePending::State::Waiting, pending->CurrentState());
}

}  // namespace
}  // namespace ormolite::shell
