// The PNG writer into an output file, against the bytes of the writer that built every file whole in
// memory. Apart from the libpng-based tests so that the Windows build runs it too.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/ParallelFor.h"
#include "core/project/AtomicFile.h"
#include "core/project/Png.h"
#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"
#include "tests/core/project/PackageFixtures.h"

namespace ormolite {
namespace {

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

// Files written into an output as they are made hold, byte for byte, what the writer gave when it built
// every file whole in memory (the sizes and FNV-1a digests below were taken from that writer, with slices
// of an eighth of the rows), whole or banded: one compressed slice, and several in waves of two (on two
// threads); opaque and translucent pixels, and a mask.
TEST(PngOutputTests, FilesWrittenAsTheyAreMadeHoldTheWholeFileWritersBytes) {
    testing::LiveBufferCheck live;
    struct Case {
        int width, height;
        int alpha;  // PatternImage's: hashed alphas below 0
        uint32_t seed;
        bool mask;
        size_t size;
        uint64_t digest;
    };
    const Case cases[] = {
        {1, 1, 255, 1, false, 70, 0x3782af7875c87a20ull},
        {97, 33, 255, 5, false, 10975, 0x468414a0da2e8ad1ull},
        {64, 16, -1, 6, false, 3657, 0x8d4b88a4b7fc7636ull},
        {613, 1200, -1, 613, false, 2555031, 0xd1624ee30fe533b6ull},
        {1200, 700, -1, 11, false, 2901014, 0xea9df30fd58a575dull},
        {1200, 700, -1, 11, true, 759880, 0x889bb0c54af0459cull},
    };
    // Deflate's output is the library's own: another zlib release may pack the same rows differently.
    const bool pinned = std::string(zlibVersion()) == "1.2.13";
    testing::ScratchFolder scratch;
    const std::filesystem::path target = scratch / "out.png";
    SetParallelism(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.mask ? " mask" : ""));
        PixelBufferRef image = testing::PatternImage(c.width, c.height, c.seed, c.alpha);
        const std::vector<uint8_t> whole = c.mask ? Png::EncodeMask(*image) : Png::Encode(*image);
        if (pinned) {
            EXPECT_EQ(whole.size(), c.size);
            EXPECT_EQ(Fnv1a(whole), c.digest);
        }
        if (c.mask) continue;
        uint64_t written = 0;
        AtomicFile::Write(target, [&](IOutputFile& output) { written = Png::Encode(*image, output); });
        EXPECT_EQ(testing::ReadBytes(target), whole);
        EXPECT_EQ(written, whole.size());
        const Png::RowBands bands = [&](int32_t top, int32_t count) {
            return image->CopyRegion({0, top, c.width, count});
        };
        AtomicFile::Write(target, [&](IOutputFile& output) {
            written = Png::Encode(c.width, c.height, int64_t(c.width) * 4 * 100, bands, output);
        });
        EXPECT_EQ(testing::ReadBytes(target), whole);
        EXPECT_EQ(written, whole.size());
    }
    SetParallelism(0);
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{"out.png"});
}

}  // namespace
}  // namespace ormolite
