#pragma once
// The stored bytes of one channel plane and its raw samples.
//
// A channel's data starts with a 2-byte code (read by the caller): 0 raw rows, 1 PackBits rows after a
// table of per-row byte counts (2 bytes each in PSD, 4 in PSB), 2 one zlib stream of the rows, 3 the same
// after a per-row delta filter. Decoding is tolerant: short or over-long data leaves the missing samples
// zero. Only a plane too large to hold, an unknown code, a count table longer than the data and zip data
// that zlib rejects are errors (all ProjectException through PsdFormat). A stream that merely ends early
// is not an error; a damaged one is, so a broken file never passes for a partly blank one.
//
// Every decoder writes only a window of the plane (the rows and row bytes the caller keeps), streaming
// through the rest, so a layer that lies mostly off the canvas costs no memory for its hidden part. The
// window is decoded in one pass into the caller's zeroed array; the only other memory is one inflate
// buffer of at most 32 KiB.
#include <cstdint>
#include <span>
#include <vector>

namespace ormolite::PsdCompression {

// A plane: bytes of one row ((width x depth + 7) / 8), rows, and the channel depth (1, 8, 16 or 32).
struct Plane {
    int64_t RowBytes = 0;
    int64_t Rows = 0;
    int Depth = 8;
};

// Rows [FirstRow, FirstRow + RowCount) and bytes [FirstByte, FirstByte + ByteCount) of each of them;
// the decoded window is RowCount rows of ByteCount bytes. It must lie inside the plane.
struct Window {
    int64_t FirstRow = 0;
    int64_t RowCount = 0;
    int64_t FirstByte = 0;
    int64_t ByteCount = 0;
    static Window Whole(const Plane& plane) { return {0, plane.Rows, 0, plane.RowBytes}; }
};

// The whole plane: TooLarge when row bytes x rows passes 2,147,483,647; Invalid "compression n" for a
// code above 3.
std::vector<uint8_t> Decode(uint16_t compression, std::span<const uint8_t> data, int64_t rowBytes, int64_t rows,
                            int depth, bool wide);

// The window of the plane into `out` (RowCount x ByteCount bytes, zeroed by the caller).
void DecodeWindow(uint16_t compression, std::span<const uint8_t> data, const Plane& plane, bool wide,
                  const Window& window, std::span<uint8_t> out);

// One PackBits row into a row of fixed length; true when the row was filled exactly. Never fails:
// literal runs longer than what is left are cut (the whole run is skipped in the source), a repeat run
// without its value byte ends the row.
bool UnpackRow(std::span<const uint8_t> source, std::span<uint8_t> row);

// Appends the PackBits coding of one row; returns the number of bytes appended. Runs of three or more
// equal bytes become repeat runs of at most 128, everything else literal runs of at most 128.
int64_t PackRow(std::span<const uint8_t> row, std::vector<uint8_t>& output);

// Fills `plane` from a zlib stream; what the stream does not reach stays as it was.
void Inflate(std::span<const uint8_t> data, std::span<uint8_t> plane);

// Undoes the prediction filter of a whole plane in place (the reference the streaming decoder follows).
void Unpredict(std::span<uint8_t> plane, int64_t rowBytes, int64_t rows, int depth);

}  // namespace ormolite::PsdCompression
