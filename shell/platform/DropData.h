#pragma once
// DropData: what a drop on the window carries, read without the system so that both platforms share it
// and the tests and fuzzers reach it natively. The Windows drop target (OleImageDropTarget) only fetches
// global blocks and streams from the data object; everything that interprets their bytes is here.
//
// A drop offers up to four kinds of data, and exactly one kind is taken, the first of Order that the
// data object gives: a file list (CF_HDROP), PNG bytes (the registered "PNG" format), a packed DIB
// (CF_DIB), then virtual files (a "FileGroupDescriptorW" naming them and one "FileContents" per item).
// Browsers offer PNG and DIB together: the PNG keeps transparency, so it wins; Explorer's files win
// over everything.
//
// Every block comes from another process and is read within its own size: a list or a descriptor that
// runs past its block is refused with FormatError and a sentence of its own, never read beyond.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ormolite::shell::DropData {

enum class Format { Files, Png, Dib, VirtualFiles };
inline constexpr std::array<Format, 4> Order{Format::Files, Format::Png, Format::Dib, Format::VirtualFiles};

// The first format of Order that `offers` says the data object has; none when it has none of them.
std::optional<Format> FirstOffered(const std::function<bool(Format)>& offers);

// DROPFILES: a 20-byte header (offset of the list, drop point, non-client flag, wide flag) and, at that
// offset, NUL-terminated names ended by an empty one; UTF-16 when the wide flag is set, otherwise the
// process code page, which is UTF-8 for this program. Names come back whole, as UTF-8, in drop order.
// FormatError "The dropped file list could not be read: <detail>." for a header shorter than 20 bytes,
// a list offset outside the block or inside the header, or a name that runs to the block's end
// without its NUL (a cut path could name another file).
std::vector<std::string> DroppedFiles(std::span<const uint8_t> block);

// FILEGROUPDESCRIPTORW: a 32-bit item count (negative counts as 0), then 592-byte FILEDESCRIPTORW
// records with the file name (260 UTF-16 units, NUL-terminated) 72 bytes in. At most MaxVirtualFiles
// items are taken; each name is reduced to the file name without folders and extension (an unterminated
// name ends with its field). FormatError "The dropped file descriptors could not be read: <detail>."
// for a block shorter than its count, or than the records it announces (up to MaxVirtualFiles).
inline constexpr int32_t MaxVirtualFiles = 64;
inline constexpr int64_t FileDescriptorBytes = 592;
inline constexpr int64_t FileNameOffset = 72;
inline constexpr int64_t FileNameUnits = 260;
std::vector<std::string> VirtualFileNames(std::span<const uint8_t> block);

// "folder\\photo.final.png" gives "photo.final"; either slash separates folders.
std::string NameWithoutExtension(std::u16string_view name);

// A virtual file's contents are read in chunks of ChunkBytes. `read` fills a chunk and returns the bytes
// it gave (0 or less ends the stream). A stream longer than `limit` is refused with FormatError
// "The dropped file <name> is larger than <limit> bytes." rather than handed on cut short, which would
// be a damaged image; at most one chunk past the limit is ever read.
inline constexpr int64_t MaxVirtualFileBytes = int64_t{512} << 20;
inline constexpr int64_t ChunkBytes = 65'536;
std::vector<uint8_t> ReadLimited(const std::function<int64_t(std::span<uint8_t>)>& read, std::string_view name,
                                 int64_t limit = MaxVirtualFileBytes);

// What a data object gives, as the drop target sees it.
class Offer {
public:
    virtual ~Offer() = default;
    // The bytes of the format's global block; none when the object does not give it.
    virtual std::optional<std::vector<uint8_t>> Block(Format format) = 0;
    // The contents of virtual file `index` (named `name`, for messages); none when they cannot be obtained.
    virtual std::optional<std::vector<uint8_t>> VirtualFile(int32_t index, const std::string& name) = 0;
};

// Image data for the file flows: an image file's bytes (Encoded) or a packed DIB, and for a virtual file
// its name without extension.
struct DroppedImage {
    std::vector<uint8_t> Bytes;
    bool Encoded = true;
    std::optional<std::string> Name;
};

struct Receiver {
    std::function<void(std::vector<std::string> paths)> Files;
    std::function<void(DroppedImage image)> Image;
};

// Takes the first kind of Order that the offer gives and hands it over: a file list to Files, PNG or DIB
// bytes to Image, or each virtual file in index order whose contents are present and not empty to Image
// with its name. Returns whether something was taken (the drop's copy effect): also true when virtual
// files were named but none gave bytes; false when the offer gave nothing, or named no virtual file.
// Refusals of the blocks' contents and the receiver's failures propagate.
bool Deliver(Offer& offer, const Receiver& to);

}  // namespace ormolite::shell::DropData
