#pragma once
// What the canvas benchmarks give a view: a platform with no keys held, a still clock and a fixed seed,
// and a glyph source without fonts (no benchmark here lays out text).
#include "core/text/GlyphSource.h"
#include "shell/canvas/CanvasPlatform.h"

namespace ormolite::shell::bench {

class QuietPlatform final : public ICanvasPlatform {
public:
    ModifierKeys Modifiers() const override { return {}; }
    bool SpaceHeld() const override { return false; }
    int64_t Milliseconds() const override { return 0; }
    int32_t RandomSeed() override { return 1; }
    void Invalidate() override {}
    void DrawNow() override {}
};

class NoGlyphs final : public IGlyphSource {
public:
    FontMetricsEm Metrics(const TextFace&) override { return {}; }
    GlyphShape Glyph(const TextFace&, int32_t) override { return {}; }
    double Kerning(const TextFace&, int32_t, int32_t) override { return 0; }
};

}  // namespace ormolite::shell::bench
