/*
 * Checks DropData's readers of drop blocks and its delivery of a drop. DroppedFiles parses a
 * DROPFILES block of wide or narrow NUL-separated names into UTF-8 paths, VirtualFileNames takes
 * the name stems of at most 64 FILEGROUPDESCRIPTORW records, and ReadLimited pulls a stream in
 * chunks up to a byte limit. Each reader refuses malformed input with a FormatError whose message
 * says what is wrong. Deliver asks an Offer for formats in one fixed order and passes the first it
 * finds to a Receiver, and FirstOffered must choose the same kind. DropFiles, Descriptors,
 * FakeStream and FakeOffer build the inputs and record what was asked.
 */
#include "shell/platform/DropData.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/base/Errors.h"

namespace ormolite::shell {
namespace {

using DropData::Format;
using namespace std::string_literals;
using namespace std::string_view_literals;

// Little-endian 32-bit write into bytes the caller has already sized.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

// Appends each UTF-16 unit low byte first, as the wide lists and the descriptors store them.
void AppendWide(std::vector<uint8_t>& out, std::u16string_view text) {
    for (const char16_t unit : text) {
        out.push_back(uint8_t(unit & 0xFF));
        out.push_back(uint8_t(unit >> 8));
    }
}

// A DROPFILES block: header, then the names at `offset` as written (terminators included by the caller).
std::vector<uint8_t> DropFiles(bool wide, const std::vector<uint8_t>& names, uint32_t offset = 20) {
    // The 20-byte header holds the list offset at 0, the drop point at 4 and 8, a zero at 12 and
    // the wide flag at 16.
    std::vector<uint8_t> block(20, 0);
    PutU32(block, 0, offset);
    PutU32(block, 4, 17);  // the drop point, never read
    PutU32(block, 8, 23);
    PutU32(block, 16, wide ? 1 : 0);
    // An offset past 20 leaves zero bytes between header and names. An offset under 20 changes
    // nothing here, so the names still start at 20 while the header points into itself.
    block.resize(std::max<size_t>(offset, 20), 0);
    block.insert(block.end(), names.begin(), names.end());
    return block;
}

std::vector<uint8_t> WideNames(std::u16string_view joined) {  // "\0" separators written by the caller
    std::vector<uint8_t> out;
    AppendWide(out, joined);
    return out;
}

// Keeps the bytes as written, embedded NULs included, because callers pass sv literals.
std::vector<uint8_t> Narrow(std::string_view joined) { return {joined.begin(), joined.end()}; }

// Each case feeds a block to DroppedFiles and compares the UTF-8 paths. Literals with the s suffix
// keep their embedded NULs, which separate names and end the list.
TEST(DropDataTests, DroppedFilesReadsWideAndNarrowListsWithinTheirBlock) {
    const std::u16string longName = u"C:\\" + std::u16string(5000, u'a') + u".png";
    // Offset 28 leaves 8 zero bytes before the list, and the 6 bytes of 0xEE after its terminator
    // must not be read as names.
    std::vector<uint8_t> padded = DropFiles(true, WideNames(u"C:\\a.png\0"s + u'\0'), 28);
    padded.insert(padded.end(), 6, 0xEE);  // a block larger than its data, as GlobalSize reports
    struct Case {
        const char* Name;
        std::vector<uint8_t> Block;
        std::vector<std::string> Expected;
    };
    // A list ends at its double NUL, or at the block's end after a whole name. Bytes after the
    // terminator, even a single odd one, are ignored. A list holding only its terminator, or
    // starting exactly at the block's end, yields no paths. Narrow names pass through unconverted.
    const Case cases[] = {
        {"two wide names", DropFiles(true, WideNames(u"C:\\x\\a.png\0D:\\\uD55C\uAE00.jpg\0\0"s)),
         {"C:\\x\\a.png", "D:\\\xED\x95\x9C\xEA\xB8\x80.jpg"}},
        {"narrow names are the program's UTF-8", DropFiles(false, Narrow("C:\\\xED\x95\x9C.png\0b\0\0"sv)),
         {"C:\\\xED\x95\x9C.png", "b"}},
        {"a list at a later offset in a larger block", padded, {"C:\\a.png"}},
        {"a name longer than 4,095 units comes back whole", DropFiles(true, [&] {
             // The drive, 5000 letters and the extension make one name far past 4,095 units,
             // followed by two NUL units that end both it and the list.
             std::vector<uint8_t> names = WideNames(longName);
             AppendWide(names, std::u16string(2, u'\0'));
             return names;
         }()),
         {"C:\\" + std::string(5000, 'a') + ".png"}},
        {"an empty list", DropFiles(true, WideNames(std::u16string(1, u'\0'))), {}},
        {"no list terminator after a whole name", DropFiles(true, WideNames(u"a\0"s)), {"a"}},
        {"the list starts at the block's end", DropFiles(true, {}), {}},
        {"an odd byte after the terminator", [] {
             std::vector<uint8_t> block = DropFiles(true, WideNames(u"a\0\0"s));
             block.push_back(7);
             return block;
         }(),
         {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(DropData::DroppedFiles(c.Block), c.Expected);
    }
}

// A block under 20 bytes, an offset inside the header or past the block, and a name whose NUL lies
// beyond the block must all throw. Only the detail after the common prefix differs per case.
TEST(DropDataTests, DroppedFilesRefusesListsOutsideTheirBlockOrCut) {
    struct Case {
        const char* Name;
        std::vector<uint8_t> Block;
        const char* Detail;
    };
    // No NUL follows the single name, so name 1 never ends inside the block.
    std::vector<uint8_t> cutWide = DropFiles(true, WideNames(u"C:\\a.png"));
    // Name 1, "a", is whole, so the refusal must name name 2.
    std::vector<uint8_t> oddCut = DropFiles(true, WideNames(u"a\0b"s));
    oddCut.push_back(0);  // half a unit: no NUL
    const Case cases[] = {
        {"no header", std::vector<uint8_t>(19, 0), "its header needs 20 bytes, the block has 19"},
        {"names inside the header", DropFiles(true, WideNames(u"a\0\0"s), 8), "the names start at byte 8"},
        {"names past the block", [] {
             std::vector<uint8_t> block = DropFiles(true, {});
             // The message must give this offset in full, 4294967280, beside the 20-byte block
             // size.
             PutU32(block, 0, 0xFFFFFFF0);
             return block;
         }(),
         "the names start at byte 4294967280 of a 20-byte block"},
        {"a wide name cut by the block's end", cutWide, "name 1 runs past the end of the block"},
        {"a second name cut before its NUL's second byte", oddCut, "name 2 runs past the end of the block"},
        {"a narrow name cut", DropFiles(false, Narrow("a\0bc"sv)), "name 2 runs past"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            DropData::DroppedFiles(c.Block);
            ADD_FAILURE() << "accepted";
        } catch (const FormatError& error) {
            EXPECT_TRUE(error.Message().starts_with("The dropped file list could not be read: ")) << error.Message();
            EXPECT_NE(error.Message().find(c.Detail), std::string::npos) << error.Message();
        }
    }
}

// A FILEGROUPDESCRIPTORW with these names (each written whole into its 260-unit field, NUL-padded).
std::vector<uint8_t> Descriptors(int32_t count, const std::vector<std::u16string>& names, size_t extra = 0) {
    // Each record is 592 bytes after the 4-byte count, with its 260-unit name field at byte 72, so
    // 72 + 520 = 592; extra zero bytes go after the records.
    std::vector<uint8_t> block(4 + names.size() * 592 + extra, 0);
    // The count is written apart from names.size(), so a case can announce more or fewer records
    // than it holds, or a negative number.
    PutU32(block, 0, uint32_t(count));
    for (size_t i = 0; i < names.size(); ++i) {
        PutU32(block, 4 + i * 592, 0x4000);  // dwFlags: something other than the name, never read
        // Names are cut at 260 units, so a 260-unit name fills its field with no NUL.
        for (size_t u = 0; u < names[i].size() && u < 260; ++u) {
            block[4 + i * 592 + 72 + 2 * u] = uint8_t(names[i][u] & 0xFF);
            block[4 + i * 592 + 72 + 2 * u + 1] = uint8_t(names[i][u] >> 8);
        }
    }
    return block;
}

// VirtualFileNames drops every folder part, by either slash, and the last extension, converts to
// UTF-8, and stops at 64 names. Only the first 64 records must be present when 70 are announced. A
// name filling all 260 units ends at its field's end, and a count of 0 or below gives no names.
TEST(DropDataTests, VirtualFileNamesAreTheFirst64StemsWithinTheBlock) {
    std::vector<std::u16string> seventy;
    std::vector<std::string> first64;
    for (int i = 0; i < 70; ++i) {
        // Letters cycle A to Z, so names repeat, and the expected lists keep the duplicates in
        // record order.
        seventy.push_back(u"attachment" + std::u16string(1, char16_t(u'A' + i % 26)) + u".jpg");
        if (i < 64) first64.push_back("attachment" + std::string(1, char('A' + i % 26)));
    }
    const std::u16string unterminated(260, u'z');
    struct Case {
        const char* Name;
        std::vector<uint8_t> Block;
        std::vector<std::string> Expected;
    };
    const Case cases[] = {
        {"70 attachments give the first 64", Descriptors(70, seventy), first64},
        {"70 announced, 64 present", Descriptors(70, std::vector(seventy.begin(), seventy.begin() + 64)), first64},
        {"folders and extensions go", Descriptors(4, {u"a\\b/photo.final.png", u"noext", u".png", u"\uC0AC\uC9C4.heic"}),
         {"photo.final", "noext", "", "\xEC\x82\xAC\xEC\xA7\x84"}},
        {"a name filling its field ends with it", Descriptors(1, {unterminated}), {std::string(260, 'z')}},
        {"a negative count is none", Descriptors(-3, {u"a.png"}), {}},
        {"zero", Descriptors(0, {}), {}},
        {"a larger block than the records", Descriptors(1, {u"a.png"}, 1000), {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(DropData::VirtualFileNames(c.Block), c.Expected);
    }
}

// The block must hold the 4-byte count and every record the count announces, counted after capping
// at 64. A count of 0x7FFFFFFF with one record is therefore refused as 64 descriptors needing 4 +
// 64 × 592 bytes.
TEST(DropDataTests, VirtualFileNamesRefuseDescriptorsPastTheBlock) {
    struct Case {
        const char* Name;
        std::vector<uint8_t> Block;
        const char* Detail;
    };
    std::vector<uint8_t> cutRecord = Descriptors(2, {u"a.png", u"b.png"});
    cutRecord.pop_back();
    // Two records take 4 + 2 × 592 = 1188 bytes, so three announced in that block fail, as do two
    // in 1187 bytes.
    const Case cases[] = {
        {"no count", {1, 0, 0}, "the block has 3 bytes, fewer than its count"},
        {"three announced, two present", Descriptors(3, {u"a", u"b"}), "3 descriptors of 592 bytes do not fit in 1188 bytes"},
        {"the last record one byte short", cutRecord, "2 descriptors of 592 bytes do not fit in 1187 bytes"},
        {"the largest count", Descriptors(0x7FFFFFFF, {u"a"}), "64 descriptors"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            DropData::VirtualFileNames(c.Block);
            ADD_FAILURE() << "accepted";
        } catch (const FormatError& error) {
            EXPECT_TRUE(error.Message().starts_with("The dropped file descriptors could not be read: ")) << error.Message();
            EXPECT_NE(error.Message().find(c.Detail), std::string::npos) << error.Message();
        }
    }
}

// A stream of `length` bytes (byte i is i mod 251) that gives at most `most` bytes a read, counting reads.
struct FakeStream {
    int64_t Length;
    // Caps each read, so a case can return fewer bytes than asked before reaching the end.
    int64_t Most = DropData::ChunkBytes;
    int64_t Position = 0;
    int Reads = 0;
    // Each call fills up to the smallest of the span, Most and the bytes left, setting the byte at
    // stream position i to i mod 251. Once the stream is spent it returns 0.
    int64_t operator()(std::span<uint8_t> chunk) {
        ++Reads;
        const int64_t n = std::min<int64_t>({int64_t(chunk.size()), Most, Length - Position});
        for (int64_t i = 0; i < n; ++i) chunk[size_t(i)] = uint8_t((Position + i) % 251);
        Position += n;
        return n;
    }
};

// ReadLimited must keep reading through short chunks until a read returns 0, and return exactly
// the stream's bytes when they fit in the limit. Otherwise it must throw after reading at most one
// chunk past the limit. MostReads bounds the calls: 4 chunks at the limit take 4 full reads and
// one that returns 0.
TEST(DropDataTests, ReadLimitedTakesWholeStreamsUpToTheLimitAndRefusesLongerOnes) {
    constexpr int64_t chunk = DropData::ChunkBytes;
    struct Case {
        const char* Name;
        int64_t Length, Most, Limit;
        bool Refused;
        int MostReads;
    };
    const Case cases[] = {
        {"empty", 0, chunk, 4 * chunk, false, 1},
        {"shorter than a chunk", 1000, chunk, 4 * chunk, false, 2},
        {"exactly the limit", 4 * chunk, chunk, 4 * chunk, false, 5},
        {"short reads add up", 3 * chunk + 5, 777, 4 * chunk, false, 1000},
        {"one byte past the limit", 4 * chunk + 1, chunk, 4 * chunk, true, 5},
        {"a long stream stops one chunk past the limit", 1000 * chunk, chunk, 4 * chunk, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeStream stream{c.Length, c.Most};
        // The lambda holds the stream by reference, so Position and Reads can be checked after
        // ReadLimited returns or throws.
        const auto read = [&](std::span<uint8_t> span) { return stream(span); };
        try {
            const std::vector<uint8_t> bytes = DropData::ReadLimited(read, "mail.png", c.Limit);
            EXPECT_FALSE(c.Refused);
            ASSERT_EQ(int64_t(bytes.size()), c.Length);
            // Byte i must be i mod 251, so a chunk placed at the wrong offset or repeated would
            // show.
            for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], uint8_t(i % 251)) << i;
        } catch (const FormatError& error) {
            EXPECT_TRUE(c.Refused);
            EXPECT_EQ(error.Message(), "The dropped file mail.png is larger than " + std::to_string(c.Limit) + " bytes.");
            // A refused stream may have been read at most one chunk beyond the limit.
            EXPECT_LE(stream.Position, c.Limit + chunk);
        }
        EXPECT_LE(stream.Reads, c.MostReads);
    }
}

// A data object as the target sees it: the blocks it gives and the virtual files, logging every request.
class FakeOffer : public DropData::Offer {
public:
    // What Block hands out per format; a missing key answers nullopt.
    std::map<Format, std::vector<uint8_t>> Blocks;
    // Virtual file contents by descriptor index; a missing index answers nullopt.
    std::map<int32_t, std::vector<uint8_t>> Files;
    std::vector<std::string> Log;

    std::optional<std::vector<uint8_t>> Block(Format format) override {
        Log.push_back("block " + std::to_string(int(format)));
        const auto found = Blocks.find(format);
        if (found == Blocks.end()) return std::nullopt;
        return found->second;
    }
    // The name passed in is the descriptor's stem, as the logged "file 0 x" for x.png shows.
    std::optional<std::vector<uint8_t>> VirtualFile(int32_t index, const std::string& name) override {
        Log.push_back("file " + std::to_string(index) + " " + name);
        const auto found = Files.find(index);
        if (found == Files.end()) return std::nullopt;
        return found->second;
    }
};

// The request logs show the order and the numbers: Files is 0, Png 1, Dib 2 and VirtualFiles 3,
// and Deliver stops asking once a kind is present. Virtual files are requested one by one in index
// order and delivered as encoded images named by their stem; files that are missing or empty are
// skipped. Naming any virtual file counts as taken, even if none can be read.
TEST(DropDataTests, DeliverTakesTheFirstKindInTheFixedOrder) {
    const std::vector<uint8_t> files = DropFiles(true, WideNames(u"C:\\a.psd\0\0"s));
    const std::vector<uint8_t> png{0x89, 'P', 'N', 'G'}, dib{40, 0, 0, 0}, three = Descriptors(3, {u"x.png", u"y.jpg", u"z.gif"});
    struct Case {
        const char* Name;
        std::map<Format, std::vector<uint8_t>> Blocks;
        std::map<int32_t, std::vector<uint8_t>> Files;
        bool Taken;
        std::vector<std::string> Received;  // what the receiver saw, in order
        std::vector<std::string> Requests;  // what the offer was asked, in order
    };
    const Case cases[] = {
        {"files win over everything", {{Format::Files, files}, {Format::Png, png}, {Format::Dib, dib}, {Format::VirtualFiles, three}},
         {{0, {1}}}, true, {"files C:\\a.psd"}, {"block 0"}},
        {"PNG wins over a DIB", {{Format::Png, png}, {Format::Dib, dib}, {Format::VirtualFiles, three}}, {}, true,
         {"image 4 encoded"}, {"block 0", "block 1"}},
        {"a DIB alone", {{Format::Dib, dib}}, {}, true, {"image 4 dib"}, {"block 0", "block 1", "block 2"}},
        {"virtual files in index order; missing and empty ones skipped",
         {{Format::VirtualFiles, three}}, {{0, {1, 2}}, {1, {}}, {2, {3}}}, true,
         {"image 2 encoded x", "image 1 encoded z"},
         {"block 0", "block 1", "block 2", "block 3", "file 0 x", "file 1 y", "file 2 z"}},
        {"virtual files named but none readable still count as taken", {{Format::VirtualFiles, three}}, {}, true, {},
         {"block 0", "block 1", "block 2", "block 3", "file 0 x", "file 1 y", "file 2 z"}},
        {"no virtual file named", {{Format::VirtualFiles, Descriptors(0, {})}}, {}, false, {},
         {"block 0", "block 1", "block 2", "block 3"}},
        {"nothing offered", {}, {}, false, {}, {"block 0", "block 1", "block 2", "block 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeOffer offer;
        offer.Blocks = c.Blocks;
        offer.Files = c.Files;
        std::vector<std::string> received;
        // The receiver logs a file drop as its paths and an image as its size, whether it is
        // encoded or a raw DIB, and its optional name.
        const DropData::Receiver to{
            [&](std::vector<std::string> paths) {
                std::string line = "files";
                for (const std::string& path : paths) line += " " + path;
                received.push_back(line);
            },
            [&](DropData::DroppedImage image) {
                received.push_back("image " + std::to_string(image.Bytes.size()) + (image.Encoded ? " encoded" : " dib") +
                                   (image.Name ? " " + *image.Name : ""));
            }};
        EXPECT_EQ(DropData::Deliver(offer, to), c.Taken);
        EXPECT_EQ(received, c.Received);
        EXPECT_EQ(offer.Log, c.Requests);
        // The drag's acceptance looks at the same order.
        const auto first = DropData::FirstOffered([&](Format f) { return c.Blocks.contains(f); });
        // FirstOffered only checks presence, so even a virtual file block naming nothing counts as
        // offered, while Deliver returns false for it.
        EXPECT_EQ(first.has_value(), !c.Blocks.empty());
        if (first && !c.Blocks.empty()) {
            EXPECT_EQ(*first, c.Blocks.begin()->first);
        }
    }
}

// A Files block of 10 bytes, short of its 20-byte header, makes the list unreadable. Deliver lets
// the FormatError out instead of falling back to the PNG also on offer, and neither receiver runs.
TEST(DropDataTests, DeliverPassesARefusedListOnInsteadOfTryingTheNextKind) {
    FakeOffer offer;
    offer.Blocks[Format::Files] = std::vector<uint8_t>(10, 0);
    offer.Blocks[Format::Png] = {1};
    bool called = false;
    const DropData::Receiver to{[&](std::vector<std::string>) { called = true; }, [&](DropData::DroppedImage) { called = true; }};
    EXPECT_THROW(DropData::Deliver(offer, to), FormatError);
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace ormolite::shell
