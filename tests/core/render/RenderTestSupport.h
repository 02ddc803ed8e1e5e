#pragma once
// Helpers for renderer tests: documents built in code, a backend that counts and fails on demand, and
// golden images kept as PNG files beside the tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/CanvasDocument.h"
#include "core/project/Png.h"
#include "core/render/EffectRendering.h"
#include "core/render/SoftwareBackend.h"
#include "tests/TestSupport.h"
#include "tests/core/render/EmptyCacheBufferCheck.h"

namespace ormolite::testing {

// A pixel layer of the image at (x, y), one document pixel per image pixel.
inline ImageLayer PixelLayer(const PixelBufferPtr& image, double x = 0, double y = 0) {
    ImageLayer layer;
    layer.Name = "layer";
    layer.Image = image;
    layer.Transform.Origin = {x, y};
    layer.Transform.Size = {double(image->Width()), double(image->Height())};
    return layer;
}

inline ImageLayer Folder() {
    ImageLayer layer;
    layer.Name = "folder";
    layer.IsGroup = true;
    return layer;
}

inline CanvasDocument Document(int w, int h, std::vector<ImageLayer> layers) {
    std::vector<ImageLayerPtr> list;
    for (auto& layer : layers) list.push_back(std::make_shared<const ImageLayer>(std::move(layer)));
    CanvasDocument doc;
    doc.Width = w;
    doc.Height = h;
    doc.Layers = EquatableList<ImageLayerPtr>(std::move(list));
    return doc;
}

// A software backend that counts what the renderer asks of it and can fail at the n-th operation
// (surface creation, draw, read or write), to prove that every path cleans up.
class CountingBackend final : public IRenderBackend {
public:
    int Creates = 0, Live = 0, Draws = 0, Reads = 0, Writes = 0, Operations = 0;
    int FailAt = -1;  // the operation number that throws; -1 never

    void Step() {
        ++Operations;
        if (Operations == FailAt) throw std::runtime_error("injected failure");
    }

    class Surface final : public IRenderSurface {
    public:
        Surface(CountingBackend& owner, std::unique_ptr<IRenderSurface> inner) : owner_(owner), inner_(std::move(inner)) {}
        ~Surface() override { Dispose(); }
        int32_t Width() const override { return inner_->Width(); }
        int32_t Height() const override { return inner_->Height(); }
        void Clear() override { inner_->Clear(); }
        void Draw(const LayerDraw& d) override {
            owner_.Step();
            ++owner_.Draws;
            inner_->Draw(d);
        }
        void PushClip(const Rect& r) override { inner_->PushClip(r); }
        void PopClip() override { inner_->PopClip(); }
        PixelBufferRef Read() override {
            owner_.Step();
            ++owner_.Reads;
            return inner_->Read();
        }
        void Write(const PixelBufferPtr& p) override {
            owner_.Step();
            ++owner_.Writes;
            inner_->Write(p);
        }
        void Dispose() override {
            if (disposed_) return;
            disposed_ = true;
            --owner_.Live;
            inner_->Dispose();
        }
        IRenderSurface& Inner() { return *inner_; }

    private:
        CountingBackend& owner_;
        std::unique_ptr<IRenderSurface> inner_;
        bool disposed_ = false;
    };

    std::string Name() const override { return "counting"; }
    std::unique_ptr<IRenderSurface> CreateSurface(int32_t w, int32_t h) override {
        Step();
        ++Creates;
        auto surface = std::make_unique<Surface>(*this, inner_.CreateSurface(w, h));
        ++Live;
        return surface;
    }
    std::unique_ptr<IRenderSurface> CreateWindowSurface(int32_t w, int32_t h) override {
        return inner_.CreateWindowSurface(w, h);
    }
    void Dispose() override { inner_.Dispose(); }
    void ResetCounts() { Creates = Draws = Reads = Writes = Operations = 0; }

private:
    SoftwareRenderBackend inner_;
};

// A fixture that checks, with the effect cache empty at both ends, that every buffer a test made was
// released.
class RenderFixture : public ::testing::Test {
private:
    EmptyCacheBufferCheck check_;
};

inline std::string GoldenPath(const std::string& name) {
    return std::string(ORMOLITE_SOURCE_DIR) + "/tests/core/render/golden/" + name + ".png";
}

// Compares the pixels with the golden PNG of that name, each byte within `tolerance` (0: byte for byte;
// premultiplied pixels survive the codec's unpremultiply / premultiply round trip exactly). With
// ORMOLITE_UPDATE_GOLDEN set the golden is written instead.
inline void ExpectGolden(PixelBuffer& pixels, const std::string& name, int tolerance = 0) {
    const std::string path = GoldenPath(name);
    if (std::getenv("ORMOLITE_UPDATE_GOLDEN")) {
        const std::vector<uint8_t> bytes = Png::Encode(pixels);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ASSERT_TRUE(out.good()) << "cannot write " << path;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "no golden image " << path << " (run with ORMOLITE_UPDATE_GOLDEN=1 to make it)";
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PixelBufferRef golden = Png::Decode(bytes);
    ASSERT_EQ(golden->Width(), pixels.Width()) << name;
    ASSERT_EQ(golden->Height(), pixels.Height()) << name;
    int mismatches = 0;
    for (int y = 0; y < pixels.Height(); ++y) {
        for (int x = 0; x < pixels.Width(); ++x) {
            const Rgba a = GetPixel(pixels, x, y), b = GetPixel(*golden, x, y);
            const bool close = std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance &&
                               std::abs(a.B - b.B) <= tolerance && std::abs(a.A - b.A) <= tolerance;
            if (!close && ++mismatches <= 5)
                ADD_FAILURE() << name << " differs at (" << x << ", " << y << "): " << a.ToString() << " vs golden "
                              << b.ToString();
        }
    }
    EXPECT_EQ(mismatches, 0) << name;
}

}  // namespace ormolite::testing
