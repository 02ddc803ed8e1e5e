/*
 * Implements big-endian writes of PSD primitives over a PsdSink, an in-memory sink, and
 * length-prefixed sections. Each write goes straight to sink_ at its current position. BeginLength
 * and EndLength must be paired around a section's content, because EndLength seeks back to the
 * placeholder and then returns to the end. PsdBlockWriter::WriteTo combines the signature, key and
 * such a section around the block body.
 */
#include "core/psd/PsdWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/base/Errors.h"
#include "core/base/Utf16.h"

namespace ormolite {

// Writing mid-buffer overwrites and grows only as needed: 10 bytes, position 8, writing 4 resizes
// to 12.
void PsdMemorySink::Write(std::span<const uint8_t> bytes) {
    const auto at = static_cast<size_t>(position_);
    if (at == bytes_.size()) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());  // appending: no zeros written first
    } else {
        if (at + bytes.size() > bytes_.size()) bytes_.resize(at + bytes.size());
        if (!bytes.empty()) std::memcpy(bytes_.data() + at, bytes.data(), bytes.size());
    }
    position_ += static_cast<int64_t>(bytes.size());
}

void PsdMemorySink::Seek(int64_t position) {
    if (position < 0) throw ArgumentOutOfRangeError("position");
    // Seeking past the end zero-fills the gap, so the next Write takes the append path.
    if (static_cast<uint64_t>(position) > bytes_.size()) bytes_.resize(static_cast<size_t>(position));
    position_ = position;
}

void PsdWriter::U16(uint16_t v) {
    // Most significant byte first: 0x1234 writes 12 34.
    const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    sink_.Write(b);
}

void PsdWriter::U32(uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v)};
    sink_.Write(b);
}

void PsdWriter::U64(uint64_t v) {
    U32(static_cast<uint32_t>(v >> 32));
    U32(static_cast<uint32_t>(v));
}

// Floats go out as their IEEE bit patterns through the big-endian integer writers.
void PsdWriter::F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
void PsdWriter::F64(double v) { U64(std::bit_cast<uint64_t>(v)); }

void PsdWriter::Key(std::string_view key) {
    const std::u16string units = Utf8ToUtf16(key);
    if (units.size() != 4)
        throw ArgumentError("'" + std::string(key) + "' is not a four-character code", "key");
    uint8_t b[4];
    // The key is measured in UTF-16 units, not bytes, and each unit loses its high byte.
    for (size_t i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(units[i] & 0xFF);
    sink_.Write(b);
}

void PsdWriter::Zeros(int64_t n) {
    // Written in chunks of at most 256; n of zero or less writes nothing.
    static constexpr uint8_t zeros[256] = {};
    while (n > 0) {
        const int64_t piece = std::min<int64_t>(n, sizeof zeros);
        sink_.Write({zeros, static_cast<size_t>(piece)});
        n -= piece;
    }
}

void PsdWriter::Unicode(std::string_view text, bool terminate) {
    const std::u16string units = Utf8ToUtf16(text);
    // The count includes the terminator, which is written separately after the units.
    U32(static_cast<uint32_t>(units.size() + (terminate ? 1 : 0)));
    std::vector<uint8_t> bytes(units.size() * 2);
    for (size_t i = 0; i < units.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(units[i] >> 8);
        bytes[2 * i + 1] = static_cast<uint8_t>(units[i]);
    }
    sink_.Write(bytes);
    if (terminate) U16(0);
}

void PsdWriter::Pascal(std::string_view text, int pad) {
    const std::u16string units = Utf8ToUtf16(text);
    const size_t count = std::min<size_t>(units.size(), 255);
    std::vector<uint8_t> bytes;
    bytes.reserve(count + 1);
    bytes.push_back(static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i)
        bytes.push_back(units[i] >= 32 && units[i] <= 126 ? static_cast<uint8_t>(units[i]) : uint8_t{'?'});
    sink_.Write(bytes);
    // Pads the count byte plus text to a multiple of pad: "ab" with pad 4 is 3 bytes, so 1 zero
    // follows.
    if (pad > 0) Zeros((pad - static_cast<int64_t>(count + 1) % pad) % pad);
}

int64_t PsdWriter::BeginLength() {
    const int64_t start = sink_.Position();
    U32(0);
    return start;
}

void PsdWriter::EndLength(int64_t start, int align) {
    const int64_t end = sink_.Position();
    // The length excludes the 4-byte placeholder itself.
    int64_t length = end - start - 4;
    if (align > 0) {
        // For example, 5 content bytes with align 2 get 1 zero byte and a length of 6.
        const int64_t padding = (align - length % align) % align;
        Zeros(padding);
        length += padding;
    }
    if (length < 0 || length > 4294967295LL) throw OverflowError();
    // Saved so that later writes continue after the section rather than after the patched length.
    const int64_t resume = sink_.Position();
    sink_.Seek(start);
    U32(static_cast<uint32_t>(length));
    sink_.Seek(resume);
}

void PsdBlockWriter::WriteTo(PsdWriter& writer) const {
    writer.Key("8BIM");
    writer.Key(Key);
    const int64_t start = writer.BeginLength();
    if (Write) Write(writer);
    // Pads the body to an even length, and the padding is counted in the length.
    writer.EndLength(start, 2);
}

}  // namespace ormolite
