/*
 * Reads text line by line from a byte source pulled one chunk at a time. UTF-16 and UTF-32 input,
 * chosen by a leading byte order mark, is converted to UTF-8 as it arrives. Fill pulls a chunk,
 * waits until the first bytes settle which mark they are, and passes them to Decode; Decode
 * appends to text_ and keeps any cut-off unit or high surrogate for the next chunk. NextLine scans
 * from scan_ for a CR, LF or CRLF end and hands the line to Take. Consumed text before head_ is
 * dropped at the next Fill. Overlong lines, and lines that exhaust memory, are dropped with an
 * exception, and the next call goes on after them.
 */
#include "core/automation/LineReader.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <vector>

#include "core/base/Utf16.h"

namespace ormolite {

namespace {

// The number of bytes asked of the source per Fill; Take also compares line ends against it when
// deciding whether to move the buffer instead of copying.
constexpr size_t kChunk = 1 << 16;
constexpr char32_t kReplacement = 0xFFFD;

struct Mark {
    std::string_view bytes;
    int encoding;  // LineReader::Encoding as int, in detection order (longer marks first)
};

// UTF-32 LE must be tried before UTF-16 LE: its mark begins with the UTF-16 LE mark.
constexpr std::array<Mark, 5> kMarks{{
    {std::string_view("\xFF\xFE\x00\x00", 4), 3},
    {std::string_view("\x00\x00\xFE\xFF", 4), 4},
    {std::string_view("\xEF\xBB\xBF", 3), 0},
    {std::string_view("\xFF\xFE", 2), 1},
    {std::string_view("\xFE\xFF", 2), 2},
}};

// True while the bytes so far match the start of some longer mark, so detection must wait for more
// input. FinishDecoding settles input that ends while this still holds.
bool CouldBeMarkPrefix(std::string_view bytes) {
    for (const Mark& mark : kMarks)
        if (bytes.size() < mark.bytes.size() && mark.bytes.substr(0, bytes.size()) == bytes) return true;
    return false;
}

}  // namespace

LongLineError::LongLineError(size_t longest)
    : FormatError("The line is longer than " + std::to_string(longest) + " bytes; it was not read.") {}

LineReader::LineReader(Source source, size_t longestLine) : source_(std::move(source)), longestLine_(longestLine) {}

// The string and the read position sit behind shared pointers, so every copy of the source
// function shares one position. Each call copies at most `capacity` bytes and returns 0 once all
// are given.
LineReader LineReader::FromText(std::string bytes, size_t longestLine) {
    auto data = std::make_shared<std::string>(std::move(bytes));
    auto offset = std::make_shared<size_t>(0);
    return LineReader([data, offset](char* buffer, size_t capacity) {
        size_t n = std::min(capacity, data->size() - *offset);
        data->copy(buffer, n, *offset);
        *offset += n;
        return n;
    }, longestLine);
}

std::string LineReader::DecodeText(std::string_view bytes) {
    LineReader reader = FromText(std::string(bytes));
    // The whole input is pulled through Fill alone, and the decoded text is taken from text_
    // without being split into lines.
    while (reader.Fill()) {
    }
    // Only raw UTF-8 needs checking, since text from the other encodings was written by
    // AppendUtf8.
    if (reader.encoding_ == Encoding::Utf8) return ValidUtf8(std::move(reader.text_));
    return std::move(reader.text_);
}

void LineReader::DetectByteOrderMark() {
    started_ = true;
    // The first matching mark wins, so the order of kMarks decides between marks that share a
    // start. With no match, encoding_ keeps its value and no bytes are removed.
    for (const Mark& mark : kMarks) {
        if (pending_.size() >= mark.bytes.size() && std::string_view(pending_).substr(0, mark.bytes.size()) == mark.bytes) {
            encoding_ = static_cast<Encoding>(mark.encoding);
            pending_.erase(0, mark.bytes.size());
            return;
        }
    }
}

bool LineReader::Fill() {
    if (ended_) return false;
    // Text before head_ has already been returned as lines. Dropping it before new bytes arrive
    // keeps the buffer to the current line and what follows, and scan_ moves with it.
    if (head_ > 0) {
        text_.erase(0, head_);
        scan_ -= head_;
        head_ = 0;
    }
    if (chunk_.empty()) chunk_.resize(kChunk);
    size_t n = source_(chunk_.data(), chunk_.size());
    if (n == 0) {
        ended_ = true;
        FinishDecoding();
        return false;
    }
    std::string_view chunk(chunk_.data(), n);
    // Until a mark is settled the bytes wait in pending_. pending_ is emptied before Decode, which
    // reuses it for cut-off units.
    if (!started_) {
        pending_.append(chunk);
        if (CouldBeMarkPrefix(pending_)) return true;  // wait for the bytes that tell the marks apart
        DetectByteOrderMark();
        std::string raw = std::move(pending_);
        pending_.clear();
        Decode(raw);
        return true;
    }
    Decode(chunk);
    return true;
}

void LineReader::Decode(std::string_view raw) {
    if (encoding_ == Encoding::Utf8) {
        text_.append(raw);
        return;
    }
    // pending_ holds the bytes of a unit cut off at the end of the previous chunk, which go in
    // front of the new bytes.
    std::string bytes = std::move(pending_);
    pending_.clear();
    bytes.append(raw);
    // Builds one unit from `width` bytes, reading them in reverse for little-endian: the
    // little-endian 16-bit pair 0x41 0x00 gives 0x0041.
    auto unit = [&](size_t i, size_t width, bool little) {
        uint32_t v = 0;
        for (size_t k = 0; k < width; ++k) {
            uint32_t b = static_cast<unsigned char>(bytes[i + (little ? width - 1 - k : k)]);
            v = (v << 8) | b;
        }
        return v;
    };
    size_t width = (encoding_ == Encoding::Utf16Le || encoding_ == Encoding::Utf16Be) ? 2 : 4;
    bool little = encoding_ == Encoding::Utf16Le || encoding_ == Encoding::Utf32Le;
    size_t i = 0;
    for (; i + width <= bytes.size(); i += width) {
        uint32_t v = unit(i, width, little);
        if (width == 4) {
            AppendUtf8(text_, v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF) ? kReplacement : static_cast<char32_t>(v));
            continue;
        }
        // A high surrogate waits for the next unit, even across chunks; a following low surrogate
        // joins it. For example, 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600. Any other unit first emits one replacement and is then read on its own.
        if (highSurrogate_ != 0) {
            if (v >= 0xDC00 && v <= 0xDFFF) {
                AppendUtf8(text_, 0x10000 + ((static_cast<char32_t>(highSurrogate_) - 0xD800) << 10) + (v - 0xDC00));
                highSurrogate_ = 0;
                continue;
            }
            AppendUtf8(text_, kReplacement);
            highSurrogate_ = 0;
        }
        if (v >= 0xD800 && v <= 0xDBFF) highSurrogate_ = static_cast<char16_t>(v);
        else if (v >= 0xDC00 && v <= 0xDFFF) AppendUtf8(text_, kReplacement);
        else AppendUtf8(text_, static_cast<char32_t>(v));
    }
    // Fewer than `width` trailing bytes are kept for the next chunk or for FinishDecoding.
    pending_ = bytes.substr(i);
}

void LineReader::FinishDecoding() {
    if (!started_) {
        DetectByteOrderMark();
        std::string raw = std::move(pending_);
        pending_.clear();
        Decode(raw);
    }
    if (encoding_ == Encoding::Utf8) return;
    // A high surrogate with no partner and a cut-off final unit each add one replacement
    // character.
    if (highSurrogate_ != 0) AppendUtf8(text_, kReplacement);
    if (!pending_.empty()) AppendUtf8(text_, kReplacement);
    highSurrogate_ = 0;
    pending_.clear();
}

std::optional<std::string> LineReader::ReadLine() {
    // The reader stays usable after the rethrow: the next call drops the rest of the failed line
    // up to its end.
    try {
        return NextLine();
    } catch (const std::bad_alloc&) {
        // The line cannot be held: give its memory back and drop the rest of it as it arrives.
        std::string().swap(text_);
        head_ = scan_ = 0;
        skipping_ = true;
        throw;
    }
}

void LineReader::Refuse() {
    // What follows the line is not here yet (no line end was found), so nothing else is dropped.
    std::string().swap(text_);
    head_ = scan_ = 0;
    skipping_ = true;
    throw LongLineError(longestLine_);
}

std::string LineReader::Take(size_t end) {
    std::string line;
    if (head_ == 0 && end >= kChunk) {
        // A long line fills the buffer from its start: the buffer itself becomes the line, and only
        // what follows the line end (at most about one chunk) is copied.
        std::string rest = text_.substr(std::min(end + 1, text_.size()));
        line = std::move(text_);
        line.resize(end);
        text_ = std::move(rest);
        head_ = scan_ = 0;
    } else {
        line = text_.substr(head_, end - head_);
        // Both skip the one-byte line end; the min covers the last line at end of input, which has
        // none. A LF after a CR is left for NextLine to drop.
        head_ = scan_ = std::min(end + 1, text_.size());
    }
    return encoding_ == Encoding::Utf8 ? ValidUtf8(std::move(line)) : line;
}

std::optional<std::string> LineReader::NextLine() {
    for (;;) {
        // A LF right after a CR belongs to the same line end. The buffer may end exactly at the
        // CR, so more input is read before deciding.
        if (skipLineFeed_) {
            if (head_ < text_.size()) {
                if (text_[head_] == '\n') ++head_;
                skipLineFeed_ = false;
                if (scan_ < head_) scan_ = head_;
            } else if (!ended_) {
                Fill();
                continue;
            } else {
                skipLineFeed_ = false;
            }
        }
        size_t i = scan_;
        const size_t size = text_.size();
        const char* data = text_.data();
        while (i < size && data[i] != '\n' && data[i] != '\r') ++i;
        if (i < size) {
            skipLineFeed_ = data[i] == '\r';
            // The refused line ends here, and reading goes on from the next line.
            if (skipping_) {
                skipping_ = false;
                head_ = scan_ = i + 1;
                continue;
            }
            // With longestLine_ at 10, a 12-byte line is refused even though its end arrived,
            // while a 10-byte line is returned.
            if (i - head_ > longestLine_) {
                // The whole line is here: the next call starts after its end.
                head_ = scan_ = i + 1;
                throw LongLineError(longestLine_);
            }
            return Take(i);
        }
        scan_ = i;
        // While skipping, everything held belongs to the dropped line and is discarded. Otherwise,
        // a partial line already past the limit is refused without waiting for its end.
        if (skipping_) {
            text_.clear();
            head_ = scan_ = 0;
        } else if (size - head_ > longestLine_) {
            Refuse();
        }
        if (ended_) {
            // At end of input, the text after the last line end is the final line; if nothing is
            // left, or the line was being dropped, the end is reported.
            if (head_ >= size || skipping_) {
                skipping_ = false;
                return std::nullopt;
            }
            return Take(size);
        }
        Fill();
    }
}

}  // namespace ormolite
