// The documents that other programs read back (tests/psd-readers): pixel layers in every blend mode,
// folders, masks, clipping, text, an adjustment layer and placed layers, each exported as a PSD beside our
// own render of it. With ORMOLITE_PSD_READER_DIR set, the files are kept there for the readers' script;
// otherwise they are checked against our own reader (the stored composite is our render over white) and
// removed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/model/LayerAdjustment.h"
#include "core/psd/PsdExport.h"
#include "core/psd/PsdFile.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"
#include "tests/core/psd/PsdTestBytes.h"
#include "tests/core/render/RenderTestSupport.h"

namespace ormolite {
namespace {

namespace fs = std::filesystem;
using BufferPool = PixelBufferSet;
using testing::Document;
using testing::Folder;
using testing::PatternImage;
using testing::PixelLayer;

// Grey coverage (alpha 255): a ramp across, so a mask shows as a gradient.
PixelBufferPtr Ramp(BufferPool& pool, int w, int h, bool down = false) {
    // Builds a fully opaque grey buffer whose level rises along one axis, across by default or
    // down when down is set.
    PixelBufferPtr buffer = pool.Add(PixelBuffer::Allocate(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Integer arithmetic gives v = 255·x/(w−1), so the first column is 0 and the last is
            // 255. For example, w = 32 and x = 16 give 4080/31 = 131. std::max keeps a one-pixel
            // ramp from dividing by zero.
            const auto v = static_cast<uint8_t>(255 * (down ? y : x) / std::max(1, (down ? h : w) - 1));
            // Alpha is 255 at every pixel, so only the grey level varies.
            testing::SetPixel(*buffer, x, y, v, v, v, 255);
        }
    return buffer;
}

// A round blot: opaque inside a circle, soft at its edge, transparent outside.
PixelBufferPtr Blot(BufferPool& pool, int size, uint8_t r, uint8_t g, uint8_t b) {
    PixelBufferPtr buffer = pool.Add(PixelBuffer::Allocate(size, size));
    // c is the centre in pixel units, and d is measured from each pixel's centre (x + 0.5, y +
    // 0.5).
    const double c = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
            // Coverage falls from 1 to 0 over one pixel, ending one pixel inside the square's
            // edge. For size 30, c = 15: d ≤ 14 is opaque, d ≥ 15 is transparent, and d = 14.5
            // gives 0.5, which rounds to alpha 128.
            const double cover = std::clamp(c - 1 - d, 0.0, 1.0);
            const auto a = static_cast<uint8_t>(std::lround(cover * 255));
            // Each colour channel is scaled by a/255, so the values are given in premultiplied
            // form and no channel exceeds alpha.
            testing::SetPixel(*buffer, x, y, uint8_t(r * a / 255), uint8_t(g * a / 255), uint8_t(b * a / 255), a);
        }
    return buffer;
}

// Pairs each document with the file stem it is saved under: Name + ".psd" for the export and Name
// + ".rgba" for our render.
struct NamedDocument {
    std::string Name;
    CanvasDocument Document;
};

// Builds the test documents in a fixed order, creating every pixel buffer through pool.
std::vector<NamedDocument> Documents(BufferPool& pool) {
    std::vector<NamedDocument> docs;
    // Makes one document for blend modes first to last inclusive. A backdrop spans every cell,
    // then each mode gets one 24×48 cell at x = 24·(mode − first) with 80% opacity. For example,
    // first 7 and last 8 give cells = 2, a 48×48 canvas, and cells at x = 0 and x = 24. The mode
    // number is cast straight to LayerBlendMode, so each range follows that enum's order.
    auto blendCells = [&](const std::string& name, int first, int last) {
        const int cells = last - first + 1;
        std::vector<ImageLayer> layers{PixelLayer(pool.Add(PatternImage(24 * cells, 48, 1)))};
        for (int mode = first; mode <= last; ++mode)
            layers.push_back(PixelLayer(pool.Add(PatternImage(24, 48, 100 + mode, -1)), 24.0 * (mode - first), 0)
                                 .WithBlendMode(static_cast<LayerBlendMode>(mode))
                                 .WithOpacity(0.8)
                                 .WithName("mode " + std::to_string(mode)));
        docs.push_back({name, Document(24 * cells, 48, layers)});
    };
    // Split where readers part ways: some have their own colour dodge and burn, or their own hue and
    // saturation, and the table should still show that they draw the other modes right.
    blendCells("blend-separable", 0, 6);
    blendCells("blend-dodge-burn", 7, 8);
    blendCells("blend-hue-saturation", 9, 10);
    blendCells("blend-color-luminosity", 11, 12);

    {
        // Folders must appear in the layer list before the children that name them through
        // WithParentId. Both hiddenFolder and inner are nested inside outer.
        ImageLayer outer = Folder().WithName("outer");
        ImageLayer hiddenFolder = Folder().WithName("hidden folder").WithParentId(outer.Id).WithIsVisible(false);
        ImageLayer inner = Folder().WithName("inner").WithParentId(outer.Id);
        // The green blot is visible but sits in the hidden folder, and the yellow blot is hidden
        // inside the visible inner folder. The last magenta blot has no parent, so it sits at the
        // top level at half opacity.
        docs.push_back({"folders",
                        Document(64, 48, {PixelLayer(pool.Add(PatternImage(64, 48, 7))).WithName("bottom"), outer,
                                          PixelLayer(Blot(pool, 30, 255, 0, 0), 4, 4).WithParentId(outer.Id),
                                          hiddenFolder,
                                          PixelLayer(Blot(pool, 30, 0, 255, 0), 20, 10).WithParentId(hiddenFolder.Id),
                                          inner,
                                          PixelLayer(Blot(pool, 30, 0, 0, 255), 30, 14).WithParentId(inner.Id)
                                              .WithBlendMode(LayerBlendMode::Multiply),
                                          PixelLayer(Blot(pool, 20, 255, 255, 0), 40, 2).WithParentId(inner.Id)
                                              .WithIsVisible(false),
                                          PixelLayer(Blot(pool, 16, 255, 0, 255), 44, 30).WithOpacity(0.5)})});
    }
    {
        // Mask cases: follows sets no Placement, placed sets an explicit Placement, disabled
        // starts as follows with IsEnabled turned off, and folderMask covers the whole 64×48
        // canvas on a folder.
        LayerMask follows;
        follows.Coverage = Ramp(pool, 32, 32);
        LayerMask placed;
        placed.Coverage = Ramp(pool, 20, 10, true);
        placed.Placement = LayerTransform{{30, 20}, {20, 10}};
        LayerMask disabled = follows;
        disabled.IsEnabled = false;
        LayerMask folderMask;
        folderMask.Coverage = Ramp(pool, 64, 48, true);
        folderMask.Placement = LayerTransform{{0, 0}, {64, 48}};
        ImageLayer folder = Folder().WithName("masked folder").WithMask(folderMask);
        docs.push_back({"masks",
                        Document(64, 48, {PixelLayer(pool.Add(PatternImage(32, 32, 11)), 0, 0).WithMask(follows),
                                          PixelLayer(pool.Add(PatternImage(32, 32, 12)), 28, 12).WithMask(placed),
                                          PixelLayer(pool.Add(PatternImage(16, 16, 13)), 4, 30).WithMask(disabled),
                                          folder,
                                          PixelLayer(Blot(pool, 28, 255, 128, 0), 34, 0).WithParentId(folder.Id)})});
    }
    {
        // member, multiply and far all name base as their mask source. The layer named "between"
        // has no mask source, though it sits between multiply and far in the stack.
        ImageLayer base = PixelLayer(Blot(pool, 40, 200, 200, 200), 4, 4).WithName("base");
        ImageLayer member = PixelLayer(pool.Add(PatternImage(48, 48, 21)), 0, 0).WithMaskSourceId(base.Id);
        ImageLayer multiply = PixelLayer(Blot(pool, 30, 0, 0, 255), 20, 16).WithMaskSourceId(base.Id)
                                  .WithBlendMode(LayerBlendMode::Multiply);
        ImageLayer other = PixelLayer(Blot(pool, 16, 0, 255, 0), 44, 30).WithName("between");
        ImageLayer far = PixelLayer(pool.Add(PatternImage(30, 30, 22)), 24, 10).WithMaskSourceId(base.Id)
                             .WithOpacity(0.7).WithName("far");
        // The opaque filled backdrop comes first, so it lies below base and is not part of the
        // clipped set.
        docs.push_back({"clipping", Document(64, 48, {PixelLayer(pool.Add(testing::Filled(64, 48, 40, 60, 80, 255))), base, member,
                                                      multiply, other, far})});
    }
    {
        // The same glyphs buffer is both the text's Rendered image and the layer's pixels, so the
        // layer draws that blot whatever Text and Font say.
        LayerText text;
        text.Text = "Hello\nworld";
        text.Font = "Arial";
        text.Weight = 700;
        text.AnchorX = 2;
        text.AnchorY = 20;
        PixelBufferPtr glyphs = Blot(pool, 36, 10, 10, 10);
        text.Rendered = glyphs;
        ImageLayer type = PixelLayer(glyphs, 14, 6).WithName("Hello world").WithText(text);
        docs.push_back({"text", Document(64, 48, {PixelLayer(pool.Add(testing::Filled(64, 48, 240, 230, 200, 255))), type})});
    }
    {
        // Only the first of the four LevelRange entries is set; the other three keep their
        // defaults. The adjustment layer itself is a default ImageLayer with no pixels, stacked
        // above the pattern.
        LayerAdjustment levels(AdjustmentKind::Levels);
        LevelsSettings settings;
        settings.Ranges = EquatableList<LevelRange>{LevelRange{20, 1.3, 230, 0, 255}, LevelRange{}, LevelRange{},
                                                    LevelRange{}};
        levels.Levels = settings;
        docs.push_back({"adjustment",
                        Document(64, 48, {PixelLayer(pool.Add(PatternImage(64, 48, 31))),
                                          ImageLayer{}.WithName("levels").WithAdjustment(levels)})});
    }
    {
        // Placed layers: one with Rotation 30, one resized from 20×20 to 30×30 and mirrored by
        // FlipX, and one blot at a negative offset.
        ImageLayer rotated = PixelLayer(pool.Add(PatternImage(30, 20, 41)), 10, 8);
        rotated.Transform.Rotation = 30;
        ImageLayer scaled = PixelLayer(pool.Add(PatternImage(20, 20, 42)), 36, 20);
        scaled.Transform.Size = {30, 30};
        scaled.Transform.FlipX = true;
        // At (−10, −8), the first 10 columns and 8 rows of this 30×30 blot lie off the canvas.
        ImageLayer off = PixelLayer(Blot(pool, 30, 0, 128, 255), -10, -8);
        docs.push_back({"placed", Document(64, 48, {rotated, scaled, off})});
    }
    return docs;
}

// Width and height (4 bytes each, little-endian), then the premultiplied pixels row after row.
void WriteRaw(const fs::path& path, PixelBuffer& buffer) {
    // Each size value is written a byte at a time, lowest byte first, so the header is
    // little-endian on any host. For example, width 64 is written as 40 00 00 00.
    std::ofstream out(path, std::ios::binary);
    const uint32_t size[2] = {static_cast<uint32_t>(buffer.Width()), static_cast<uint32_t>(buffer.Height())};
    for (uint32_t v : size)
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    // The rows follow in order, each written whole with no separator.
    for (int y = 0; y < buffer.Height(); ++y) {
        auto row = buffer.Row(y);
        out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
}

// Each document is exported, rendered by the software backend, and dumped raw. The PSD's stored
// composite is then read back and compared with that render.
TEST(PsdReaderDocuments, AreWrittenBesideOurRender) {
    testing::LiveBufferCheck live;
    BufferPool pool;
    // An unset variable and an empty one both mean the files are written to a temporary folder and
    // deleted afterwards.
    const char* kept = std::getenv("ORMOLITE_PSD_READER_DIR");
    // The temporary folder name carries a new Guid, so separate runs never write into the same
    // folder.
    const fs::path folder = kept && *kept ? fs::path(kept) : fs::temp_directory_path() / ("psd-readers-" + Guid::NewGuid().ToString());
    fs::create_directories(folder);
    for (const NamedDocument& doc : Documents(pool)) {
        const fs::path psd = folder / (doc.Name + ".psd");
        PsdExport::Save(doc.Document, psd);
        SoftwareRenderBackend backend;
        PixelBufferRef render = LayerOrmolite::Render(doc.Document, backend);
        WriteRaw(folder / (doc.Name + ".rgba"), *render);

        // The test treats the four composite planes as R, G, B and A, each indexed row-major.
        const PsdFile file = PsdFile::Read(testing::FileBytes(psd));
        const auto planes = file.Composite();
        ASSERT_EQ(planes.size(), 4u) << doc.Name;
        int worst = 0;
        for (int y = 0; y < render->Height(); ++y)
            for (int x = 0; x < render->Width(); ++x) {
                const Rgba p = testing::GetPixel(*render, x, y);
                // The index is computed in size_t, so y·width is not multiplied in int.
                const size_t i = static_cast<size_t>(y) * static_cast<size_t>(render->Width()) + static_cast<size_t>(x);
                // Compositing a premultiplied pixel over white adds 255 − A to each colour while
                // alpha stays A. For example, (100, 0, 0, 128) becomes (227, 127, 127, 128).
                const int over[4] = {p.R + 255 - p.A, p.G + 255 - p.A, p.B + 255 - p.A, p.A};
                for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(planes[static_cast<size_t>(c)][i] - over[c]));
            }
        // worst is the largest difference on any channel of any pixel, and it must be exactly 0.
        EXPECT_EQ(worst, 0) << doc.Name;
    }
    if (!(kept && *kept)) fs::remove_all(folder);
}

}  // namespace
}  // namespace ormolite
