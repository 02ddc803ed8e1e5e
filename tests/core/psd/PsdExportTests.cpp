// The PSD writer: the bytes of whole small files as tables, the record of each layer kind, clipping kept or
// baked, masks, straight planes, the composite over white, notices, and the file written through a
// temporary sibling.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/model/LayerAdjustment.h"
#include "core/psd/PsdExport.h"
#include "core/psd/PsdFile.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"
#include "tests/core/project/FaultyFiles.h"
#include "tests/core/psd/PsdTestBytes.h"
#include "tests/core/render/RenderTestSupport.h"

namespace ormolite {
namespace {

namespace fs = std::filesystem;
using testing::Document;
using testing::Filled;
using testing::Folder;
using testing::Hex;
using testing::PixelLayer;

struct Exported {
    std::vector<uint8_t> Bytes;
    PsdNotes Notes;
};

Exported Export(const CanvasDocument& document) {
    PsdMemorySink sink;
    Exported out;
    out.Notes = PsdExport::Write(document, sink);
    out.Bytes = sink.Take();
    return out;
}

PsdFile Parsed(const CanvasDocument& document) { return PsdFile::Read(Export(document).Bytes); }

std::vector<uint8_t> BlockBody(const PsdFile& file, const PsdLayerRecord& record, const std::string& key) {
    const PsdBlockSpan* span = record.Block(key);
    if (!span) return {};
    auto bytes = file.Bytes().subspan(static_cast<size_t>(span->Offset), static_cast<size_t>(span->Length));
    return {bytes.begin(), bytes.end()};
}

// A document without layers at 300 pixels per inch: 3 channels, the 28-byte resources section with the
// resolution 300 x 65536 twice, an empty layer section and a white 3-plane composite.
TEST(PsdExportTests, ADocumentWithoutLayersIsHeaderResourcesAndAWhiteComposite) {
    CanvasDocument doc = Document(2, 1, {});
    doc.Resolution = 300;
    const auto bytes = Export(doc).Bytes;
    EXPECT_EQ(bytes, Hex("38425053 0001 000000000000 0003 00000001 00000002 0008 0003"  // header
                         "00000000"                                                      // colour mode data
                         "0000001C 3842494D 03ED 0000 00000010"                          // resources: 1005
                         "012C0000 0001 0001 012C0000 0001 0001"                         // 19,660,800 twice
                         "00000008 00000000 00000000"                                    // no layers, no mask
                         "0001 0003 0003 0003 01FFFF 01FFFF 01FFFF"));                   // composite
}

// One 1 x 1 layer, byte by byte: the record, its four channels, the blending ranges, the padded name,
// "luni", the layer section padded to 4, and the composite over white with its alpha plane.
TEST(PsdExportTests, OneLayerIsWrittenByteForByte) {
    testing::LiveBufferCheck live;
    PixelBufferSet pool;
    ImageLayer layer = PixelLayer(pool.Add(Filled(1, 1, 64, 32, 0, 128)));
    layer.Name = "L";
    const auto bytes = Export(Document(1, 1, {layer})).Bytes;
    const std::string channel = "0001 0002";  // code 1, one row of 2 bytes
    EXPECT_EQ(bytes, Hex("38425053 0001 000000000000 0004 00000001 00000001 0008 0003"
                         "00000000"
                         "0000001C 3842494D 03ED 0000 00000010 00480000 0001 0001 00480000 0001 0001"
                         "000000A4"                      // layer and mask information
                         "0000009C FFFF"                 // layer info (156), one record, merged alpha
                         "00000000 00000000 00000001 00000001"  // top, left, bottom, right
                         "0004 FFFF00000006 000000000006 000100000006 000200000006"
                         "3842494D 6E6F726D FF 00 08 00"  // "8BIM" "norm", opacity, clipping, flags, filler
                         "00000046"                       // extra data: 70 bytes
                         "00000000"                       // no mask
                         "00000028 0000FFFF 0000FFFF 0000FFFF 0000FFFF 0000FFFF"
                         "0000FFFF 0000FFFF 0000FFFF 0000FFFF 0000FFFF"
                         "014C0000"                                  // "L" padded to 4
                         "3842494D 6C756E69 00000006 00000001 004C"  // "luni"
                         + channel + "0080" + channel + "0080" + channel + "0040" + channel + "0000" +
                         "0000"                                      // pad to a multiple of 4
                         "00000000"                                  // no global mask
                         "0001 0002 0002 0002 0002 00BF 009F 007F 0080"));  // over white; alpha 128
}

TEST(PsdExportTests, RecordFlagsFollowTheKindAndVisibility) {
    testing::LiveBufferCheck live;
    PixelBufferSet pool;
    const PixelBufferPtr px = pool.Add(Filled(2, 2, 255, 0, 0, 255));
    ImageLayer visible = PixelLayer(px).WithName("visible");
    ImageLayer hidden = PixelLayer(px).WithName("hidden").WithIsVisible(false);
    ImageLayer folder = Folder().WithName("open");
    ImageLayer hiddenFolder = Folder().WithName("closed").WithIsVisible(false);
    ImageLayer adjustment = ImageLayer{}.WithName("levels").WithAdjustment(LayerAdjustment(AdjustmentKind::Levels));
    ImageLayer hiddenAdjustment = adjustment.WithId(Guid::NewGuid()).WithName("hidden levels").WithIsVisible(false);
    const PsdFile file = Parsed(Document(2, 2, {visible, hidden, folder, hiddenFolder, adjustment, hiddenAdjustment}));
    struct Row {
        const char* name;
        uint8_t flags;
        const char* divider;  // the "lsct" body, or empty
    };
    const Row rows[] = {
        {"visible", 8, ""},
        {"hidden", 10, ""},
        {"</Layer group>", 24, "00000003"},
        {"open", 24, "00000001 3842494D 70617373"},
        {"</Layer group>", 24, "00000003"},
        {"closed", 26, "00000001 3842494D 70617373"},
        {"levels", 8, ""},
        {"hidden levels", 10, ""},
    };
    ASSERT_EQ(file.Layers.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const PsdLayerRecord& r = file.Layers[i];
        EXPECT_EQ(r.Name, rows[i].name) << i;
        EXPECT_EQ(r.Flags, rows[i].flags) << i;
        EXPECT_EQ(BlockBody(file, r, "lsct"), Hex(rows[i].divider)) << i;
        EXPECT_EQ(r.Block("luni") != nullptr, std::string(rows[i].name) != "</Layer group>") << i;
    }
    // Folders, their ends and adjustment layers have the four empty channels, no rows at all.
    for (size_t i : {2u, 3u, 6u}) {
        ASSERT_EQ(file.Layers[i].Channels.size(), 4u) << i;
        for (const PsdChannel& c : file.Layers[i].Channels) EXPECT_EQ(c.Length, 2) << i;
        EXPECT_EQ(file.Layers[i].Rect, (PsdRect{0, 0, 0, 0})) << i;
    }
    EXPECT_EQ(BlockBody(file, file.Layers[6], "levl").size(), 292u);
}

TEST(PsdExportTests, FoldersAreWrittenEndFirstBottomToTop) {
    testing::LiveBufferCheck live;
    PixelBufferSet pool;
    const PixelBufferPtr px = pool.Add(Filled(1, 1, 0, 0, 0, 255));
    ImageLayer folder = Folder().WithName("F");
    ImageLayer empty = Folder().WithName("E");
    ImageLayer inner = Folder().WithName("I").WithParentId(folder.Id);
    const PsdFile file = Parsed(Document(1, 1, {PixelLayer(px).WithName("a"), folder,
                                                PixelLayer(px).WithName("b").WithParentId(folder.Id), inner,
                                                PixelLayer(px).WithName("c").WithParentId(inner.Id),
                                                PixelLayer(px).WithName("d").WithParentId(folder.Id), empty}));
    std::vector<std::string> names;
    for (const auto& r : file.Layers) names.push_back(r.Name);
    const std::string end = "</Layer group>";
    EXPECT_EQ(names, (std::vector<std::string>{"a", end, "b", end, "c", "I", "d", "F", end, "E"}));
}

TEST(PsdExportTests, OpacityBytesRoundHalvesToEven) {
    const std::pair<double, uint8_t> cases[] = {
        {0.5, 128},  // 127.5
        {1.5 / 255, 2},
        {2.5 / 255, 2},
        {0, 0},
        {1, 255},
        {-0.2, 0},
        {7, 255},
        {NAN, 0},
    };
    for (auto [opacity, expected] : cases) EXPECT_EQ(PsdExport::OpacityByte(opacity), expected) << opacity;
}

// Straight planes: a layer pixel is divided by its alpha (rounded, capped), a transparent one is all 0;
// the composite lays the premultiplied pixel over white.
TEST(PsdExportTests, PlanesAreStraightAndTheCompositeLiesOverWhite) {
    testing::LiveBufferCheck live;
    struct Case {
        Rgba premultiplied;
        Rgba layer;      // red, green, blue, alpha planes
        Rgba composite;  // over white
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {255, 255, 255, 0}},
        {{255, 128, 0, 255}, {255, 128, 0, 255}, {255, 128, 0, 255}},
        {{64, 32, 1, 128}, {128, 64, 2, 128}, {191, 159, 128, 128}},
        {{1, 0, 1, 1}, {255, 0, 255, 1}, {255, 254, 255, 1}},
        {{200, 3, 3, 100}, {255, 8, 8, 100}, {255, 158, 158, 100}},  // colour above alpha: capped
    };
    PixelBufferRef buffer = PixelBuffer::Allocate(static_cast<int>(std::size(cases)), 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Rgba p = cases[i].premultiplied;
        testing::SetPixel(*buffer, static_cast<int>(i), 0, p.R, p.G, p.B, p.A);
    }
    const auto layer = PsdExport::Straight(*buffer, false);
    const auto composite = PsdExport::Straight(*buffer, true);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ((Rgba{layer[0][i], layer[1][i], layer[2][i], layer[3][i]}), cases[i].layer) << i;
        EXPECT_EQ((Rgba{composite[0][i], composite[1][i], composite[2][i], composite[3][i]}), cases[i].composite) << i;
    }
}

TEST(PsdExportTests, EncodePacksRowsAfterTheirCounts) {
    const std::vector<uint8_t> plane = {7, 7, 7, 7, 1, 2, 3, 4};
    EXPECT_EQ(PsdExport::Encode(plane, 4, 2), Hex("0001 0002 0005 FD07 03 01020304"));
    EXPECT_EQ(PsdExport::Encode({}, 0, 5), Hex("0000"));
    EXPECT_EQ(PsdExport::Encode({}, 5, 0), Hex("0000"));
}

// A fully transparent layer writes zeros in every plane, and the composite is white under it.
TEST(PsdExportTests, ATransparentLayerWritesZerosOverAWhiteComposite) {
    testing::LiveBufferCheck live;
    PixelBufferSet pool;
    const PsdFile file = Parsed(Document(3, 2, {PixelLayer(pool.Add(Filled(3, 2, 0, 0, 0, 0)))}));
    const PsdLayerRecord& r = file.Layers[0];
    for (int16_t id : {-1, 0, 1, 2}) EXPECT_EQ(*file.Plane(r.Channel(id), 3, 2, id >= 0), std::vector<uint8_t>(6, 0)) << id;
    const auto composite = file.Composite();
    ASSERT_EQ(composite.size(), 4u);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(composite[p], std::vector<uint8_t>(6, 255)) << p;
    EXPECT_EQ(composite[3], std::vector<uint8_t>(6, 0));
}

// Each layer is baked into its own rectangle: a rotated box gets the rectangle around it, a box partly off
// the canvas keeps its negative corner, and a box larger than the limits is cut to the canvas.
TEST(PsdExportTests, EachLayerIsDrawnIntoTheRectangleAroundItsBox) {
    testing::LiveBufferCheck live;
    PixelBufferSet pool;
    const PixelBufferPtr px = pool.Add(Filled(10, 10, 0, 0, 255, 255));
    ImageLayer rotated = PixelLayer(px, 5, 5);
    rotated.Transform.Rotation = 45;
    ImageLayer off = PixelLayer(px, -3.5, -4);
    ImageLayer huge = PixelLayer(px, -100, -100);
    huge.Transform.Size = {40000, 20};
    const PsdFile file = Parsed(Document(20, 20, {rotated, off, huge}));
    // 45 degrees: half-diagonal 5 x sqrt(2) = 7.07 about the centre (10, 10).
    EXPECT_EQ(file.Layers[0].Rect, (PsdRect{2, 2, 18, 18}));
    EXPECT_EQ(file.Layers[1].Rect, (PsdRect{-4, -4, 6, 7}));
    EXPECT_EQ(file.Layers[2].Rect, (PsdRect{0, 0, 0, 0}));  // cut to the canvas: the box lies above it
    // The off-canvas layer's left column is half covered.
    const PsdLayerRecord& r = file.Layers[1];
    const auto alpha = *file.Plane(r.Channel(-1), 11, 10, false);
    EXPECT_NEAR(alpha[0], 128, 1);
    EXPECT_EQ(alpha[1], 255);
    EXPECT_NEAR(alpha[10], 128, 1);
    ImageLayer wide = huge.WithId(Guid::NewGuid());
    wide.Transform.Origin = {-100, 5};
    EXPECT_EQ(Parsed(Document(20, 20, {wide})).Layers[0].Rect, (PsdRect{5, 0, 20, 20}));
}

// A layer standing pixel for pixel on the canvas is written from its own image without being drawn:
// that is only sound because drawing it alone into its rectangle gives back exactly its bytes, with every
// sampling and every kind of pixel.
TEST(PsdExportTests, ALayerPlacedAsItIsDrawsToItsOwnBytes) {
    testing::LiveBufferCheck live;
    PixelBufferSet pool;
    const PixelBufferPtr image = pool.Add(testing::PatternImage(37, 23, 5, -1));
    for (LayerSampling sampling : {LayerSampling::Nearest, LayerSampling::Smooth, LayerSampling::High}) {
        ImageLayer layer = PixelLayer(image);
        layer.Transform.Sampling = sampling;
        SoftwareRenderBackend backend;
        PixelBufferRef drawn = LayerOrmolite::Render(Document(37, 23, {layer}), backend);
        EXPECT_EQ(testing::PixelBytes(*drawn), testing::PixelBytes(*image)) << ToString(sampling);
    }
    // Written at its place, partly off the canvas, with the straight form of those bytes.
    const PsdFile file = Parsed(Document(20, 20, {PixelLayer(image, 5, -3)}));
    EXPECT_EQ(file.Layers[0].Rect, (PsdRect{-3, 5, 20, 42}));
    const auto planes = PsdExport::Straight(*image, false);
    for (int16_t id : {-1, 0, 1, 2})
        EXPECT_EQ(*file.Plane(file.Layers[0].Channel(id), 37, 23, id >= 0), planes[id < 0 ? 3 : size_t(id)]) << id;
}

// A layer clipped to the layer right below it (past members of its own group) keeps the format's clipping;
// one whose base lies further down is drawn clipped and counted; an adjustment layer there loses it.
TEST(PsdExportTests, ClippingIsKeptWhenDirectAndBakedOtherwise) {
    testing::LiveBufferCheck live;
    PixelBufferSet pool;
    const PixelBufferPtr left = pool.Add(PixelBuffer::Allocate(4, 1));
    testing::SetPixel(*left, 0, 0, 255, 255, 255, 255);
    testing::SetPixel(*left, 1, 0, 255, 255, 255, 255);
    const PixelBufferPtr red = pool.Add(Filled(4, 1, 255, 0, 0, 255));
    ImageLayer base = PixelLayer(left).WithName("base");
    ImageLayer first = PixelLayer(red).WithName("first").WithMaskSourceId(base.Id);
    ImageLayer second = PixelLayer(red).WithName("second").WithMaskSourceId(base.Id);
    ImageLayer between = PixelLayer(red).WithName("between");
    ImageLayer far = PixelLayer(red).WithName("far").WithMaskSourceId(base.Id);
    ImageLayer adjustment = ImageLayer{}.WithName("adjust").WithAdjustment(LayerAdjustment(AdjustmentKind::Curves))
                                .WithMaskSourceId(base.Id);
    const Exported out = Export(Document(4, 1, {base, first, second, between, far, adjustment}));
    const PsdFile file = PsdFile::Read(out.Bytes);
    const uint8_t clipping[] = {0, 1, 1, 0, 0, 0};
    for (size_t i = 0; i < std::size(clipping); ++i) EXPECT_EQ(file.Layers[i].Clipping, clipping[i]) << file.Layers[i].Name;
    EXPECT_EQ(out.Notes.Count(PsdNote::ClippingBaked), 1);
    EXPECT_EQ(out.Notes.Count(PsdNote::ClippingDropped), 1);
    // The direct member is written whole; the far one only where the base has pixels.
    EXPECT_EQ(*file.Plane(file.Layers[1].Channel(-1), 4, 1, false), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(*file.Plane(file.Layers[4].Channel(-1), 4, 1, false), (std::vector<uint8_t>{255, 255, 0, 0}));
}

TEST(PsdExportTests, ClippingBasesInARingStopAtTheFirstRepeat) {
    testing::LiveBufferCheck live;
    PixelBufferSet pool;
    const PixelBufferPtr px = pool.Add(Filled(2, 2, 0, 255, 0, 255));
    ImageLayer a = PixelLayer(px).WithName("a");
    ImageLayer b = PixelLayer(px).WithName("b");
    a = a.WithMaskSourceId(b.Id);
    b = b.WithMaskSourceId(a.Id);
    ImageLayer gap = PixelLayer(px).WithName("gap");
    ImageLayer top = PixelLayer(px).WithName("top").WithMaskSourceId(a.Id);
    const Exported out = Export(Document(2, 2, {a, b, gap, top}));
    EXPECT_EQ(PsdFile::Read(out.Bytes).Layers.size(), 4u);
    EXPECT_EQ(out.Notes.Count(PsdNote::ClippingBaked), 2);  // a (its base b is above it) and top
}

TEST(PsdExportTests, MasksAreDrawnWithTheirDefaultColourOutside) {
    testing::LiveBufferCheck live;
    PixelBufferSet pool;
    const PixelBufferPtr px = pool.Add(Filled(4, 4, 0, 0, 0, 255));
    // One pixel of red 200: no plane, only the default colour.
    LayerMask single;
    single.Coverage = pool.Add(Filled(1, 1, 200, 200, 200, 255));
    // A 2 x 2 coverage placed at (1, 1) on its own, disabled; its border is black, so black lies beyond.
    LayerMask placed;
    placed.Coverage = pool.Add(Filled(2, 2, 0, 0, 0, 255));
    testing::SetPixel(*placed.Coverage, 1, 1, 255, 255, 255, 255);
    placed.Placement = LayerTransform{{1, 1}, {2, 2}};
    placed.IsEnabled = false;
    ImageLayer folder = Folder().WithMask(single);
    const PsdFile file = Parsed(Document(4, 4, {PixelLayer(px).WithMask(single), PixelLayer(px).WithMask(placed), folder}));

    const PsdLayerRecord& a = file.Layers[0];
    ASSERT_TRUE(a.Mask);
    EXPECT_EQ(a.Mask->Rect, (PsdRect{0, 0, 0, 0}));
    EXPECT_EQ(a.Mask->DefaultColour, 200);
    EXPECT_EQ(a.Mask->Flags, 0);
    EXPECT_EQ(a.Channel(-2)->Length, 2);

    const PsdLayerRecord& b = file.Layers[1];
    ASSERT_TRUE(b.Mask);
    EXPECT_EQ(b.Mask->Rect, (PsdRect{1, 1, 3, 3}));
    EXPECT_EQ(b.Mask->DefaultColour, 0);
    EXPECT_EQ(b.Mask->Flags, 2);
    EXPECT_EQ(*file.Plane(b.Channel(-2), 2, 2, false), (std::vector<uint8_t>{0, 0, 0, 255}));

    const PsdLayerRecord& folderEnd = file.Layers[2];
    EXPECT_FALSE(folderEnd.Mask);
    const PsdLayerRecord& f = file.Layers[3];
    ASSERT_TRUE(f.Mask);
    EXPECT_EQ(f.Mask->DefaultColour, 200);
    EXPECT_EQ(f.Channels.back().Id, -2);
}

// Losses the format cannot carry are counted, once per layer: grain (no record at all), text that is no
// longer live (pixels only), clipping on a folder.
TEST(PsdExportTests, LossesAreCountedOncePerLayer) {
    testing::LiveBufferCheck live;
    PixelBufferSet pool;
    const PixelBufferPtr px = pool.Add(Filled(2, 2, 9, 9, 9, 255));
    ImageLayer grain = ImageLayer{}.WithName("grain").WithAdjustment(LayerAdjustment(AdjustmentKind::Grain));
    LayerText text;
    text.Text = "hi";
    ImageLayer painted = PixelLayer(px).WithName("painted text").WithText(text);  // Rendered is not its image
    ImageLayer base = PixelLayer(px).WithName("base");
    ImageLayer folder = Folder().WithMaskSourceId(base.Id);
    const Exported out = Export(Document(2, 2, {grain, painted, base, folder}));
    const PsdFile file = PsdFile::Read(out.Bytes);
    EXPECT_EQ(file.Layers.size(), 4u);  // painted text, base, folder end, folder
    EXPECT_EQ(file.Layers[0].Block("TySh"), nullptr);
    EXPECT_EQ(out.Notes.Count(PsdNote::GrainDropped), 1);
    EXPECT_EQ(out.Notes.Count(PsdNote::TextExportedAsPixels), 1);
    EXPECT_EQ(out.Notes.Count(PsdNote::ClippingDropped), 1);
    EXPECT_EQ(out.Notes.Counts().size(), 3u);
}

// The composite is our own render over white, pixel for pixel.
TEST(PsdExportTests, TheCompositeIsTheRenderOverWhite) {
    testing::LiveBufferCheck live;
    PixelBufferSet pool;
    ImageLayer a = PixelLayer(pool.Add(testing::PatternImage(7, 5, 3, 200)), 0.5, 0);
    ImageLayer b = PixelLayer(pool.Add(testing::PatternImage(5, 5, 9)), 2, 1).WithBlendMode(LayerBlendMode::Multiply)
                       .WithOpacity(0.6);
    const CanvasDocument doc = Document(8, 6, {a, b});
    const PsdFile file = Parsed(doc);
    SoftwareRenderBackend backend;
    PixelBufferRef render = LayerOrmolite::Render(doc, backend);
    const auto planes = file.Composite();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const Rgba p = testing::GetPixel(*render, x, y);
            const size_t i = static_cast<size_t>(y * 8 + x);
            EXPECT_EQ((Rgba{planes[0][i], planes[1][i], planes[2][i], planes[3][i]}),
                      (Rgba{uint8_t(p.R + 255 - p.A), uint8_t(p.G + 255 - p.A), uint8_t(p.B + 255 - p.A), p.A}))
                << x << "," << y;
        }
}

// The sink buffers 64 KiB: lengths patched inside the buffer and far behind it both land, and a file
// written through it equals the one written in memory.
TEST(PsdExportTests, TheBufferedFileEqualsTheMemoryImage) {
    testing::LiveBufferCheck live;
    PixelBufferSet pool;
    std::vector<ImageLayer> layers;
    for (uint32_t i = 0; i < 6; ++i) layers.push_back(PixelLayer(pool.Add(testing::PatternImage(120, 90, i)), i * 3.0, i));
    const CanvasDocument doc = Document(130, 100, layers);
    const fs::path folder = fs::temp_directory_path() / ("psd-export-" + Guid::NewGuid().ToString());
    fs::create_directories(folder);
    const fs::path path = folder / "many.psd";
    PsdExport::Save(doc, path);
    EXPECT_EQ(testing::FileBytes(path), Export(doc).Bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    fs::remove_all(folder);
}

// A failed write leaves an existing file as it was and no temporary file behind.
TEST(PsdExportTests, AFailedSaveKeepsTheOldFile) {
    testing::LiveBufferCheck live;
    PixelBufferSet pool;
    const CanvasDocument doc = Document(300, 300, {PixelLayer(pool.Add(testing::PatternImage(300, 300, 1)))});
    const fs::path folder = fs::temp_directory_path() / ("psd-export-" + Guid::NewGuid().ToString());
    fs::create_directories(folder);
    const fs::path path = folder / "kept.psd";
    { std::ofstream(path, std::ios::binary) << "old"; }
    using Fault = testing::FaultyFiles::Fault;
    for (Fault fault : {Fault::Create, Fault::Write, Fault::Close, Fault::Replace}) {
        testing::FaultyFiles files;
        files.fault = fault;
        files.writeBudget = 70000;
        EXPECT_ANY_THROW(PsdExport::Save(doc, path, files)) << int(fault);
        EXPECT_EQ(testing::FileBytes(path), testing::Ascii("old")) << int(fault);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << int(fault);
        for (const fs::path& made : files.created) EXPECT_NE(made.filename().string().find(".partial"), std::string::npos);
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace ormolite
