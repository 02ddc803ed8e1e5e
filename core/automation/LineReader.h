#pragma once
// LineReader: request lines from a byte stream, as the automation server reads standard input.
//
// - A byte-order mark at the very start of the stream (UTF-8, UTF-16 or UTF-32, either byte order) is
//   consumed and chooses the decoding; without one the stream is UTF-8. Malformed input never fails:
//   each bad byte or unpaired surrogate becomes U+FFFD. Lines come out as valid UTF-8.
// - A line ends at a line feed, a carriage return, or both together; the line end is not part of the
//   line. A last line without a line end is still a line.
// - Requests carrying Base64 images run to many megabytes, so lines may be long; a reader may still be
//   given a longest line (the server's bound on a request), counted in bytes of UTF-8. A long line costs
//   about its own size once: it is handed out in the reader's own buffer, not copied.
// - A line past the longest is never gathered whole: ReadLine throws LongLineError as soon as the line
//   holds more, drops what it held of it and skips the rest, so the next call returns the line after it.
//   When memory runs out while a line is being gathered, ReadLine throws std::bad_alloc and does the same.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Errors.h"

namespace ormolite {

// A line longer than the reader takes; the message says the bound.
class LongLineError final : public FormatError {
public:
    explicit LongLineError(size_t longest);
};

class LineReader {
public:
    // Fills up to `capacity` bytes and answers how many; 0 at the end of the input.
    using Source = std::function<size_t(char* buffer, size_t capacity)>;

    // The source must hand over what has arrived without waiting for a full buffer (a pipe's partial
    // reads), or a client that waits for each answer would never see one.
    explicit LineReader(Source source, size_t longestLine = SIZE_MAX);
    static LineReader FromText(std::string bytes, size_t longestLine = SIZE_MAX);

    // The next line, or none at the end of the input.
    std::optional<std::string> ReadLine();

    // Whole-file decoding by the same rules (byte-order mark, U+FFFD for malformed input).
    static std::string DecodeText(std::string_view bytes);

private:
    enum class Encoding { Utf8, Utf16Le, Utf16Be, Utf32Le, Utf32Be };

    bool Fill();                       // reads one chunk into text_; false at the end of the input
    void DetectByteOrderMark();        // runs once, before the first chunk is decoded
    void Decode(std::string_view raw); // appends the chunk to text_ as UTF-8 (or raw for UTF-8 input)
    void FinishDecoding();             // flushes incomplete code units at the end as U+FFFD
    std::optional<std::string> NextLine();
    std::string Take(size_t end);      // text_[head_, end) as a line; the next line starts after end

    [[noreturn]] void Refuse();        // drops the unfinished line being gathered, throws LongLineError

    Source source_;
    size_t longestLine_;
    std::vector<char> chunk_;
    Encoding encoding_ = Encoding::Utf8;
    bool started_ = false;
    bool ended_ = false;
    bool skipLineFeed_ = false;  // the previous line ended with a carriage return
    bool skipping_ = false;      // the rest of a line that did not fit in memory is being dropped
    std::string pending_;        // raw bytes not yet decoded (a partial code unit or the mark's prefix)
    char16_t highSurrogate_ = 0;
    std::string text_;           // decoded text not yet handed out
    size_t head_ = 0;            // start of the next line in text_
    size_t scan_ = 0;            // where the search for a line end resumes in text_
};

}  // namespace ormolite
