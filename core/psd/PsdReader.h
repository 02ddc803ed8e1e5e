#pragma once
// A window over the bytes of one whole PSD or PSB file held in memory, read big-endian.
//
// Positions are absolute indexes into the file (64-bit), shared by every sub-reader made by Section
// and At, so a record can keep where a channel or a block lies instead of a copy of its bytes. A reader
// never reads outside its window: every read that would pass the window's end throws
// PsdFormat::Truncated(). The reader does not own the bytes; they must outlive it.
//
// Strings: keys and Pascal strings are ISO-8859-1 (each byte one character), counted strings UTF-16
// big-endian; all come back as UTF-8.
#include <cstdint>
#include <span>
#include <string>

namespace ormolite {

class PsdReader {
public:
    // The whole file.
    explicit PsdReader(std::span<const uint8_t> file) noexcept
        : file_(file), position_(0), end_(static_cast<int64_t>(file.size())) {}

    // [offset, offset + length) of the file; Truncated when either is negative or the window passes the end.
    static PsdReader At(std::span<const uint8_t> file, int64_t offset, int64_t length);

    std::span<const uint8_t> File() const noexcept { return file_; }
    int64_t Position() const noexcept { return position_; }
    int64_t End() const noexcept { return end_; }
    int64_t Remaining() const noexcept { return end_ - position_; }

    // The next n bytes as a view; Truncated when n is negative or more than remain.
    std::span<const uint8_t> Take(int64_t n);
    void Skip(int64_t n);
    // Skips min(n, what remains) bytes (lengths the format lets a reader cut short).
    void SkipClamped(int64_t n) noexcept;
    // The next 4 bytes as ISO-8859-1.
    std::string Key();
    // A section length: signed 64-bit when wide, else unsigned 32-bit; Truncated when negative or larger
    // than what remains.
    int64_t Length(bool wide);
    // A reader over the next `length` bytes; this reader moves past them.
    PsdReader Section(int64_t length);
    // U32 count of code units, then UTF-16 big-endian; trailing U+0000 removed. Truncated (before anything
    // is read) when the count exceeds half of what remains.
    std::string Unicode();
    // One count byte, that many ISO-8859-1 bytes, then padding so that count byte and text fill a
    // multiple of `pad`.
    std::string Pascal(int pad);

    uint8_t U8();
    uint16_t U16();
    int16_t I16() { return static_cast<int16_t>(U16()); }
    uint32_t U32();
    int32_t I32() { return static_cast<int32_t>(U32()); }
    uint64_t U64();
    int64_t I64() { return static_cast<int64_t>(U64()); }
    float F32();
    double F64();

    // Big-endian decoding of bytes already in hand.
    static uint16_t BigU16(const uint8_t* p) noexcept { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
    static uint32_t BigU32(const uint8_t* p) noexcept {
        return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    }
    static uint64_t BigU64(const uint8_t* p) noexcept {
        return (uint64_t{BigU32(p)} << 32) | BigU32(p + 4);
    }
    // ISO-8859-1 bytes as UTF-8.
    static std::string Latin1(std::span<const uint8_t> bytes);

private:
    PsdReader(std::span<const uint8_t> file, int64_t position, int64_t end) noexcept
        : file_(file), position_(position), end_(end) {}
    const uint8_t* Need(int64_t n);

    std::span<const uint8_t> file_;
    int64_t position_;
    int64_t end_;
};

}  // namespace ormolite
