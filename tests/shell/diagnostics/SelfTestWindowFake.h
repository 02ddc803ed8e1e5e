#pragma once
// The self-test's whole window without Windows: a real canvas view on the software backend with the
// program's own graph of parts around it (WindowGraph, as the window makes it: the document-file flows,
// quiet here, the command host and command table, the menu bar over recorded native menus and, when asked
// for, the chrome with its panels drawn by the recording painter), and the core's own codecs (PNG
// decoding, no JPEG encoder). What the whole-program checks do
// through it is what they do in the program, except for the chrome's pixels, which only a real painter
// makes.
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/automation/AiRules.h"
#include "core/base/Errors.h"
#include "core/project/DocumentFiles.h"
#include "core/workspace/BasicEditorServices.h"
#include "shell/chrome/AppCommands.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/MenuBar.h"
#include "shell/chrome/Panels.h"
#include "shell/diagnostics/SelfTestDevice.h"
#include "shell/diagnostics/SelfTestWindow.h"
#include "shell/platform/DropDestination.h"
#include "shell/program/CanvasChromeView.h"
#include "shell/program/DocumentFlows.h"
#include "shell/program/ProgramCommandHost.h"
#include "shell/program/WindowGraph.h"
#include "tests/shell/canvas/CanvasTestSupport.h"
#include "tests/shell/chrome/ChromeFakes.h"
#include "tests/shell/chrome/CommandFakes.h"

namespace ormolite::shell::testing {

// Dialogs that are never answered: the window's flows are quiet, so reaching one is the check's fault.
class UnansweredDialogs final : public ICanvasDialogs {
public:
    int32_t Asked = 0;
    std::vector<std::string> ChooseFilesToOpen(const std::string&, const std::vector<FileFilter>&, bool) override {
        ++Asked;
        return {};
    }
    std::optional<std::string> ChooseFileToSave(const std::string&, const std::vector<FileFilter>&, const std::string&,
                                                const std::string&, const std::string&) override {
        ++Asked;
        return std::nullopt;
    }
};

class FakeSelfTestWindow final : public ISelfTestWindow {
public:
    // `actions` are the program's own actions behind the command host (none by default: no background
    // removal, no language or help actions). The parts around the view are the program's own graph.
    FakeSelfTestWindow(int32_t width, int32_t height, bool withChrome, ProgramCommandHost::Actions actions = {})
        : width_(width), height_(height), actions_(std::move(actions)),
          view_(std::make_unique<CanvasView>(std::make_unique<SoftwareRenderBackend>(), glyphs_, platform_)) {
        view_->Resize(width, height, 1.0);
        WindowNeeds needs{.View = *view_,
                          .Services = services_,
                          .Dialogs = dialogs_,
                          .Messages = messages_,
                          .Clipboard = clipboard_,
                          .Menus = native_,
                          .Actions = actions_,
                          .Rules = AiRules({}, [] { return std::string("Be kind to layers."); }),
                          .Quiet = true};
        if (withChrome)
            graph_ = std::make_unique<WindowGraph>(std::move(needs),
                                                   ChromeNeeds{.Host = chromeHost_, .Measure = measure_, .Fonts = fonts_});
        else
            graph_ = std::make_unique<WindowGraph>(std::move(needs));
    }
    ~FakeSelfTestWindow() override {
        graph_.reset();
        surface_.reset();
        view_.reset();
    }
    FakeSelfTestWindow(const FakeSelfTestWindow&) = delete;
    FakeSelfTestWindow& operator=(const FakeSelfTestWindow&) = delete;

    CanvasView& View() override { return *view_; }
    ICommandHost& Host() override { return graph_->Host(); }
    MenuBar& Menus() override { return graph_->Menus(); }
    INativeMenus& NativeMenus() override { return native_; }
    Chrome* TheChrome() override { return graph_->TheChrome(); }

    // The chrome is drawn by the recording painter around a canvas area it lays out; the canvas view
    // draws into a software surface of the window's size, which stands for the back buffer.
    void Render(bool present) override {
        if (Chrome* chrome = graph_->TheChrome()) {
            Painter.Clear();
            chrome->Draw(Painter, width_, height_, 1.0);
        }
        if (!surface_) surface_ = view_->Backend().CreateSurface(width_, height_);
        view_->Render(overlays_, surface_.get());
        ++Frames;
        if (present) ++Presented;
    }
    PixelBufferRef CaptureBackBuffer() override { return surface_ ? surface_->Read() : PixelBufferRef{}; }
    void SendCommand(int32_t id) override {
        Sent.push_back(id);
        graph_->Menus().Run(id);
    }

    bool WriteProject(const std::string& path) override {
        Written.push_back(path);
        return graph_->Files().Write(path);
    }
    bool OpenPath(const std::string& path) override { return graph_->Files().OpenPath(path); }
    void Drop(const std::vector<std::string>& paths) override { graph_->Files().Drop(paths); }
    void DropImage(std::span<const uint8_t> png) override {
        graph_->Files().DropImage(png, true, DropDestination{}.WithNewTab(true), std::string("Image"));
    }

    // Menu check: the codecs the window writes and reads image files with; the core's own (PNG
    // decoding, no JPEG encoder) unless a test gives others.
    bool WriteJpeg(PixelBuffer& pixels, const std::string& path) override {
        JpegPaths.push_back(path);
        std::optional<std::vector<uint8_t>> bytes = Codecs->EncodeJpeg(pixels, 0.9, 1, 1, 1);
        if (!bytes) return false;
        std::ofstream file(DocumentFiles::PathOf(path), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
        if (!file.flush()) throw IoError("The file " + path + " could not be written.");
        return true;
    }
    PixelBufferRef ReadImage(const std::string& path) override {
        std::ifstream file(DocumentFiles::PathOf(path), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return Codecs->DecodeImage(bytes);
    }
    const BasicEditorServices* Codecs = &services_;
    std::vector<std::string> JpegPaths;  // every path a JPEG was to be written to
    // UI check
    void Present() override { ++Presented; }

    RecordingPainter Painter;
    FakeMessages& Messages() { return messages_; }
    FakeClipboard& Board() { return clipboard_; }
    UnansweredDialogs& Dialogs() { return dialogs_; }
    std::vector<int32_t> Sent;
    std::vector<std::string> Written;  // the project files asked for, in order
    int32_t Frames = 0;
    int32_t Presented = 0;
    // What the window's chrome measures and "draws" its texts with.
    FixedMeasure& Measure() { return measure_; }

private:
    class NoOverlays final : public IOverlayPainter {
    public:
        void Paint(const OverlayList&) override {}
    };
    // A system with no font families installed: the text tool's list is empty.
    class NoFonts final : public IFontFamilies {
    public:
        std::vector<FontFamilyName> Families(bool) override { return {}; }
    };

    int32_t width_, height_;
    ScriptedPlatform platform_;
    FakeGlyphSource glyphs_;
    BasicEditorServices services_;
    UnansweredDialogs dialogs_;
    FakeMessages messages_;
    FakeClipboard clipboard_;
    FakeMenus native_;
    FixedMeasure measure_;
    FakeHost chromeHost_;
    NoFonts fonts_;
    FunctionProgramActions actions_;
    NoOverlays overlays_;
    std::unique_ptr<CanvasView> view_;
    std::unique_ptr<WindowGraph> graph_;
    std::unique_ptr<IRenderSurface> surface_;
};

}  // namespace ormolite::shell::testing
