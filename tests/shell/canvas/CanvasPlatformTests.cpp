/*
 * Checks that ModifierKeys prints all three flags by name, in Shift, Control, Alt order, and
 * compares by flag values alone.
 */
#include "shell/canvas/CanvasPlatform.h"

#include <gtest/gtest.h>

namespace ormolite::shell {
namespace {

TEST(ModifierKeysTest, PrintsAndComparesByValue) {
    const ModifierKeys shiftAlt{.Shift = true, .Alt = true};
    EXPECT_EQ(shiftAlt.ToString(), "ModifierKeys { Shift = True, Control = False, Alt = True }");
    EXPECT_EQ(shiftAlt, (ModifierKeys{true, false, true}));
    EXPECT_NE(shiftAlt, ModifierKeys{});
}

}  // namespace
}  // namespace ormolite::shell
