/*
 * Tests four pixel kernels that work in place on premultiplied RGBA8 bytes: GradientMap, Grain,
 * ApplyLookup and Histogram. Area supplies a buffer whose stride is 16 bytes wider than a row and
 * pre-filled with 0xCD, so stray writes show up. Grain is checked byte for byte against
 * ReferenceGrain, a per-pixel rewrite of its formula, and split calls must match a single call.
 * ApplyLookup is checked against ReferenceLookup over every well-formed pixel plus malformed ones,
 * both in one run and pixel by pixel. Histogram is checked for its alpha and coverage weights and
 * for adding onto existing bins.
 */
#include "core/kernels/AdjustmentKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace ormolite::PixelKernels {
namespace {

// Test image with 16 padding bytes after each row; bytes the kernels should not touch keep the
// value 0xCD.
struct Area {
    uint64_t width, height, stride;
    std::vector<uint8_t> bytes;
    Area(uint64_t w, uint64_t h) : width(w), height(h), stride(w * 4 + 16), bytes(stride * h, 0xCD) {}
    // Address of pixel (x, y): y rows of stride bytes, then 4 bytes per pixel.
    uint8_t* At(uint64_t x, uint64_t y) { return bytes.data() + y * stride + x * 4; }
    void Set(uint64_t x, uint64_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        uint8_t* p = At(x, y);
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
    // Random well-formed premultiplied pixels; about one in eight transparent with stray colour bytes.
    void Randomise(std::mt19937& random) {
        for (uint64_t y = 0; y < height; ++y)
            for (uint64_t x = 0; x < width; ++x) {
                const uint32_t kind = random() % 8;
                const uint8_t a = kind == 0 ? 0 : kind < 4 ? 255 : uint8_t(1 + random() % 255);
                const uint8_t top = a == 0 ? 255 : a;
                Set(x, y, uint8_t(random() % (top + 1)), uint8_t(random() % (top + 1)), uint8_t(random() % (top + 1)), a);
            }
    }
};

// --- GradientMap ---------------------------------------------------------------------------------

TEST(GradientMap, RecoloursByIntegerLuminance) {
    // Ramp maps level v to grey v. Marked maps v to (v, 255 - v, v / 2), so the output shows which
    // level was looked up.
    std::vector<uint8_t> ramp(768), marked(768);
    for (int v = 0; v < 256; ++v) {
        ramp[v * 3] = ramp[v * 3 + 1] = ramp[v * 3 + 2] = uint8_t(v);
        marked[v * 3] = uint8_t(v), marked[v * 3 + 1] = uint8_t(255 - v), marked[v * 3 + 2] = uint8_t(v / 2);
    }
    // Each table holds 256 RGB triples. Red 255 gives level 54, and re-premultiplying by 128/255
    // turns it into 27. Green 255 gives level 182, which marked turns into (182, 73, 91).
    struct Case {
        const char* name;
        const std::vector<uint8_t>& table;
        uint8_t in[4], out[4];
    } cases[] = {
        {"opaque grey through a grey ramp", ramp, {100, 100, 100, 255}, {100, 100, 100, 255}},
        {"half-transparent red: level 54", ramp, {128, 0, 0, 128}, {27, 27, 27, 128}},
        {"opaque green: level 182", marked, {0, 255, 0, 255}, {182, 73, 91, 255}},
        {"opaque white: level 255", marked, {255, 255, 255, 255}, {255, 0, 127, 255}},
        {"transparent stays as it is", marked, {9, 8, 7, 0}, {9, 8, 7, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Area area(1, 1);
        area.Set(0, 0, c.in[0], c.in[1], c.in[2], c.in[3]);
        // One pixel wide and one high; the row's padding follows the first 4 bytes.
        GradientMap(area.bytes.data(), 1, 1, area.stride, c.table.data());
        EXPECT_EQ(std::vector<uint8_t>(area.At(0, 0), area.At(0, 0) + 4), std::vector<uint8_t>(c.out, c.out + 4));
        // Every padding byte after the pixel must still hold the fill value.
        for (uint64_t k = 4; k < area.stride; ++k) ASSERT_EQ(area.bytes[k], 0xCD) << "wrote outside the area";
    }
}

// --- Grain ---------------------------------------------------------------------------------------

struct GrainSettings {
    // Grain's parameters. The origin is the document position of the area's top-left corner, and
    // scale is the number of document pixels per area pixel.
    double amount, size, roughness;
    uint32_t seed;
    double originX, originY, scale;
};

// The grain written out step by step, one pixel at a time with no reuse between pixels.
float Corner(uint32_t h) { return float(h & 0xFFFF) / 65535.0f + float(h >> 16) / 65535.0f - 1.0f; }
// Cell hashes a cell's integer coordinates and a seed through two HashMix rounds. Corner adds the
// two 16-bit halves of a hash, each scaled to 0..1, and subtracts 1 to get a value in -1..1.
uint32_t Cell(int64_t cx, int64_t cy, uint32_t s) {
    return HashMix(HashMix(uint32_t(cy) * 0x85EBCA77u ^ s) ^ uint32_t(cx) * 0x9E3779B1u);
}
void ReferenceGrain(Area& area, const GrainSettings& g) {
    // Size 0, negative or NaN counts as 1.
    const double size = g.size > 0 ? g.size : 1;
    // Amount is capped at 100%, so the noise is at most 0.35 × 255 = 89.25 levels before the 1.6
    // factor below. Amount 25 gives about 22.3.
    const float strength = float(g.amount > 100 ? 1 : g.amount / 100) * 0.35f * 255.0f;
    // Roughness is clamped to 0..1, so -5 acts as 0.
    const float rough = float(g.roughness < 0 ? 0 : (g.roughness > 100 ? 1 : g.roughness / 100));
    // The fine layer uses its own seed, so its values do not repeat the coarse cells.
    const uint32_t fineSeed = HashMix(g.seed ^ 0xA511E9B3u);
    for (uint64_t i = 0; i < area.height; ++i)
        for (uint64_t j = 0; j < area.width; ++j) {
            uint8_t* p = area.At(j, i);
            const uint32_t a = p[3];
            // Transparent pixels keep their stray colour bytes.
            if (a == 0) continue;
            // The document position of the pixel centre. With origin 8.5, scale 0.5 and size 3.7,
            // row 0 gives 8.75, cell 2 and fraction about 0.36.
            const double docY = (i + 0.5) * g.scale + g.originY, ty = docY / size;
            const int64_t cy = int64_t(std::floor(ty)), py = int64_t(std::floor(docY));
            // sy eases the fraction (3 - 2f)f², so noise changes smoothly across cell edges.
            const float fy = float(ty - std::floor(ty)), sy = (3 - 2 * fy) * (fy * fy);
            const double docX = (j + 0.5) * g.scale + g.originX, tx = docX / size;
            const int64_t cx = int64_t(std::floor(tx)), px = int64_t(std::floor(docX));
            const float fx = float(tx - std::floor(tx)), sx = (3 - 2 * fx) * (fx * fx);
            const float tl = Corner(Cell(cx, cy, g.seed)), tr = Corner(Cell(cx + 1, cy, g.seed));
            const float bl = Corner(Cell(cx, cy + 1, g.seed)), br = Corner(Cell(cx + 1, cy + 1, g.seed));
            const float top = tl + (tr - tl) * sx, bottom = bl + (br - bl) * sx;
            // Smoothstep-bilinear blend of the four corner values, scaled by 1.6.
            const float coarse = (top + (bottom - top) * sy) * 1.6f;
            // The fine noise is one value per whole document pixel.
            const float fine = Corner(Cell(px, py, fineSeed));
            // Roughness moves the noise linearly from the smooth coarse value to the fine value.
            const float n = (coarse + (fine - coarse) * rough) * strength;
            // Unpremultiplies the colour; opaque pixels skip the division.
            const float k = a == 255 ? 1.0f : 255.0f / float(a);
            const float r = p[0] * k, gr = p[1] * k, b = p[2] * k;
            const float lum = std::min(1.0f, (0.7152f * gr + 0.2126f * r + 0.0722f * b) / 255.0f);
            // Noise is weighted by 2.4 × lum × (1 - lum) + 0.4, which is 0.4 at black and white
            // and 1.0 at mid grey.
            const float d = n * ((1 - lum) * (2.4f * lum) + 0.4f);
            const float values[3] = {r, gr, b};
            for (int c = 0; c < 3; ++c) {
                const float v = std::clamp(values[c] + d, 0.0f, 255.0f);
                // Clamps the changed colour, then re-premultiplies it with rounding.
                p[c] = uint8_t(std::trunc(v * (float(a) / 255.0f) + 0.5f));
            }
        }
}

// A width or height of 0 means the rest of the area. The origin moves by x × scale and y × scale,
// so a sub-rectangle sees the same document positions as a whole call.
void RunGrain(Area& area, const GrainSettings& g, uint64_t x = 0, uint64_t y = 0, uint64_t w = 0, uint64_t h = 0) {
    if (w == 0) w = area.width - x;
    if (h == 0) h = area.height - y;
    Grain(area.At(x, y), w, h, area.stride, g.amount, g.size, g.roughness, g.seed, g.originX + x * g.scale,
          g.originY + y * g.scale, g.scale);
}

const GrainSettings kGrainCases[] = {
    {25, 4, 30, 1u, 0, 0, 1},
    {100, 3.7, 0, 77u, -13.25, 8.5, 0.5},
    {140, 0, 100, 0xDEADBEEFu, 1000.1, -2000.7, 2.25},  // amount capped, size 0 means 1
    {60, 12, 55, 5u, -0.3, -0.3, 0.125},
    {10, 1e-3, -5, 9u, 3.5, 7.25, 3},  // many cells per pixel, negative roughness
};

// The padding bytes are compared too, so writes outside the area also fail the test.
TEST(Grain, MatchesTheStepByStepFormula) {
    std::mt19937 random(3);
    for (const GrainSettings& g : kGrainCases) {
        Area area(67, 23);
        area.Randomise(random);
        // Copies the area, so both get the same random pixels.
        Area expected = area;
        ReferenceGrain(expected, g);
        RunGrain(area, g);
        EXPECT_EQ(area.bytes, expected.bytes) << "amount " << g.amount << " size " << g.size;
    }
}

// Noise depends only on document position: columns 0..16 plus 17..39, or bands of 7 rows, must
// give the bytes of one call.
TEST(Grain, BandsAndHalvesEqualOneCall) {
    std::mt19937 random(4);
    for (const GrainSettings& g : kGrainCases) {
        Area whole(40, 30);
        whole.Randomise(random);
        Area split = whole, bands = whole;
        RunGrain(whole, g);
        RunGrain(split, g, 0, 0, 17, 0);
        RunGrain(split, g, 17, 0);
        // The last band starts at row 28 and has min(7, 2) = 2 rows.
        for (uint64_t y = 0; y < 30; y += 7) RunGrain(bands, g, 0, y, 0, std::min<uint64_t>(7, 30 - y));
        EXPECT_EQ(split.bytes, whole.bytes);
        EXPECT_EQ(bands.bytes, whole.bytes);
    }
}

TEST(Grain, NothingHappensWithoutAmountOrScaleOrAPlace) {
    std::mt19937 random(5);
    Area area(16, 8);
    area.Randomise(random);
    const std::vector<uint8_t> original = area.bytes;
    const double nan = std::nan("");
    // Amount 0, negative or NaN; scale 0, negative or NaN; a NaN or infinite origin. All must
    // leave the bytes alone.
    const GrainSettings inert[] = {{0, 4, 50, 1u, 0, 0, 1},   {-5, 4, 50, 1u, 0, 0, 1},  {nan, 4, 50, 1u, 0, 0, 1},
                                   {50, 4, 50, 1u, 0, 0, 0},  {50, 4, 50, 1u, 0, 0, -1}, {50, 4, 50, 1u, 0, 0, nan},
                                   {50, 4, 50, 1u, nan, 0, 1}, {50, 4, 50, 1u, 0, INFINITY, 1}};
    for (const GrainSettings& g : inert) {
        RunGrain(area, g);
        EXPECT_EQ(area.bytes, original);
    }
}

// Grain adds one delta to all three channels, never changes alpha, and skips transparent pixels.
TEST(Grain, IsMonochromeAndLeavesAlphaAndTransparentPixelsAlone) {
    Area area(32, 32);
    for (uint64_t y = 0; y < 32; ++y)
        for (uint64_t x = 0; x < 32; ++x) {
            // Every fifth diagonal is transparent with stray colour; the rest are opaque colours
            // well away from 0 and 255.
            if ((x + y) % 5 == 0)
                area.Set(x, y, 77, 66, 55, 0);
            else
                area.Set(x, y, uint8_t(90 + x), uint8_t(100 + y), uint8_t(120 + (x ^ y)), 255);
        }
    const Area before = area;
    RunGrain(area, {40, 3, 50, 12u, 0, 0, 1});
    int changed = 0;
    for (uint64_t y = 0; y < 32; ++y)
        for (uint64_t x = 0; x < 32; ++x) {
            const uint8_t* b = before.bytes.data() + y * before.stride + x * 4;
            const uint8_t* a = area.At(x, y);
            EXPECT_EQ(a[3], b[3]);
            if (b[3] == 0) {
                EXPECT_EQ(std::vector<uint8_t>(a, a + 3), std::vector<uint8_t>(b, b + 3));
                continue;
            }
            const int dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
            // On opaque pixels no unpremultiply or clamp is involved, so the three deltas match.
            EXPECT_EQ(dr, dg) << x << ", " << y;
            EXPECT_EQ(dr, db) << x << ", " << y;
            changed += dr != 0;
        }
    // More than 500 of the roughly 819 opaque pixels must change.
    EXPECT_GT(changed, 500);
}

TEST(Grain, RoughnessMovesFromSmoothCellsToDocumentPixels) {
    // Uniform grey, four area pixels a document pixel.
    auto grainOf = [](double roughness, double size) {
        Area area(64, 64);
        for (uint64_t y = 0; y < 64; ++y)
            for (uint64_t x = 0; x < 64; ++x) area.Set(x, y, 128, 128, 128, 255);
        // Scale 0.25 makes each document pixel a 4 × 4 block of area pixels.
        RunGrain(area, {100, size, roughness, 21u, 0, 0, 0.25});
        return area;
    };
    // Roughness 100: each document pixel (a 4 x 4 block) is one noise value, give or take the last
    // bit of the mix; neighbouring blocks differ.
    Area rough = grainOf(100, 8);
    int blockJumps = 0;
    for (uint64_t y = 0; y < 64; ++y)
        for (uint64_t x = 0; x < 64; ++x) {
            // x & ~3 and y & ~3 give the block's top-left pixel.
            const int v = rough.At(x, y)[0], corner = rough.At(x & ~3ull, y & ~3ull)[0];
            EXPECT_LE(std::abs(v - corner), 1);
            // The pixel 4 to the left lies in the neighbouring block; a gap above 4 levels counts
            // as a jump.
            if (x >= 4) blockJumps += std::abs(v - rough.At(x - 4, y)[0]) > 4;
        }
    EXPECT_GT(blockJumps, 1000);
    // Roughness 0: smooth noise over cells of 16 document (64 area) pixels changes little per pixel.
    Area smooth = grainOf(0, 16);
    int largest = 0, spread = 0;
    for (uint64_t y = 0; y < 64; ++y)
        for (uint64_t x = 1; x < 64; ++x) {
            largest = std::max(largest, std::abs(smooth.At(x, y)[0] - smooth.At(x - 1, y)[0]));
            spread = std::max(spread, std::abs(smooth.At(x, y)[0] - 128));
        }
    EXPECT_LE(largest, 8);  // at most about 1.5 x 285 levels over the 64 pixels of a cell
    // The smooth noise still has to move some pixel more than 10 levels away from the base grey.
    EXPECT_GT(spread, 10);
}

// --- ApplyLookup ---------------------------------------------------------------------------------

uint8_t ReferenceLookup(uint32_t p, uint32_t alpha, const float* curve) {
    // Unpremultiplies to u (capped at 255), interpolates linearly between entries i and i + 1
    // (entry 255 repeats), rescales by alpha, rounds and clamps to 0..alpha. For p = 64, alpha 128
    // and the invert curve: u = 127.5, the curve gives 0.5, and 0.5 × 128 = 64.
    const float a = float(alpha);
    const float u = std::min(255.0f, float(p) * 255.0f / a);
    const int i = int(std::trunc(u));
    const int j = i >= 255 ? 255 : i + 1;
    const float t = (curve[j] - curve[i]) * (u - i) + curve[i];
    return uint8_t(std::trunc(std::min(a, std::max(0.0f, std::round(t * a)))));
}

// Every premultiplied pixel (c, a - c, c / 3, a) with c ≤ a, for a total of 32896 pixels. Alpha 0
// gives only all-zero pixels.
std::vector<uint8_t> AllWellFormedPixels() {
    std::vector<uint8_t> pixels;
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t c = 0; c <= a; ++c)
            pixels.insert(pixels.end(), {uint8_t(c), uint8_t(a - c), uint8_t(c / 3), uint8_t(a)});
    return pixels;
}

TEST(ApplyLookup, IdentityCurvesKeepEveryWellFormedPixel) {
    // Three curves of 256 entries each, for red, green and blue at offsets 0, 256 and 512.
    std::vector<float> identity(768);
    for (int k = 0; k < 768; ++k) identity[k] = float(k % 256) / 255.0f;
    const std::vector<uint8_t> original = AllWellFormedPixels();
    std::vector<uint8_t> run = original, single = original;
    ApplyLookup(run.data(), run.size() / 4, identity.data());
    // One pixel per call must match the long run.
    for (size_t k = 0; k < single.size(); k += 4) ApplyLookup(single.data() + k, 1, identity.data());
    EXPECT_EQ(run, original);
    EXPECT_EQ(single, original);
}

TEST(ApplyLookup, InterpolatesBetweenEntriesAndMatchesTheFormula) {
    std::vector<float> invert(768);
    for (int k = 0; k < 768; ++k) invert[k] = 1.0f - float(k % 256) / 255.0f;
    uint8_t pixels[] = {0, 128, 255, 255, 64, 0, 0, 128, 5, 5, 5, 0};
    ApplyLookup(pixels, 3, invert.data());
    // The transparent third pixel keeps its bytes. Green 0 at alpha 128 maps to 1.0 × 128 = 128.
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 12), (std::vector<uint8_t>{255, 127, 0, 255, 64, 128, 128, 128, 5, 5, 5, 0}));

    // Random curves, overshooting 0..1, over every well-formed pixel and some malformed ones, in one long
    // run (opaque results tabulated) and pixel by pixel.
    std::mt19937 random(8);
    // Levels outside 0..1 test the clamp to 0..alpha.
    std::uniform_real_distribution<float> level(-0.2f, 1.2f);
    std::vector<float> curves(768);
    for (float& v : curves) v = level(random);
    std::vector<uint8_t> pixels2 = AllWellFormedPixels();
    // Alpha below 40 with random colour, so most of these pixels have colour above alpha and u is
    // capped at 255.
    for (int k = 0; k < 200; ++k) pixels2.insert(pixels2.end(), {uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random() % 40)});
    std::vector<uint8_t> expected = pixels2;
    // The reference skips alpha 0, matching the kernel's leaving transparent pixels alone.
    for (size_t k = 0; k < expected.size(); k += 4)
        if (expected[k + 3] != 0)
            for (int c = 0; c < 3; ++c) expected[k + c] = ReferenceLookup(expected[k + c], expected[k + 3], curves.data() + 256 * c);
    std::vector<uint8_t> run = pixels2, single = pixels2;
    ApplyLookup(run.data(), run.size() / 4, curves.data());
    for (size_t k = 0; k < single.size(); k += 4) ApplyLookup(single.data() + k, 1, curves.data());
    EXPECT_EQ(run, expected);
    EXPECT_EQ(single, expected);
}

// --- Histogram -----------------------------------------------------------------------------------

TEST(HistogramKernel, WeighsByAlphaAndCoverageAndAccumulates) {
    // Four blocks of 256 bins. Block 0 gets a third of the pixel's weight at each channel's level;
    // blocks 1 to 3 hold red, green and blue. The weight is alpha/255 times coverage/255, and a
    // null coverage counts as full.
    std::vector<double> bins(1024, 0.0);
    const uint8_t opaque[] = {10, 20, 30, 255};
    Histogram(opaque, nullptr, 1, bins.data());
    EXPECT_EQ(bins[256 + 10], 1.0);
    EXPECT_EQ(bins[512 + 20], 1.0);
    EXPECT_EQ(bins[768 + 30], 1.0);
    for (int level : {10, 20, 30}) EXPECT_EQ(bins[level], 1.0 / 3);

    // A second call adds; (64, 64, 64, 128) unpremultiplies to 127.5, rounded away to 128.
    const uint8_t half[] = {64, 64, 64, 128, 7, 7, 7, 0};
    // The transparent second pixel adds nothing anywhere.
    Histogram(half, nullptr, 2, bins.data());
    EXPECT_EQ(bins[256 + 10], 1.0);
    for (int ch = 1; ch <= 3; ++ch) EXPECT_EQ(bins[256 * ch + 128], 128 / 255.0);
    // Block 0 sums three thirds of 128/255, which may differ in the last bit, so the test compares
    // them approximately.
    EXPECT_DOUBLE_EQ(bins[128], 128 / 255.0);
    EXPECT_EQ(bins[7], 0.0);
    EXPECT_EQ(bins[256 + 7], 0.0);

    // Coverage multiplies the weight; a malformed colour above alpha lands in bin 255.
    std::vector<double> covered(1024, 0.0);
    // The second pixel's 200 is above its alpha of 100, so it lands in bin 255 with weight
    // 100/255. The first pixel has weight 1 × 51/255.
    const uint8_t pixels[] = {255, 0, 0, 255, 200, 0, 0, 100};
    const uint8_t coverage[] = {51, 255};
    Histogram(pixels, coverage, 2, covered.data());
    EXPECT_EQ(covered[256 + 255], (255 / 255.0) * (51 / 255.0) + (100 / 255.0) * (255 / 255.0));
}

}  // namespace
}  // namespace ormolite::PixelKernels
