#pragma once
// Fixtures of the package store's tests: a scratch folder, a document with every kind of layer, ZIP
// packages built entry by entry, and the comparison of a document with its saved-and-opened copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/model/CanvasDocument.h"
#include "core/project/ProjectStore.h"
#include "core/project/ZipArchive.h"
#include "tests/TestSupport.h"

namespace ormolite::testing {

namespace fs = std::filesystem;

// A new empty folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        path_ = fs::temp_directory_path() / ("ormolite-store-" + Guid::NewGuid().ToString());
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code error;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(path_, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& Path() const { return path_; }
    fs::path operator/(const fs::path& name) const { return path_ / name; }
    // The names of everything directly inside the folder.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path path_;
};

inline std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const fs::path& path, std::span<const uint8_t> bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

using PackageEntries = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// A ZIP archive of exactly these entries, written through the store's own archive writer.
inline void WriteZip(const fs::path& path, const PackageEntries& entries) {
    auto output = IFileSystem::Default().CreateExclusive(path);
    {
        ZipWriter archive(*output);
        for (const auto& [name, bytes] : entries) archive.Add(name, bytes);
        archive.Finish();
    }
    output->Close();
}

// The same entries as files under a folder.
inline void WriteFolder(const fs::path& root, const PackageEntries& entries) {
    for (const auto& [name, bytes] : entries) WriteBytes(root / name, bytes);
}

// Buffers a test made, released when it ends.
struct OwnedBuffers {
    PixelBufferSet Refs;
    PixelBufferPtr Keep(PixelBufferRef buffer) { return Refs.Add(std::move(buffer)); }
};

// A buffer of varied opaque colour with a transparent corner (pixels that survive PNG exactly).
inline PixelBufferRef Pattern(int32_t width, int32_t height, uint8_t seed) {
    auto buffer = PixelBuffer::Allocate(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            if (x < 3 && y < 3) continue;
            SetPixel(*buffer, x, y, uint8_t(x * 7 + seed), uint8_t(y * 11 + seed), uint8_t((x ^ y) + seed), 255);
        }
    return buffer;
}

// A grey mask coverage as masks are kept: red = green = blue, alpha 255.
inline PixelBufferRef GreyMask(int32_t width, int32_t height) {
    auto buffer = PixelBuffer::Allocate(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t v = uint8_t((x * 255) / std::max(1, width - 1));
            SetPixel(*buffer, x, y, v, v, v, 255);
        }
    return buffer;
}

// What a round trip is expected to keep of each layer kind.
struct EveryKind {
    CanvasDocumentPtr Document;
    Guid Background, Folder, Masked, Clipped, Adjustment, LiveText, Shape, Effects, EditedText, EmptyEffects,
        MaskedFolder;
};

// A document with pixels, folders, masks (one disabled and unlinked with its own placement, one on a
// folder), a clipped layer, an adjustment layer, live text, text whose pixels were edited later, a
// shape, effects and an empty effects record.
inline EveryKind EveryKindDocument(OwnedBuffers& owned) {
    EveryKind kinds;
    const LayerTransform canvas{{0, 0}, {64, 48}};
    std::vector<ImageLayerPtr> layers;
    auto add = [&](ImageLayer layer) {
        layers.push_back(std::make_shared<const ImageLayer>(std::move(layer)));
        return layers.back()->Id;
    };

    kinds.Background = add(ImageLayer{}.WithName("Background").WithTransform(canvas).WithImage(owned.Keep(Pattern(64, 48, 1))));
    kinds.Folder = add(ImageLayer{}.WithName("Folder").WithTransform(canvas).WithIsGroup(true));
    LayerMask disabled;
    disabled.Coverage = owned.Keep(GreyMask(20, 10));
    disabled.IsEnabled = false;
    disabled.IsLinked = false;
    disabled.Placement = LayerTransform{{3, 4}, {20, 10}};
    kinds.Masked = add(ImageLayer{}
                           .WithName("Masked")
                           .WithTransform(LayerTransform{{5, 6}, {30, 20}, 15, true, false, LayerSampling::Smooth})
                           .WithImage(owned.Keep(Pattern(30, 20, 2)))
                           .WithParentId(kinds.Folder)
                           .WithOpacity(0.5)
                           .WithBlendMode(LayerBlendMode::Multiply)
                           .WithMask(disabled));
    kinds.Clipped = add(ImageLayer{}
                            .WithName("Clipped")
                            .WithTransform(canvas)
                            .WithImage(owned.Keep(Pattern(16, 16, 3)))
                            .WithParentId(kinds.Folder)
                            .WithMaskSourceId(kinds.Masked)
                            .WithIsVisible(false));
    kinds.Adjustment = add(ImageLayer{}
                               .WithName("Levels")
                               .WithTransform(canvas)
                               .WithAdjustment(LayerAdjustment(AdjustmentKind::Curves).WithHue(12).WithSaturation(-30)));
    auto textImage = owned.Keep(Pattern(40, 12, 4));
    LayerText text;
    text.Text = "Sale \uD55C\uAE00";
    text.Size = 24;
    text.Weight = 700;
    text.Red = 1;
    text.Align = TextAlign::Center;
    text.Warp = TextWarp{TextWarpStyle::Arc, 50, 0, 0};
    text.Runs = std::make_shared<const std::vector<TextRun>>(std::vector<TextRun>{TextRun{}.WithLength(2).WithWeight(400)});
    text.AnchorX = 20;
    text.AnchorY = 6;
    text.Rendered = textImage;
    kinds.LiveText = add(ImageLayer{}.WithName("Sale").WithTransform(LayerTransform{{10, 10}, {40, 12}}).WithImage(textImage).WithText(text));
    kinds.Shape = add(ImageLayer{}
                          .WithName("Star")
                          .WithTransform(LayerTransform{{1, 2}, {8, 8}})
                          .WithImage(owned.Keep(Pattern(8, 8, 5)))
                          .WithShape(LayerShapeStyle{ShapeKind::Star, 0.25, 0.5, 0.75, 2}));
    LayerEffects effects = LayerEffects{}.WithStroke(StrokeEffect{true, 0, 0, 0, 1, 3, StrokePosition::Outside})
                               .WithShadow(ShadowEffect{}.WithDistance(4));
    kinds.Effects = add(ImageLayer{}.WithName("Effects").WithTransform(canvas).WithImage(owned.Keep(Pattern(12, 9, 6))).WithEffects(effects));
    // Text settings over pixels painted after the text was rendered: not live any more.
    auto painted = owned.Keep(Pattern(40, 12, 7));
    kinds.EditedText = add(ImageLayer{}.WithName("Edited").WithTransform(canvas).WithImage(painted).WithText(text));
    kinds.EmptyEffects = add(ImageLayer{}.WithName("Plain").WithTransform(canvas).WithImage(owned.Keep(Pattern(5, 5, 8))).WithEffects(LayerEffects{}));
    LayerMask folderMask;
    folderMask.Coverage = owned.Keep(GreyMask(7, 3));
    kinds.MaskedFolder = add(ImageLayer{}.WithName("Masked folder").WithTransform(canvas).WithIsGroup(true).WithMask(folderMask));

    CanvasDocument document;
    document.Width = 64;
    document.Height = 48;
    document.Resolution = 300;
    document.Layers = EquatableList<ImageLayerPtr>(std::move(layers));
    kinds.Document = std::make_shared<const CanvasDocument>(std::move(document));
    return kinds;
}

inline bool SamePixels(PixelBuffer& a, PixelBuffer& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int32_t y = 0; y < a.Height(); ++y) {
        auto ra = a.Row(y), rb = b.Row(y);
        if (!std::equal(ra.begin(), ra.end(), rb.begin())) return false;
    }
    return true;
}

// The original layer as a round trip should give it back: text settings only while live, no empty
// effects record.
inline ImageLayer AsStored(const ImageLayer& layer) {
    ImageLayer stored = layer;
    if (!layer.IsLiveText()) stored.Text.reset();
    if (layer.Effects && layer.Effects->IsEmpty()) stored.Effects.reset();
    return stored;
}

// Compares a loaded document with the original: pixels by content, everything else by value. The
// loaded layer's buffers (and a text's style-run list, which records compare by identity) are put in
// place of the original's once their contents have been compared equal.
inline void ExpectSameDocument(const CanvasDocument& original, const CanvasDocument& loaded) {
    EXPECT_EQ(loaded.Id, original.Id);
    EXPECT_EQ(loaded.Width, original.Width);
    EXPECT_EQ(loaded.Height, original.Height);
    EXPECT_EQ(loaded.Resolution, original.Resolution);
    ASSERT_EQ(loaded.Layers.Count(), original.Layers.Count());
    for (int32_t i = 0; i < original.Layers.Count(); ++i) {
        const ImageLayer expected = AsStored(*original.Layers[i]);
        ImageLayer actual = *loaded.Layers[i];
        SCOPED_TRACE(expected.Name);
        ASSERT_EQ(bool(actual.Image), bool(expected.Image));
        if (expected.Image) {
            EXPECT_TRUE(SamePixels(*actual.Image, *expected.Image));
            EXPECT_NE(actual.Image, expected.Image);
            actual.Image = expected.Image;
        }
        ASSERT_EQ(actual.Mask.has_value(), expected.Mask.has_value());
        if (expected.Mask) {
            EXPECT_TRUE(SamePixels(*actual.Mask->Coverage, *expected.Mask->Coverage));
            actual.Mask->Coverage = expected.Mask->Coverage;
        }
        ASSERT_EQ(actual.Text.has_value(), expected.Text.has_value());
        if (expected.Text) {
            EXPECT_TRUE(loaded.Layers[i]->IsLiveText()) << "a live text layer comes back live";
            ASSERT_TRUE(actual.Text->Runs && expected.Text->Runs);
            EXPECT_EQ(*actual.Text->Runs, *expected.Text->Runs);
            actual.Text->Runs = expected.Text->Runs;
            actual.Text->Rendered = expected.Text->Rendered;
        }
        EXPECT_EQ(actual, expected) << actual.ToString() << "\n" << expected.ToString();
    }
}

// Releases the one reference of every buffer a load handed out.
inline void ReleaseLoaded(const ProjectSnapshot& snapshot) {
    for (const auto* map : {snapshot.Images.get(), snapshot.Masks.get()})
        for (const auto& [id, buffer] : *map) buffer->Release();
}

}  // namespace ormolite::testing
