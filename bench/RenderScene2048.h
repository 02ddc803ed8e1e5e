#pragma once
// The 2048 x 2048 document of 20 layers that the render benchmarks draw: an opaque backdrop, normal,
// multiply and screen layers, a clipping group (a base and two members), a masked folder of three layers
// and one layer with a drop shadow and a stroke. Shared by the Google benchmarks and the plain programs
// that run where Google Benchmark is not built (the worker pool's wake-up under Wine).
#include <memory>
#include <vector>

#include "bench/BenchImages.h"
#include "core/model/CanvasDocument.h"
#include "core/model/LayerEffects.h"
#include "tests/PixelPatterns.h"

namespace ormolite::bench {

// An opaque disc of the colour on a transparent square. The caller owns the reference.
inline PixelBufferRef Disc(int side, uint8_t r, uint8_t g, uint8_t b) {
    PixelBufferRef image = PixelBuffer::Allocate(side, side);
    const double c = side / 2.0, radius = side / 2.0 - 1;
    for (int y = 0; y < side; ++y) {
        uint8_t* row = image->Row(y).data();
        for (int x = 0; x < side; ++x) {
            const double dx = x + 0.5 - c, dy = y + 0.5 - c;
            if (dx * dx + dy * dy > radius * radius) continue;
            row[x * 4 + 0] = r;
            row[x * 4 + 1] = g;
            row[x * 4 + 2] = b;
            row[x * 4 + 3] = 255;
        }
    }
    return image;
}

struct Scene2048 {
    // The buffers the layers show; the document holds them without owning them.
    PixelBufferSet buffers;
    CanvasDocument doc;

    PixelBufferPtr Keep(PixelBufferRef b) { return buffers.Add(std::move(b)); }

    Scene2048() {
        std::vector<ImageLayer> layers;
        layers.push_back(Placed(Keep(testing::PatternImage(2048, 2048, 1)), 0, 0));
        for (int i = 0; i < 8; ++i)  // normal layers, half of them with alpha
            layers.push_back(Placed(Keep(testing::PatternImage(768, 768, 10 + i, i % 2 ? -1 : 255)), 100 + i * 150, 80 + i * 130));
        for (int i = 0; i < 2; ++i)
            layers.push_back(Placed(Keep(testing::PatternImage(1024, 1024, 30 + i)), 200 + i * 700, 900).WithBlendMode(LayerBlendMode::Multiply));
        for (int i = 0; i < 2; ++i)
            layers.push_back(Placed(Keep(testing::PatternImage(1024, 1024, 40 + i)), 900 - i * 600, 300 + i * 800).WithBlendMode(LayerBlendMode::Screen));
        // A clipping group: a disc and two members.
        ImageLayer base = Placed(Keep(Disc(900, 200, 200, 200)), 1000, 1000).WithOpacity(0.9);
        layers.push_back(base);
        layers.push_back(Placed(Keep(testing::PatternImage(1024, 1024, 50)), 950, 950).WithMaskSourceId(base.Id).WithBlendMode(LayerBlendMode::Overlay));
        layers.push_back(Placed(Keep(testing::PatternImage(512, 1024, 51)), 1200, 950).WithMaskSourceId(base.Id).WithOpacity(0.5));
        // A masked folder of three layers.
        ImageLayer folder;
        folder.IsGroup = true;
        folder.Transform = LayerTransform{{0, 0}, {2048, 2048}};
        folder.Mask = LayerMask{}.WithCoverage(Keep(testing::PatternImage(512, 512, 60)));
        layers.push_back(folder);
        for (int i = 0; i < 3; ++i)
            layers.push_back(Placed(Keep(testing::PatternImage(640, 640, 70 + i, -1)), 100 + i * 500, 1300).WithParentId(folder.Id));
        // One layer with a drop shadow and a stroke.
        layers.push_back(Placed(Keep(Disc(600, 40, 90, 200)), 1300, 200)
                             .WithEffects(LayerEffects{}.WithShadow(ShadowEffect{}).WithStroke(StrokeEffect{}.WithSize(6))));

        std::vector<ImageLayerPtr> list;
        for (auto& l : layers) list.push_back(std::make_shared<const ImageLayer>(std::move(l)));
        doc.Width = doc.Height = 2048;
        doc.Layers = EquatableList<ImageLayerPtr>(std::move(list));
    }
};

// One scene for the whole program (its images are large).
inline Scene2048& Shared2048() {
    static Scene2048 scene;
    return scene;
}

}  // namespace ormolite::bench
