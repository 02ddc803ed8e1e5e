// A scripted session over two tabs, as a person would run it from the menus and panels: layer, canvas,
// image, selection, pixel and mask commands, undo and redo, switching tabs, with every step's name in
// English and Korean. And the cost of switching between two large documents: no pixel is copied.
#include <string>
#include <vector>

#include "tests/shell/canvas/CanvasTestSupport.h"

namespace ormolite::shell::testing {
namespace {

// The names of the undo list, oldest first, in the current language.
std::vector<std::string> StepNames(const CanvasView& view) {
    std::vector<std::string> names;
    for (const DocumentHistory::Entry& entry : view.History().UndoEntries()) names.push_back(entry.Name.DisplayText());
    return names;
}

// Buffers made since `before` was: serial numbers count every buffer the process makes.
int64_t BuffersMadeSince(uint64_t before) {
    const PixelBufferRef probe = PixelBuffer::Allocate(1, 1);
    return static_cast<int64_t>(probe->SerialNumber() - before) - 1;
}

uint64_t SerialNow() {
    const PixelBufferRef probe = PixelBuffer::Allocate(1, 1);
    return probe->SerialNumber();
}

TEST_F(CanvasFixture, ScriptedSessionOverTwoTabs) {
    View->Resize(Rect{48, 72, 968, 702}, 1280, 800, 1);

    // Tab 1: a photo with a background; tab 2: a blank canvas from the new-canvas sheet.
    const std::vector<Guid> photo = OpenDocument(200, 100,
                                                 {PixelLayer("Background", 200, 100, Rgba{255, 255, 255, 255}),
                                                  PixelLayer("Photo", 120, 80, Rgba{40, 80, 120, 255}, {40, 10})},
                                                 "C:\\Pictures\\trip.orml");
    ASSERT_EQ(View->Primary(), photo[1]);
    EXPECT_EQ(View->Title(), "trip");
    View->AddLayer();                              // New Layer, above Photo, chosen
    View->SelectAll();                             // no step
    View->Fill(true);                              // black over the new layer
    View->ClickLayer(photo[1], false, false, {});  // choose Photo
    View->SetBlendMode(LayerBlendMode::Multiply);
    View->FlipCanvas(true);  // the selection (everything) follows
    View->Choose(photo[1]);
    View->AddHideMask();  // hides the selection: all of Photo
    ASSERT_TRUE(View->EditingMask());
    View->Combine(std::make_shared<const DocumentSelection>(DocumentSelection::Rectangle({50, 20, 40, 40})), false,
                  false);
    View->Invert();                                // reveals the square through the mask
    View->ClickLayer(photo[1], false, false, {});  // back to the pixels
    EXPECT_FALSE(View->EditingMask());
    View->LayerViaCopy();  // the square of Photo on a layer of its own
    View->ResizeImage(100, 50, 144);

    const std::vector<std::string> english{"New Layer",         "Fill with Foreground Color",
                                           "Blend Mode",        "Flip Canvas Horizontal",
                                           "Add Hide-All Mask", "Invert Mask",
                                           "Layer via Copy",    "Image Size"};
    EXPECT_EQ(StepNames(*View), english);
    {
        LanguageScope korean(Language::Korean);
        const std::vector<std::string> hangul{
            "새 레이어",   "전경색으로 칠하기", "혼합 모드",  "캔버스 가로로 뒤집기", "모두 숨기는 마스크 추가",
            "마스크 반전", "복사한 레이어",     "이미지 크기"};
        EXPECT_EQ(StepNames(*View), hangul);
    }
    const CanvasDocumentPtr tripDone = View->Document();
    EXPECT_EQ(tripDone->Width, 100);
    EXPECT_EQ(tripDone->Layers.Count(), 4);
    EXPECT_EQ(tripDone->Layer(photo[1])->BlendMode, LayerBlendMode::Multiply);
    EXPECT_TRUE(tripDone->Layer(photo[1])->Mask);
    EXPECT_EQ(View->Selection()->Bounds(), (Rect{25, 10, 20, 20}));  // flipped, then halved
    const Guid viaCopy = *View->Primary();
    EXPECT_EQ(tripDone->IndexOf(viaCopy), tripDone->IndexOf(photo[1]) + 1);

    // Tab 2.
    OpenDocument(1600, 1000, {EmptyLayer("Layer 1", 1600, 1000)});
    EXPECT_TRUE(View->IsPristineBlankCanvas(*View->Document()));
    std::vector<NamedImage> images;
    images.push_back({Filled(300, 200, 9, 9, 9, 255), "scan"});
    ASSERT_TRUE(View->AddImages(std::move(images)));
    EXPECT_EQ(View->Document()->Width, 300);
    View->SelectAll();
    View->ResizeCanvas(400, 200, 3, Rgba{255, 0, 0, 255});  // anchored left, grown to the right
    EXPECT_EQ(View->Selection()->Bounds(), (Rect{0, 0, 300, 200}));
    View->AddMask();
    View->DeleteMask();
    EXPECT_EQ(StepNames(*View),
              (std::vector<std::string>{"Import Images", "Canvas Size", "Add Layer Mask", "Delete Layer Mask"}));

    // Undo two steps here, then look at tab 1, which kept its state.
    View->Undo();
    View->Undo();
    EXPECT_EQ(View->Document()->Layers.Count(), 2);  // the extension and the scan
    View->SwitchTo(0);
    EXPECT_EQ(View->Document(), tripDone);
    EXPECT_EQ(View->Primary(), viaCopy);
    EXPECT_EQ(View->Selection()->Bounds(), (Rect{25, 10, 20, 20}));
    EXPECT_EQ(StepNames(*View).size(), english.size());

    // Undo in tab 1 back to before the blend mode; redo one step.
    for (int i = 0; i < 6; ++i) View->Undo();
    EXPECT_EQ(View->Document()->Layer(photo[1])->BlendMode, LayerBlendMode::Normal);
    EXPECT_EQ(View->Primary(), photo[1]);  // chosen as the undone step found it
    EXPECT_EQ(View->UndoName(), "Fill with Foreground Color");
    View->Redo();
    EXPECT_EQ(View->Document()->Layer(photo[1])->BlendMode, LayerBlendMode::Multiply);
    // A new step drops what could be redone.
    View->ToggleVisibility();
    EXPECT_FALSE(View->CanRedo());
    EXPECT_EQ(StepNames(*View),
              (std::vector<std::string>{"New Layer", "Fill with Foreground Color", "Blend Mode", "Hide Layer"}));

    // Tab 2 still has its two redo steps.
    View->CycleTabs(1);
    EXPECT_TRUE(View->CanRedo());
    View->Redo();
    EXPECT_EQ(View->UndoName(), "Add Layer Mask");
    View->Close();
    EXPECT_EQ(View->ActiveTab(), 0);
    EXPECT_EQ(View->Title(), "trip");
}

// ---- Switching between large documents copies no pixel ----

TEST_F(CanvasFixture, SwitchingBetweenLargeTabsAndRunningLayerCommandsCopiesNoPixels) {
    // 10,000 x 10,000 pixels a layer; the memory is never touched, so the test stays small.
    auto large = [] {
        ImageLayer layer;
        layer.Name = "Large";
        layer.Transform = LayerTransform{Point{0, 0}, Size{10000, 10000}};
        layer.Image = PixelBuffer::Allocate(10000, 10000).Detach();
        return std::make_shared<const ImageLayer>(std::move(layer));
    };
    const Guid first = OpenDocument(10000, 10000, {large()})[0];
    const Guid second = OpenDocument(10000, 10000, {large()})[0];
    const int32_t liveCount = PixelBuffer::LiveCount();
    const int64_t liveBytes = PixelBuffer::LiveBytes();
    const uint64_t serial = SerialNow();

    for (int round = 0; round < 5; ++round) {
        View->SwitchTo(0);
        View->AddLayer();
        View->MoveLayer(-1);
        View->ToggleVisibility(first);
        View->SetBlendMode(LayerBlendMode::Screen);
        View->SwitchTo(1);
        View->ToggleVisibility(second);
        View->Undo();
        View->Redo();
    }
    EXPECT_EQ(BuffersMadeSince(serial), 0);
    EXPECT_EQ(PixelBuffer::LiveCount(), liveCount);
    EXPECT_EQ(PixelBuffer::LiveBytes(), liveBytes);
    EXPECT_EQ(liveBytes >= int64_t(2) * 10000 * 10000 * 4, true);
}

}  // namespace
}  // namespace ormolite::shell::testing
