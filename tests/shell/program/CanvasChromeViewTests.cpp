#include "shell/program/CanvasChromeView.h"

#include <gtest/gtest.h>

#include "shell/canvas/CanvasView.h"
#include "tests/shell/canvas/CanvasTestSupport.h"

namespace ormolite::shell::testing {
namespace {

class CanvasChromeViewTest : public CanvasFixture {
protected:
    CanvasChromeView Facts{*View};
};

TEST_F(CanvasChromeViewTest, FactsFollowTheViewAndChangesGoToIt) {
    EXPECT_EQ(Facts.Document(), std::nullopt);

    OpenDocument(40, 30, {PixelLayer("Ink", 40, 30)});
    std::optional<DocumentFacts> facts = Facts.Document();
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->Width, 40);
    EXPECT_EQ(facts->Height, 30);
    EXPECT_EQ(facts->Resolution, 72);
    EXPECT_EQ(facts->Title, View->Title());
    EXPECT_GT(facts->Zoom, 0);

    Facts.SetResolution(150);
    EXPECT_EQ(Facts.Document()->Resolution, 150);
    Facts.ResizeCanvas(50, 20, 4, std::nullopt);
    EXPECT_EQ(Facts.Document()->Width, 50);
    EXPECT_EQ(Facts.Document()->Height, 20);
    EXPECT_EQ(Facts.BackgroundColor(), View->Settings().BackgroundColor);
    EXPECT_EQ(Facts.ForegroundColor(), View->ForegroundColor());
    EXPECT_FALSE(Facts.IsFiltering());
}

}  // namespace
}  // namespace ormolite::shell::testing
