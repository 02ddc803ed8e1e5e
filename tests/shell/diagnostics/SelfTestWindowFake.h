#pragma once
// The self-test's whole window without Windows: a real canvas view on the software backend, the real
// document-file flows (quiet: no boxes, no dialogs), the real command host and command table, the menu
// bar over recorded native menus, the core's own codecs (PNG decoding, no JPEG encoder) and, when asked
// for, the real chrome with its panels drawn by the recording painter. What the whole-program checks do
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
                                                const std::string&) override {
        ++Asked;
        return std::nullopt;
    }
};

class FakeSelfTestWindow final : public ISelfTestWindow {
public:
    // `actions` are the program's own actions behind the command host (none by default: no background
    // removal, no language or help actions).
    FakeSelfTestWindow(int32_t width, int32_t height, bool withChrome, ProgramCommandHost::Actions actions = {})
        : width_(width), height_(height),
          view_(std::make_unique<CanvasView>(std::make_unique<SoftwareRenderBackend>(), glyphs_, platform_)) {
        view_->Resize(width, height, 1.0);
        files_ = std::make_unique<DocumentFlows>(*view_, services_, dialogs_, messages_, true);
        host_ = std::make_unique<ProgramCommandHost>(*view_, *files_, clipboard_, messages_,
                                                     AiRules({}, [] { return std::string("Be kind to layers."); }),
                                                     std::move(actions));
        table_ = AppCommands::Create(*view_, *host_);
        menus_ = std::make_unique<MenuBar>(native_, table_.Commands, table_.Menus);
        if (withChrome) {
            chromeView_ = std::make_unique<CanvasChromeView>(*view_);
            chrome_ = std::make_unique<Chrome>(*chromeView_, chromeHost_, measure_, [] {},
                                               [this](int32_t id) { return menus_->Run(id); });
            panels_ = std::make_unique<Panels>(*view_, *chrome_);
            chrome_->SetPanels(panels_->Callbacks());
            panels_->Tabs().SetCloseTab([this](int32_t index) { files_->CloseTab(index); });
            files_->SetChrome(chrome_.get());
            host_->SetChrome(chrome_.get());
            menus_->Busy = [this] { return chrome_->HasSheet() || files_->InModal(); };
        }
    }
    ~FakeSelfTestWindow() override {
        // Nothing may reach the chrome while it goes: the flows and the host forget it first.
        files_->SetChrome(nullptr);
        host_->SetChrome(nullptr);
        panels_.reset();
        chrome_.reset();
        menus_.reset();
        host_.reset();
        files_.reset();
        surface_.reset();
        view_.reset();
    }
    FakeSelfTestWindow(const FakeSelfTestWindow&) = delete;
    FakeSelfTestWindow& operator=(const FakeSelfTestWindow&) = delete;

    CanvasView& View() override { return *view_; }
    ICommandHost& Host() override { return *host_; }
    MenuBar& Menus() override { return *menus_; }
    INativeMenus& NativeMenus() override { return native_; }
    Chrome* TheChrome() override { return chrome_.get(); }

    // The chrome is drawn by the recording painter around a canvas area it lays out; the canvas view
    // draws into a software surface of the window's size, which stands for the back buffer.
    void Render(bool present) override {
        if (chrome_) {
            Painter.Clear();
            chrome_->Draw(Painter, width_, height_, 1.0);
        }
        if (!surface_) surface_ = view_->Backend().CreateSurface(width_, height_);
        view_->Render(overlays_, surface_.get());
        ++Frames;
        if (present) ++Presented;
    }
    PixelBufferRef CaptureBackBuffer() override { return surface_ ? surface_->Read() : PixelBufferRef{}; }
    void SendCommand(int32_t id) override {
        Sent.push_back(id);
        menus_->Run(id);
    }

    bool WriteProject(const std::string& path) override {
        Written.push_back(path);
        return files_->Write(path);
    }
    bool OpenPath(const std::string& path) override { return files_->OpenPath(path); }
    void Drop(const std::vector<std::string>& paths) override { files_->Drop(paths); }
    void DropImage(std::span<const uint8_t> png) override {
        files_->DropImage(png, true, DropDestination{}.WithNewTab(true), std::string("Image"));
    }

    // Menu check: the codecs the window writes and reads image files with; the core's own (PNG
    // decoding, no JPEG encoder) unless a test gives others.
    bool WriteJpeg(PixelBuffer& pixels, const std::string& path) override {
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
    NoOverlays overlays_;
    std::unique_ptr<CanvasView> view_;
    std::unique_ptr<DocumentFlows> files_;
    std::unique_ptr<ProgramCommandHost> host_;
    CommandTable table_;
    std::unique_ptr<MenuBar> menus_;
    std::unique_ptr<CanvasChromeView> chromeView_;
    std::unique_ptr<Chrome> chrome_;
    std::unique_ptr<Panels> panels_;
    std::unique_ptr<IRenderSurface> surface_;
};

}  // namespace ormolite::shell::testing
