/*
 * Tests ZipWriter both through the bytes it writes and through ZipReader. RawEntries walks a
 * written archive by hand, from the end record through the central directory to each local header,
 * so the tests can check method, flags, attributes and CRC and compare an archive written on many
 * threads with one written on one. The fixture resets the thread count after each test.
 * MisuseIsRefused checks the order rules: a name once, nothing after Finish.
 */
#include "core/project/ZipArchive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"
#include "tests/TestSupport.h"
#include "tests/core/project/PackageFixtures.h"

namespace ormolite::testing {
namespace {

// Reads an unsigned little-endian value of `bytes` bytes at `at`, folding from the last byte down:
// bytes 0x50 0x4B read with a count of 2 give 0x4B50. `at` throws past the end.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | b.at(at + size_t(i));
    return value;
}

// One entry as the file itself records it (central directory and local header).
struct RawEntry {
    std::string Name;
    // Method and Flags come from the central directory, LocalMethod and LocalFlags from the local
    // header; Size is the unpacked size, External the external attributes.
    uint32_t MadeBy = 0, Method = 0, LocalMethod = 0, Flags = 0, LocalFlags = 0, Crc = 0, Size = 0, External = 0;
    std::vector<uint8_t> Compressed;
};

std::vector<RawEntry> RawEntries(const std::vector<uint8_t>& file) {
    // The end record is at least 22 bytes, so the scan for its signature starts there and moves
    // back over any archive comment; the file must hold at least 22 bytes.
    size_t end = file.size() - 22;
    while (Le(file, end, 4) != 0x06054b50) --end;
    // Offset 10 of the end record is the total entry count, offset 16 the start of the central
    // directory.
    const uint32_t count = Le(file, end + 10, 2);
    size_t at = Le(file, end + 16, 4);
    std::vector<RawEntry> entries;
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(Le(file, at, 4), 0x02014b50u);
        RawEntry entry;
        entry.MadeBy = Le(file, at + 4, 2);
        entry.Flags = Le(file, at + 8, 2);
        entry.External = Le(file, at + 38, 4);
        entry.Method = Le(file, at + 10, 2);
        entry.Crc = Le(file, at + 16, 4);
        const uint32_t compressed = Le(file, at + 20, 4);
        entry.Size = Le(file, at + 24, 4);
        const uint32_t nameLength = Le(file, at + 28, 2);
        entry.Name.assign(file.begin() + long(at + 46), file.begin() + long(at + 46 + nameLength));
        const size_t local = Le(file, at + 42, 4);
        EXPECT_EQ(Le(file, local, 4), 0x04034b50u);
        entry.LocalFlags = Le(file, local + 6, 2);
        entry.LocalMethod = Le(file, local + 8, 2);
        // The local header is 30 fixed bytes plus its own name and extra lengths, read from it
        // rather than from the central entry.
        const size_t data = local + 30 + Le(file, local + 26, 2) + Le(file, local + 28, 2);
        entry.Compressed.assign(file.begin() + long(data), file.begin() + long(data + compressed));
        entries.push_back(std::move(entry));
        // A central entry is 46 fixed bytes followed by name, extra field and comment, whose
        // lengths sit at offsets 28, 30 and 32.
        at += 46 + nameLength + Le(file, at + 30, 2) + Le(file, at + 32, 2);
    }
    return entries;
}

// Entries of very different sizes (some of several 1 MiB pieces, one exactly two), so that they finish
// deflating out of order.
PackageEntries MixedEntries() {
    PackageEntries entries;
    entries.push_back({"manifest.json", Bytes(R"({"format":"x","layers":[]})")});
    // A fixed seed makes the bytes the same every run. Each byte is i/64 (wrapping past 255) plus
    // 1 when the state's top four bits are zero, so runs repeat but are broken by noise.
    uint32_t state = 7;
    for (size_t size : {size_t(3'000'000), size_t(10), size_t(200'000), size_t(0), size_t(1), size_t(2 << 20), size_t(65'537),
                        size_t(1'500'000)}) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) {
            state = state * 1664525u + 1013904223u;
            bytes[i] = uint8_t((i / 64) + (state >> 28 == 0));  // compressible, not trivially
        }
        // The name takes the count before the push, so the manifest is entry 0 and the first image
        // is "images/1.png".
        entries.push_back({"images/" + std::to_string(entries.size()) + ".png", std::move(bytes)});
    }
    return entries;
}

class ZipWriterTests : public ::testing::Test {
protected:
    // Restores a parallelism of 0 so a test's SetParallelism(1) does not carry into the next one.
    void TearDown() override { SetParallelism(0); }
};

TEST_F(ZipWriterTests, EntriesAreDeflatedInOrderAndReadBackExactly) {
    ScratchFolder scratch;
    const PackageEntries entries = MixedEntries();
    // The first archive uses whatever parallelism is in effect; the second is forced onto one
    // thread.
    WriteZip(scratch / "parallel.zip", entries);
    SetParallelism(1);
    WriteZip(scratch / "serial.zip", entries);

    const std::vector<RawEntry> parallel = RawEntries(ReadBytes(scratch / "parallel.zip"));
    const std::vector<RawEntry> serial = RawEntries(ReadBytes(scratch / "serial.zip"));
    ASSERT_EQ(parallel.size(), entries.size());
    ASSERT_EQ(serial.size(), entries.size());
    auto reader = ZipReader::Open(scratch / "parallel.zip");
    ASSERT_TRUE(reader);
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].first);
        EXPECT_EQ(parallel[i].Name, entries[i].first);
        EXPECT_EQ(parallel[i].Method, 8u);  // DEFLATE, in the directory and in the local header
        EXPECT_EQ(parallel[i].LocalMethod, 8u);
        EXPECT_EQ(parallel[i].Flags, 4u);  // "fast" deflation, nothing else
        EXPECT_EQ(parallel[i].LocalFlags, 4u);
        EXPECT_EQ(parallel[i].Size, entries[i].second.size());
        // Unpacked, an entry is a regular file its owner may write and others only read.
        EXPECT_EQ(parallel[i].MadeBy >> 8, 3u);  // the attributes are Unix ones
        EXPECT_EQ(parallel[i].External >> 16, 0100644u);
        // Only large entries are held to halving; small ones may not shrink at all.
        if (entries[i].second.size() > 100'000) {
            EXPECT_LT(parallel[i].Compressed.size(), entries[i].second.size() / 2);
        }
        // The thread count changes nothing in what is stored.
        EXPECT_EQ(parallel[i].Compressed, serial[i].Compressed);
        EXPECT_EQ(parallel[i].Crc, serial[i].Crc);
        ASSERT_EQ(reader->EntrySize(entries[i].first), entries[i].second.size());
        EXPECT_EQ(reader->Read(entries[i].first, entries[i].second.size()), entries[i].second);
    }
    // Another ZIP implementation agrees, where one is at hand.
    if (std::system("unzip -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "no unzip to test the archive with";
    // -t tests each entry, -qq silences output, and the quotes keep the path one shell word.
    const std::string command = "unzip -tqq '" + (scratch / "parallel.zip").string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(ZipWriterTests, MisuseIsRefused) {
    ScratchFolder scratch;
    auto output = IFileSystem::Default().CreateExclusive(scratch / "a.zip");
    const std::vector<uint8_t> bytes = Bytes("abc");
    ZipWriter archive(*output);
    archive.Add("x", bytes);
    // A repeated name throws ArgumentError; after Finish, any Add or a second Finish throws
    // InvalidOperationError. Reading "x" afterwards shows the refused calls left the archive
    // intact.
    ExpectThrow<ArgumentError>([&] { archive.Add("x", bytes); });
    archive.Finish();
    ExpectThrow<InvalidOperationError>([&] { archive.Add("y", bytes); });
    ExpectThrow<InvalidOperationError>([&] { archive.Finish(); });
    // The output must be closed before a reader opens the same file.
    output->Close();
    auto reader = ZipReader::Open(scratch / "a.zip");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->Read("x", 3), bytes);
}

}  // namespace
}  // namespace ormolite::testing
