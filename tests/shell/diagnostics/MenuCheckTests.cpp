#include "shell/diagnostics/MenuCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "core/base/Errors.h"
#include "core/model/Localizer.h"
#include "core/project/DocumentFiles.h"
#include "core/project/Png.h"
#include "core/render/EffectRendering.h"
#include "core/workspace/SessionFiles.h"
#include "shell/diagnostics/SelfTest.h"
#include "tests/TestSupport.h"
#include "tests/shell/diagnostics/SelfTestWindowFake.h"

namespace ormolite::shell::testing {
namespace {

std::string Listed(const MenuCheck::Result& result) { return result.ToString(); }

// Stands in for the platform's JPEG codec: writes PNG bytes, which the core's decoder reads back.
class PngAsJpeg final : public BasicEditorServices {
public:
    std::optional<std::vector<uint8_t>> EncodeJpeg(const PixelBuffer& pixels, double, double, double, double) const override {
        return Png::Encode(const_cast<PixelBuffer&>(pixels));
    }
};

// A clipboard that gives back a copy of what was put last, with its placement.
std::optional<ClipboardImage> Echo(FakeClipboard& board) {
    if (board.Images.empty()) return std::nullopt;
    const PixelBufferPtr& last = board.Images.back().Get();
    return ClipboardImage{PixelRegion::Copy(last, PixelRect{0, 0, last->Width(), last->Height()}), board.Placements.back()};
}

TEST(MenuCheckTest, ACleanRunPassesInBothLanguagesAndPutsTheLanguageBack) {
    Localizer::SetCurrent(Language::English);
    // The effect cache is process-wide and the check empties it: count from an empty one.
    EffectRendering::ClearCache();
    const int32_t live = PixelBuffer::LiveCount();
    {
        // A small window: the check draws a frame after every command, and the frame's size changes
        // nothing that it checks.
        FakeSelfTestWindow window(320, 200, false);
        PngAsJpeg codecs;
        window.Codecs = &codecs;
        window.Board().Source = [&window] { return Echo(window.Board()); };
        PixelBufferRef image = SelfTest::Synthesize(256, 256);
        const MenuCheck::Result result = MenuCheck::Run(window, image.Get());
        EXPECT_TRUE(result.Passed()) << Listed(result);
        EXPECT_GT(result.Items, 100) << Listed(result);
        EXPECT_GT(result.CommandsRun, 50) << Listed(result);
        EXPECT_TRUE(MenuCheck::ReadsAs(result.KoreanUndo, Language::Korean)) << result.KoreanUndo;
        EXPECT_EQ(result.Jpeg, "ok");
        EXPECT_EQ(result.Clipboard, "ok");
        EXPECT_EQ(window.Sent, std::vector<int32_t>{702});
        EXPECT_EQ(window.Dialogs().Asked, 0);
        window.View().CloseAllTabs();
        EffectRendering::ClearCache();
    }
    EXPECT_EQ(Localizer::Current(), Language::English);
    EXPECT_EQ(PixelBuffer::LiveCount(), live);
}

TEST(MenuCheckReadsAs, JudgesTheTextBeforeItsMarkersAndSpaces) {
    const std::string english(Localizer::Text(TextKey::LanguageEnglish, Language::English));
    const std::string korean(Localizer::Text(TextKey::LanguageKorean, Language::Korean));
    struct Case {
        std::string text;
        Language language;
        bool expected;
    };
    const std::vector<Case> cases{
        {"&File", Language::English, true},
        {"\xED\x8C\x8C\xEC\x9D\xBC(&F)", Language::Korean, true},  // 파일(&F)
        {"File", Language::Korean, false},                          // an English label under Korean
        {"\xED\x8C\x8C\xEC\x9D\xBC", Language::English, false},
        {"  Fit on Screen \t", Language::English, true},
        {"", Language::English, false},
        {" & ", Language::Korean, false},
        {english, Language::Korean, true},  // each language's own name reads as any
        {korean, Language::English, true},
        {"AppTitle", Language::English, false},  // a key's name is a missing text, not a label
        {"MenuFile", Language::Korean, false},
        {"100%", Language::English, true},  // no letters: no exemption, it simply has no Hangul
        {"100%", Language::Korean, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MenuCheck::ReadsAs(c.text, c.language), c.expected)
            << "\"" << c.text << "\" as " << (c.language == Language::Korean ? "ko" : "en");
}

TEST(MenuCheckReady, ChoosesLayersFromTheTopUntilTheCommandIsEnabled) {
    FakeSelfTestWindow window(64, 48, false);
    CanvasView& view = window.View();
    auto command = [&](std::function<bool()> test) {
        return Command(999, TextKey::AppTitle, MakeCommandFunction<void()>([] {}),
                       test ? MakeCommandFunction<bool()>(std::move(test)) : nullptr);
    };
    EXPECT_TRUE(MenuCheck::Ready(command(nullptr), view));
    EXPECT_FALSE(MenuCheck::Ready(command([] { return false; }), view));  // no document

    PixelBufferRef image = SelfTest::Synthesize(16, 8);
    PixelBufferRef copy = PixelRegion::Copy(image.Get(), PixelRect{0, 0, 16, 8});
    view.Open(SessionFiles::FromImage(copy.Get(), "bottom"), std::nullopt, std::nullopt, false);
    static_cast<void>(copy.Detach());
    view.AddLayer();
    view.AddLayer();
    const auto layers = view.Document()->Layers;
    const Guid bottom = layers[0]->Id, middle = layers[1]->Id;
    std::vector<Guid> tried;
    EXPECT_TRUE(MenuCheck::Ready(command([&] { tried.push_back(*view.Primary()); return *view.Primary() == middle; }), view));
    EXPECT_EQ(view.Primary(), middle);
    EXPECT_EQ(tried.front(), layers[2]->Id);  // the first try is the layer already chosen, the top one
    EXPECT_FALSE(MenuCheck::Ready(command([&] { return view.Primary() == std::optional<Guid>(); }), view));
    EXPECT_EQ(view.Primary(), bottom);  // the last layer tried stays chosen
    view.CloseAllTabs();
}

TEST(MenuCheckClipboard, ComesBackWithItsPlacementOrSaysWhatWentWrong) {
    PixelBufferRef image = SelfTest::Synthesize(16, 8);
    struct Case {
        const char* name;
        std::function<std::optional<ClipboardImage>(FakeClipboard&)> answer;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"nothing comes back", [](FakeClipboard&) { return std::nullopt; }, "unavailable"},
        {"an equal copy", [](FakeClipboard& board) { return Echo(board); }, "ok"},
        {"no placement",
         [](FakeClipboard& board) {
             std::optional<ClipboardImage> back = Echo(board);
             back->Placement.reset();
             return back;
         },
         "the copy's placement was lost"},
        {"moved",
         [](FakeClipboard& board) {
             std::optional<ClipboardImage> back = Echo(board);
             back->Placement->Origin.X += 1;
             return back;
         },
         "the copy's placement was lost"},
        {"another size",
         [](FakeClipboard&) { return std::optional<ClipboardImage>(ClipboardImage{PixelBuffer::Allocate(3, 2), std::nullopt}); },
         "came back 3x2"},
    };
    const int32_t live = PixelBuffer::LiveCount();
    for (const Case& c : cases) {
        {
            FakeClipboard board;
            board.Source = [&] { return c.answer(board); };
            EXPECT_EQ(MenuCheck::ClipboardRoundTrip(board, image.Get()), c.expected) << c.name;
            ASSERT_EQ(board.Placements.size(), 1u);
            EXPECT_EQ(board.Placements[0].Origin, (Point{3, 4}));
        }
        EXPECT_EQ(PixelBuffer::LiveCount(), live) << c.name;  // what came back is released
    }
}

// Codecs that fail in the ways a platform's can.
class FailingCodecs final : public BasicEditorServices {
public:
    bool refuseWrite = false;
    std::optional<std::vector<uint8_t>> EncodeJpeg(const PixelBuffer& pixels, double, double, double, double) const override {
        if (refuseWrite) throw FormatError("The JPEG image could not be written: no space left.");
        return Png::Encode(const_cast<PixelBuffer&>(pixels));
    }
    PixelBufferRef DecodeImage(std::span<const uint8_t>) const override { return PixelBuffer::Allocate(8, 3); }
};

TEST(MenuCheckJpeg, ReadsBackAtTheDocumentsSizeOrSaysWhyNot) {
    FakeSelfTestWindow window(64, 48, false);
    EXPECT_EQ(MenuCheck::JpegRoundTrip(window), "no document");

    PixelBufferRef image = SelfTest::Synthesize(16, 8);
    window.DropImage(Png::Encode(*image.Get()));
    EXPECT_EQ(MenuCheck::JpegRoundTrip(window), MenuCheck::NoJpegCodec);  // the core has no JPEG encoder

    PngAsJpeg good;
    window.Codecs = &good;
    EXPECT_EQ(MenuCheck::JpegRoundTrip(window), "ok");

    FailingCodecs failing;
    window.Codecs = &failing;
    EXPECT_EQ(MenuCheck::JpegRoundTrip(window), "read back 8x3 for 16x8");
    failing.refuseWrite = true;
    EXPECT_EQ(MenuCheck::JpegRoundTrip(window), "The JPEG image could not be written: no space left.");

    // Every file written is gone again. The paths themselves are checked, not a count of the temporary
    // folder's files: other test processes may write theirs there at the same time.
    EXPECT_EQ(window.JpegPaths.size(), 4u);
    for (const std::string& path : window.JpegPaths) EXPECT_FALSE(std::filesystem::exists(DocumentFiles::PathOf(path))) << path;
    window.View().CloseAllTabs();
}

}  // namespace
}  // namespace ormolite::shell::testing
