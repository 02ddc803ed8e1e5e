#pragma once
// Big-endian writing of PSD structures, and the sink it writes to.
//
// Lengths are written after their content: a section starts with a 4-byte placeholder, the content
// follows, and EndLength pads it, seeks back, writes the real length and returns to the end. That is why
// the writer takes a PsdSink, which can always seek (a file is written to a temporary sibling first).
// Only 4-byte lengths are written: the writer produces version-1 files alone.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ormolite {

// A seekable byte sink. Writing at a position before the end overwrites; past the end, extends.
class PsdSink {
public:
    virtual ~PsdSink() = default;
    virtual void Write(std::span<const uint8_t> bytes) = 0;
    virtual int64_t Position() const = 0;
    virtual void Seek(int64_t position) = 0;
};

// A sink in memory.
class PsdMemorySink final : public PsdSink {
public:
    void Write(std::span<const uint8_t> bytes) override;
    int64_t Position() const override { return position_; }
    void Seek(int64_t position) override;
    const std::vector<uint8_t>& Bytes() const noexcept { return bytes_; }
    std::vector<uint8_t> Take() noexcept { position_ = 0; return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
    int64_t position_ = 0;
};

class PsdWriter {
public:
    explicit PsdWriter(PsdSink& sink) noexcept : sink_(sink) {}

    PsdSink& Sink() noexcept { return sink_; }
    int64_t Position() const { return sink_.Position(); }

    void Bytes(std::span<const uint8_t> bytes) { sink_.Write(bytes); }
    void U8(uint8_t v) { sink_.Write({&v, 1}); }
    void U16(uint16_t v);
    void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void U32(uint32_t v);
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void U64(uint64_t v);
    void F32(float v);
    void F64(double v);
    // The low byte of each UTF-16 code unit of a four-character key; any other length is an ArgumentError
    // "'" + key + "' is not a four-character code" (parameter "key").
    void Key(std::string_view key);
    void Zeros(int64_t n);
    // U32 count of code units (+1 when terminate), the units big-endian, then U16 0 when terminate.
    void Unicode(std::string_view text, bool terminate);
    // At most 255 characters; every code unit outside 32..126 becomes "?"; count byte, the bytes, then
    // zero bytes up to a multiple of `pad`.
    void Pascal(std::string_view text, int pad);

    // A length-prefixed section: `auto start = BeginLength();` ... content ... `EndLength(start, align)`.
    // EndLength pads the content with zeros to a multiple of `align` (the padding counts in the length)
    // and patches the length in; a length past 4,294,967,295 is an OverflowError.
    int64_t BeginLength();
    void EndLength(int64_t start, int align);

private:
    PsdSink& sink_;
};

// The unit in which a layer's tagged blocks are written: the key and what writes the body.
struct PsdBlockWriter {
    std::string Key;
    std::function<void(PsdWriter&)> Write;

    // "8BIM", the key, then the body as a length-prefixed section padded to an even length.
    void WriteTo(PsdWriter& writer) const;
};

}  // namespace ormolite
