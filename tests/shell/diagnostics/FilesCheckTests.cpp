#include "shell/diagnostics/FilesCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

#include "core/render/EffectRendering.h"
#include "core/workspace/SessionFiles.h"
#include "shell/diagnostics/SelfTest.h"
#include "tests/TestSupport.h"
#include "tests/shell/diagnostics/SelfTestWindowFake.h"

namespace ormolite::shell::testing {
namespace {

std::string Listed(const FilesCheck::Result& result) {
    std::string text = result.ToString();
    for (const std::string& error : result.Errors) text += "\n  " + error;
    return text;
}

bool Lists(const FilesCheck::Result& result, const std::string& message) {
    const auto& errors = result.Errors.Vector();
    return std::find(errors.begin(), errors.end(), message) != errors.end();
}

// The check's own folder, which it must have removed: the one that held the first project written.
// (Counting folders in the temporary folder would race with other tests running the check beside it.)
bool FolderLeft(const std::vector<std::string>& written) {
    return !written.empty() && std::filesystem::exists(std::filesystem::path(written.front()).parent_path());
}

// The fake window with one of its roads broken, as a faulty window would have it.
class BrokenWindow final : public ISelfTestWindow {
public:
    BrokenWindow() : inner(1024, 700, false) {}

    std::function<bool(const std::string&)> openPath = [this](const std::string& path) { return inner.OpenPath(path); };
    std::function<void(const std::vector<std::string>&)> drop = [this](const std::vector<std::string>& paths) {
        inner.Drop(paths);
    };
    std::function<bool(const std::string&)> write = [this](const std::string& path) { return inner.WriteProject(path); };

    CanvasView& View() override { return inner.View(); }
    ICommandHost& Host() override { return inner.Host(); }
    MenuBar& Menus() override { return inner.Menus(); }
    INativeMenus& NativeMenus() override { return inner.NativeMenus(); }
    Chrome* TheChrome() override { return inner.TheChrome(); }
    void Render(bool present) override { inner.Render(present); }
    PixelBufferRef CaptureBackBuffer() override { return inner.CaptureBackBuffer(); }
    void SendCommand(int32_t id) override { inner.SendCommand(id); }
    bool WriteProject(const std::string& path) override { return write(path); }
    bool OpenPath(const std::string& path) override { return openPath(path); }
    void Drop(const std::vector<std::string>& paths) override { drop(paths); }
    void DropImage(std::span<const uint8_t> png) override { inner.DropImage(png); }
    bool WriteJpeg(PixelBuffer& pixels, const std::string& path) override { return inner.WriteJpeg(pixels, path); }
    PixelBufferRef ReadImage(const std::string& path) override { return inner.ReadImage(path); }

    FakeSelfTestWindow inner;
};

class FilesCheckTest : public ::testing::Test {
protected:
    FilesCheck::Result RunIn(ISelfTestWindow& window) {
        PixelBufferRef image = SelfTest::Synthesize(256, 256);
        FilesCheck::Result result = FilesCheck::Run(window, image.Get(), Err);
        EffectRendering::ClearCache();
        return result;
    }
    std::ostringstream Err;
};

TEST_F(FilesCheckTest, ACleanRunPassesAndLeavesNoFolder) {
    // Effect images an earlier test of the shard left cached are no buffers of this run's; the run
    // clears the cache at its end, so it is cleared before the count as well.
    EffectRendering::ClearCache();
    const int32_t live = PixelBuffer::LiveCount();
    {
        FakeSelfTestWindow window(1024, 700, false);
        const FilesCheck::Result result = RunIn(window);
        EXPECT_TRUE(result.Passed()) << Listed(result);
        // The photo, the new layer's folder, the new layer and the Levels adjustment layer.
        EXPECT_EQ(result.Layers, 4);
        EXPECT_EQ(result.MaximumDifference, 0);
        EXPECT_EQ(result.Tabs, 3);
        EXPECT_EQ(window.View().Document(), nullptr);
        EXPECT_EQ(window.Dialogs().Asked, 0);
        EXPECT_EQ(Err.str(), "");
        ASSERT_FALSE(window.Written.empty());
        EXPECT_FALSE(FolderLeft(window.Written));
    }
    EXPECT_EQ(PixelBuffer::LiveCount(), live);
}

TEST_F(FilesCheckTest, AWindowThatBreaksARoadIsReportedInTheCheckWords) {
    struct Case {
        const char* name;
        std::function<void(BrokenWindow&)> breakIt;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"open refuses",
         [](BrokenWindow& w) { w.openPath = [](const std::string&) { return false; }; },
         {"the saved project did not open", "the project opened in tab 0 of 1",
          "the project did not open again for the PSD check", "the saved PSD did not open"}},
        {"drops are ignored",
         [](BrokenWindow& w) { w.drop = [](const std::vector<std::string>&) {}; },
         {"a dropped image did not become a layer", "a dropped image did not mark the document changed",
          "a dropped project did not open in a new tab", "a dropped image opened as \"Untitled\""}},
        {"saving changes the document",
         [](BrokenWindow& w) {
             w.write = [&w](const std::string& path) {
                 const bool written = w.inner.WriteProject(path);
                 w.inner.Menus().Run(520);  // New Layer
                 return written;
             };
         },
         {"saving left the document marked changed",
          "saving as a PSD did not leave the document saved there"}},
    };
    for (const Case& c : cases) {
        BrokenWindow window;
        c.breakIt(window);
        const FilesCheck::Result result = RunIn(window);
        for (const std::string& message : c.expected) EXPECT_TRUE(Lists(result, message)) << c.name << ": " << message << Listed(result);
    }
}

TEST_F(FilesCheckTest, AnExceptionEndsTheRunWithOneEntryAndTheFolderGoes) {
    BrokenWindow window;
    window.openPath = [](const std::string&) -> bool { throw IoError("The disk went away."); };
    const FilesCheck::Result result = RunIn(window);
    ASSERT_FALSE(result.Errors.IsEmpty());
    EXPECT_EQ(result.Errors[result.Errors.Count() - 1], "threw: The disk went away.");
    EXPECT_EQ(result.Layers, 4);
    EXPECT_EQ(result.MaximumDifference, -1);  // not measured yet
    EXPECT_EQ(result.Tabs, 0);
    EXPECT_NE(Err.str().find("The disk went away."), std::string::npos);
    ASSERT_FALSE(window.inner.Written.empty());
    EXPECT_FALSE(FolderLeft(window.inner.Written));
}

// One channel of one pixel changed by 1 is within the project's tolerance, by 2 not; a PSD's tolerance
// is 2, so 3 fails; documents of different sizes are as far apart as can be.
TEST(FilesCheckDifference, IsTheLargestByteDifferenceOfTheRenderings) {
    // The pixels stay this test's reference; the documents only point at them.
    struct Made {
        PixelBufferRef pixels;
        CanvasDocumentPtr document;
    };
    auto make = [](int32_t width, uint8_t green) {
        Made made{ormolite::testing::Filled(width, 8, 10, 100, 30, 255), nullptr};
        made.pixels.Get()->Row(3)[4 * 2 + 1] = green;
        made.document = SessionFiles::FromImage(made.pixels.Get(), "layer");
        return made;
    };
    struct Case {
        int32_t width;
        uint8_t green;
        int32_t expected;
    };
    const Made base = make(8, 100);
    for (const Case& c : {Case{8, 100, 0}, Case{8, 101, 1}, Case{8, 98, 2}, Case{8, 103, 3}, Case{9, 100, 255}}) {
        const Made other = make(c.width, c.green);
        EXPECT_EQ(FilesCheck::MaximumDifference(*base.document, *other.document), c.expected)
            << int(c.green) << " at width " << c.width;
    }
}

}  // namespace
}  // namespace ormolite::shell::testing
