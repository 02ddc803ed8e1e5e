/*
 * Implements PsdReader's bounded reads. Every read passes through Need, which checks the byte
 * count against the window's end before moving the position. A read that would pass the end throws
 * Truncated and leaves the position where it was. Readers made by At and Section keep the same
 * file span and absolute positions. Strings are decoded from single bytes or UTF-16 big-endian
 * into UTF-8.
 */
#include "core/psd/PsdReader.h"

#include <bit>
#include <cstring>

#include "core/base/Utf16.h"
#include "core/psd/PsdFormat.h"

namespace ormolite {

PsdReader PsdReader::At(std::span<const uint8_t> file, int64_t offset, int64_t length) {
    const auto size = static_cast<int64_t>(file.size());
    // Comparing length with size − offset keeps the check free of overflow.
    if (offset < 0 || length < 0 || offset > size || length > size - offset) throw PsdFormat::Truncated();
    return PsdReader(file, offset, offset + length);
}

const uint8_t* PsdReader::Need(int64_t n) {
    // Comparing with Remaining also rejects reads on a reader whose position has reached its end.
    if (n < 0 || n > Remaining()) throw PsdFormat::Truncated();
    const uint8_t* at = file_.data() + position_;
    position_ += n;
    return at;
}

std::span<const uint8_t> PsdReader::Take(int64_t n) {
    const uint8_t* at = Need(n);
    return {at, static_cast<size_t>(n)};
}

void PsdReader::Skip(int64_t n) { Need(n); }

void PsdReader::SkipClamped(int64_t n) noexcept {
    // Never throws: a count of zero or below does nothing, and a longer count stops at the
    // window's end.
    if (n > 0) position_ += n < Remaining() ? n : Remaining();
}

std::string PsdReader::Latin1(std::span<const uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size());
    // Each byte value is appended as one code point.
    for (uint8_t b : bytes) AppendUtf8(text, b);
    return text;
}

std::string PsdReader::Key() { return Latin1(Take(4)); }

int64_t PsdReader::Length(bool wide) {
    const int64_t length = wide ? I64() : static_cast<int64_t>(U32());
    if (length < 0 || length > Remaining()) throw PsdFormat::Truncated();
    return length;
}

PsdReader PsdReader::Section(int64_t length) {
    const uint8_t* at = Need(length);
    const int64_t start = at - file_.data();
    // The sub-reader starts where the taken bytes start, in the same absolute positions as its
    // parent.
    return PsdReader(file_, start, start + length);
}

std::string PsdReader::Unicode() {
    const int64_t count = U32();
    if (count > Remaining() / 2) throw PsdFormat::Truncated();
    const uint8_t* p = Need(count * 2);
    std::u16string units(static_cast<size_t>(count), u'\0');
    for (int64_t i = 0; i < count; ++i) units[static_cast<size_t>(i)] = static_cast<char16_t>(BigU16(p + 2 * i));
    while (!units.empty() && units.back() == u'\0') units.pop_back();
    return Utf16ToUtf8(units);
}

std::string PsdReader::Pascal(int pad) {
    const int count = U8();
    std::string text = Latin1(Take(count));
    // With pad 2 and count 4, (2 − 5 % 2) % 2 = 1 byte is skipped, so 6 bytes are used in all;
    // with count 3, 4 bytes already fill the pad and none is skipped.
    if (pad > 0) Skip((pad - (count + 1) % pad) % pad);
    return text;
}

uint8_t PsdReader::U8() { return *Need(1); }
uint16_t PsdReader::U16() { return BigU16(Need(2)); }
uint32_t PsdReader::U32() { return BigU32(Need(4)); }
uint64_t PsdReader::U64() { return BigU64(Need(8)); }
float PsdReader::F32() { return std::bit_cast<float>(U32()); }
double PsdReader::F64() { return std::bit_cast<double>(U64()); }

}  // namespace ormolite
