// What closing a tab gives back, through the window's own graph and pipe bridge over a view that draws
// with the software backend: a large picture opened from a file, effects set through the pipe, frames
// drawn at several zooms and after a pan, then the tab closed with Close's command and the question
// answered No. The picture's pixels, its history, the effect pictures and the levels the frames halved
// of both all go, so a window that does this over and over does not grow.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/Guid.h"
#include "core/base/PixelMemory.h"
#include "core/project/Png.h"
#include "core/render/EffectRendering.h"
#include "core/render/SoftwareBackend.h"
#include "core/workspace/BasicEditorServices.h"
#include "shell/bridge/LiveBridge.h"
#include "shell/canvas/CanvasLiveWindow.h"
#include "shell/program/WindowGraph.h"
#include "tests/TestSupport.h"
#include "tests/core/automation/ToolTestSupport.h"
#include "tests/core/project/FileSpellings.h"
#include "tests/shell/canvas/CanvasTestSupport.h"
#include "tests/shell/chrome/CommandFakes.h"
#include "tests/shell/program/FlowFakes.h"

namespace ormolite::shell::testing {
namespace {

namespace fs = std::filesystem;

constexpr int32_t CommandClose = 107;

class ClosedTabMemoryTest : public CanvasFixture {
protected:
    fs::path folder = fs::temp_directory_path() / ("ormolite-closed-tab-" + Guid::NewGuid().ToString());
    BasicEditorServices services;
    ScriptedDialogs dialogs;
    ScriptedMessages messages;
    FakeClipboard board;
    FakeMenus native;
    FunctionProgramActions actions{ProgramCommandHost::Actions{}};
    std::unique_ptr<WindowGraph> graph;
    CanvasLiveWindow live{*View};
    std::ostringstream log;
    std::unique_ptr<LiveBridge> bridge;
    std::unique_ptr<IRenderSurface> surface;

    void SetUp() override {
        fs::create_directories(folder);
        graph = std::make_unique<WindowGraph>(WindowNeeds{.View = *View,
                                                          .Services = services,
                                                          .Dialogs = dialogs,
                                                          .Messages = messages,
                                                          .Clipboard = board,
                                                          .Menus = native,
                                                          .Actions = actions,
                                                          .Rules = AiRules({}, [] { return std::string("rules"); }),
                                                          .Quiet = true});
        bridge = std::make_unique<LiveBridge>(live, std::make_unique<ormolite::testing::PictureServices>(), nullptr,
                                              folder / "answers", &log);
        View->Resize(Rect{0, 0, 640, 480}, 640, 480, 1);
        surface = View->Backend().CreateSurface(640, 480);
    }
    void TearDown() override {
        surface->Dispose();
        bridge.reset();
        graph.reset();
        View->CloseAllTabs();
        CanvasFixture::TearDown();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // A width x height PNG: an opaque disc on transparency, so each effect has an edge to follow.
    std::string Picture(const std::string& name, int32_t width, int32_t height) {
        PixelBufferRef pixels = PixelBuffer::Allocate(width, height);
        const double cx = width / 2.0, cy = height / 2.0, r = std::min(width, height) * 0.4;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r)
                    ormolite::testing::SetPixel(*pixels, x, y, uint8_t(x), uint8_t(y), 120, 255);
        const std::vector<uint8_t> bytes = Png::Encode(*pixels);
        const fs::path path = folder / (name + ".png");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }
    void Draw() {
        class NoOverlays final : public IOverlayPainter {
        public:
            void Paint(const OverlayList&) override {}
        } painter;
        View->Render(painter, surface.get());
    }
    DownsamplePyramid& Pyramid() { return static_cast<SoftwareRenderBackend&>(View->Backend()).Pyramid(); }
};

TEST_F(ClosedTabMemoryTest, ClosingAnEffectedPictureGivesBackEverythingItsFramesMade) {
    // The window as it starts: an untitled blank canvas, drawn.
    OpenDocument(1600, 1000, {});
    Draw();
    EffectRendering::ReleaseUnheld();
    const int32_t buffers = PixelBuffer::LiveCount();
    const int64_t bytes = PixelBuffer::LiveBytes();
    const size_t levels = Pyramid().EntryCount();

    for (int cycle = 1; cycle <= 2; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        const std::string name = "photo" + std::to_string(cycle);
        ASSERT_TRUE(graph->Files().OpenPath(Picture(name, 1200, 900)));
        const std::string answer = bridge->Run(
            R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"set_effects","arguments":{"document":")" +
            name + R"(","layer":")" + name +
            R"(","drop_shadow":{"distance":12,"size":10},"outer_glow":{"size":14},"stroke":{"size":4}}}})");
        ASSERT_EQ(answer.find("\"isError\":true"), std::string::npos) << answer;
        ASSERT_TRUE(View->Document()->Layers[0]->Effects);

        // Fitted (below half size), smaller still, a pan, then actual pixels and fitted again.
        View->FitOnScreen();
        Draw();
        View->SetZoomPercent(12.5);
        Draw();
        View->Wheel(Point{320, 240}, -3, false, false);
        Draw();
        View->ActualPixels();
        Draw();
        View->FitOnScreen();
        Draw();
        EXPECT_GT(EffectRendering::CacheCount(), 0);
        EXPECT_GT(Pyramid().EntryCount(), levels) << "the frames halved the picture and its effects";

        messages.answers = {MessageAnswer::No};
        ASSERT_TRUE(graph->Menus().Run(CommandClose));
        ASSERT_EQ(View->Tabs().size(), 1u);
        Draw();
        EXPECT_EQ(PixelBuffer::LiveCount(), buffers);
        EXPECT_EQ(PixelBuffer::LiveBytes(), bytes);
        EXPECT_EQ(Pyramid().EntryCount(), levels);
        EXPECT_EQ(PixelMemory::KeptBytes(), 0) << "freed blocks of the picture's sizes are kept";
    }
}

}  // namespace
}  // namespace ormolite::shell::testing
