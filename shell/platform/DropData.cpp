/*
 * Interprets the blocks a drop carries and routes them to the receiver. DroppedFiles walks a
 * DROPFILES name list, VirtualFileNames reads FILEGROUPDESCRIPTORW records, and ReadLimited
 * collects a stream under a size cap. Deliver asks the Offer for formats in Order and hands
 * decoded results to the Receiver. Every reader checks a block's length before indexing into it
 * and throws FormatError instead of reading past the end.
 */
#include "shell/platform/DropData.h"

#include <algorithm>

#include "core/base/Errors.h"
#include "core/base/Utf16.h"

namespace ormolite::shell::DropData {

namespace {

constexpr int64_t DropFilesHeaderBytes = 20;

// Callers guarantee at + 3 is in range: DroppedFiles has checked for 20 bytes and VirtualFileNames
// for 4.
uint32_t U32(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

char16_t Unit(std::span<const uint8_t> bytes, size_t at) { return char16_t(bytes[at] | bytes[at + 1] << 8); }

[[noreturn]] void RefuseList(const std::string& detail) {
    throw FormatError("The dropped file list could not be read: " + detail + ".");
}

[[noreturn]] void RefuseDescriptors(const std::string& detail) {
    throw FormatError("The dropped file descriptors could not be read: " + detail + ".");
}

}  // namespace

// Stops at the first format that is offered, so later formats are never queried.
std::optional<Format> FirstOffered(const std::function<bool(Format)>& offers) {
    for (const Format format : Order)
        if (offers(format)) return format;
    return std::nullopt;
}

std::vector<std::string> DroppedFiles(std::span<const uint8_t> block) {
    const int64_t size = int64_t(block.size());
    if (size < DropFilesHeaderBytes) RefuseList("its header needs 20 bytes, the block has " + std::to_string(size));
    const int64_t offset = U32(block, 0);
    // An offset equal to size is accepted: the first name is then empty at the end, the loop
    // breaks at once, and the list is empty.
    if (offset < DropFilesHeaderBytes || offset > size)
        RefuseList("the names start at byte " + std::to_string(offset) + " of a " + std::to_string(size) + "-byte block");
    // Any non-zero value at byte 16 selects UTF-16.
    const bool wide = U32(block, 16) != 0;
    std::vector<std::string> names;
    const int64_t unitBytes = wide ? 2 : 1;
    int64_t at = offset;
    for (;;) {
        // A wide scan advances two bytes at a time while two bytes remain. An odd trailing byte
        // therefore leaves end + 2 past size, which counts as no terminator.
        int64_t end = at;  // the NUL that ends this name
        if (wide) {
            while (end + 2 <= size && Unit(block, size_t(end)) != 0) end += 2;
        } else {
            while (end < size && block[size_t(end)] != 0) ++end;
        }
        if (end + unitBytes > size) {
            if (end == at) break;  // the list's own terminator is missing after a whole name: nothing is cut
            RefuseList("name " + std::to_string(names.size() + 1) + " runs past the end of the block");
        }
        if (end == at) break;  // the empty name that ends the list
        if (wide) {
            std::u16string name(size_t((end - at) / 2), u'\0');
            for (size_t i = 0; i < name.size(); ++i) name[i] = Unit(block, size_t(at) + 2 * i);
            names.push_back(Utf16ToUtf8(name));
        } else {
            names.push_back(ValidUtf8(std::string(reinterpret_cast<const char*>(block.data() + at), size_t(end - at))));
        }
        // Steps past the NUL. For narrow "a\0b\0\0" at offset 20, the names end at 21 and 23, and
        // the empty name at 24 ends the list with {a, b}.
        at = end + unitBytes;
    }
    return names;
}

// Cuts after the last slash of either kind, then before the last dot. ".hidden" gives an empty
// name, and a name with no dot stays whole.
std::string NameWithoutExtension(std::u16string_view name) {
    const size_t slash = name.find_last_of(u"\\/");
    if (slash != std::u16string_view::npos) name.remove_prefix(slash + 1);
    const size_t dot = name.rfind(u'.');
    if (dot != std::u16string_view::npos) name = name.substr(0, dot);
    return Utf16ToUtf8(name);
}

std::vector<std::string> VirtualFileNames(std::span<const uint8_t> block) {
    const int64_t size = int64_t(block.size());
    if (size < 4) RefuseDescriptors("the block has " + std::to_string(size) + " bytes, fewer than its count");
    // The count is read as signed 32-bit, so values of 2^31 and above go negative and clamp to 0.
    // An announced 100 needs only 4 + 64 × 592 = 37892 bytes.
    const int64_t count = std::clamp<int64_t>(int32_t(U32(block, 0)), 0, MaxVirtualFiles);
    if (4 + count * FileDescriptorBytes > size)
        RefuseDescriptors(std::to_string(count) + " descriptors of " + std::to_string(FileDescriptorBytes) +
                          " bytes do not fit in " + std::to_string(size) + " bytes");
    std::vector<std::string> names;
    names.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i) {
        // Record 1's name starts at 4 + 592 + 72 = 668. The 520-byte name field ends exactly at
        // the record's end, so reads stay inside the bytes checked above.
        const int64_t field = 4 + i * FileDescriptorBytes + FileNameOffset;
        std::u16string name;
        for (int64_t unit = 0; unit < FileNameUnits; ++unit) {
            const char16_t c = Unit(block, size_t(field + 2 * unit));
            if (c == 0) break;
            name.push_back(c);
        }
        names.push_back(NameWithoutExtension(name));
    }
    return names;
}

// Each pass grows the buffer by a chunk and trims it back to what `read` reported, clamped to the
// chunk. The limit is tested only after a positive read, so at most one chunk past it is held
// before the throw. A stream of exactly `limit` bytes passes.
std::vector<uint8_t> ReadLimited(const std::function<int64_t(std::span<uint8_t>)>& read, std::string_view name,
                                 int64_t limit) {
    std::vector<uint8_t> bytes;
    for (;;) {
        const size_t start = bytes.size();
        bytes.resize(start + size_t(ChunkBytes));
        const int64_t got = read(std::span<uint8_t>(bytes.data() + start, size_t(ChunkBytes)));
        bytes.resize(start + size_t(std::clamp<int64_t>(got, 0, ChunkBytes)));
        if (got <= 0) break;
        if (int64_t(bytes.size()) > limit)
            throw FormatError("The dropped file " + ValidUtf8(std::string(name)) + " is larger than " +
                              std::to_string(limit) + " bytes.");
    }
    // Gives back the spare capacity of the last chunk.
    bytes.shrink_to_fit();
    return bytes;
}

// The first block present wins. If its contents are refused, the exception propagates and no later
// format is tried.
bool Deliver(Offer& offer, const Receiver& to) {
    if (std::optional<std::vector<uint8_t>> list = offer.Block(Format::Files)) {
        to.Files(DroppedFiles(*list));
        return true;
    }
    if (std::optional<std::vector<uint8_t>> png = offer.Block(Format::Png)) {
        to.Image(DroppedImage{std::move(*png), true, std::nullopt});
        return true;
    }
    if (std::optional<std::vector<uint8_t>> dib = offer.Block(Format::Dib)) {
        to.Image(DroppedImage{std::move(*dib), false, std::nullopt});
        return true;
    }
    // A missing descriptor block, or one naming no files, leaves the drop untaken.
    const std::optional<std::vector<uint8_t>> descriptors = offer.Block(Format::VirtualFiles);
    if (!descriptors) return false;
    const std::vector<std::string> names = VirtualFileNames(*descriptors);
    if (names.empty()) return false;
    // Index i matches descriptor record i. Files whose contents are absent or empty are skipped,
    // yet the drop still counts as taken.
    for (size_t i = 0; i < names.size(); ++i) {
        std::optional<std::vector<uint8_t>> bytes = offer.VirtualFile(int32_t(i), names[i]);
        if (bytes && !bytes->empty()) to.Image(DroppedImage{std::move(*bytes), true, names[i]});
    }
    return true;
}

}  // namespace ormolite::shell::DropData
