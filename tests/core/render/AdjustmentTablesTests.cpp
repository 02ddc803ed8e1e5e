// The exposure curve and the gradient-map colour table.
#include <gtest/gtest.h>

#include <cmath>

#include "core/model/ExposureSettings.h"
#include "core/model/GradientMapSettings.h"

namespace ormolite {
namespace {

double Linear(int level) {
    const double v = level / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

TEST(ExposureTable, DefaultsReproduceEveryLevel) {
    const auto table = ExposureSettings().Table();
    for (int i = 0; i < 256; ++i) EXPECT_NEAR(table[i], i / 255.0, 1e-6) << i;
}

TEST(ExposureTable, WorkedExamples) {
    // One stop doubles the linear light: level 128 (linear 0.2158) becomes linear 0.4317, about 0.69.
    const auto brighter = ExposureSettings{1, 0, 1}.Table();
    EXPECT_NEAR(Linear(128), 0.2158605, 1e-6);
    EXPECT_NEAR(brighter[128], 0.688445, 1e-5);
    EXPECT_EQ(brighter[255], 1.0f);  // clamped

    // Offset -0.5 crushes every level whose linear value is at most 0.5.
    const auto crushed = ExposureSettings{0, -0.5, 1}.Table();
    for (int i = 0; i < 256; ++i) {
        if (Linear(i) <= 0.5)
            EXPECT_EQ(crushed[i], 0.0f) << i;
        else
            EXPECT_GT(crushed[i], 0.0f) << i;
    }

    const auto blown = ExposureSettings{20, 0, 1}.Table();
    EXPECT_EQ(blown[0], 0.0f);
    for (int i = 1; i < 256; ++i) EXPECT_EQ(blown[i], 1.0f) << i;

    // Worked tables (computed independently in double precision, rounded to float).
    struct Row { int level; float gamma2, darkerRaised; };
    const Row rows[] = {
        {0, 0.0f, 0.34919020533561707f},          {1, 0.14015375077724457f, 0.3494457006454468f},
        {10, 0.2602900266647339f, 0.35173487663269043f}, {64, 0.5131630897521973f, 0.38950997591018677f},
        {128, 0.7115465402603149f, 0.49334198236465454f}, {200, 0.8859973549842834f, 0.6567057967185974f},
        {255, 1.0f, 0.797737717628479f},
    };
    const auto gamma2 = ExposureSettings{0, 0, 2}.Table();
    const auto darkerRaised = ExposureSettings{-1, 0.1, 1}.Table();
    for (const Row& r : rows) {
        EXPECT_NEAR(gamma2[r.level], r.gamma2, 1e-7) << r.level;
        EXPECT_NEAR(darkerRaised[r.level], r.darkerRaised, 1e-7) << r.level;
    }
}

TEST(GradientMapTable, WorkedExamples) {
    const auto grey = GradientMapSettings().Table();
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(grey[i * 3 + c], i) << i;

    const GradientMapSettings redBlue{{1, 0, 0}, {0, 0, 1}, true};
    const auto reversed = redBlue.Table();
    struct Entry { int index, r, g, b; };
    for (const Entry& e : {Entry{0, 0, 0, 255}, Entry{255, 255, 0, 0}, Entry{128, 128, 0, 127}, Entry{64, 64, 0, 191}}) {
        EXPECT_EQ(reversed[e.index * 3 + 0], e.r) << e.index;
        EXPECT_EQ(reversed[e.index * 3 + 1], e.g) << e.index;
        EXPECT_EQ(reversed[e.index * 3 + 2], e.b) << e.index;
    }
    const auto notReversed = redBlue.WithReversed(false).Table();
    EXPECT_EQ(notReversed[0], 255);
    EXPECT_EQ(notReversed[2], 0);

    // 127.5 rounds away from zero.
    const auto half = GradientMapSettings{{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, false}.Table();
    for (uint8_t v : half) ASSERT_EQ(v, 128);
}

}  // namespace
}  // namespace ormolite
