#pragma once
// Writing a document as a layered PSD (version 1, 8 bits per channel, RGB) that other editors open with
// its folders, names, blend modes, opacities, masks, clipping, effects, live text and adjustment layers,
// plus the flattened picture.
//
// The rules in one place:
//  - Every pixel layer is written already placed: its transform (and, for a layer clipped to a base that
//    is not directly below it, that clipping) is baked into pixels by rendering the layer alone into a
//    buffer the size of its own rectangle. A layer clipped to the layer directly below it (past other
//    members of the same group) keeps the format's own clipping flag instead.
//  - Colour planes are straight (un-premultiplied); the composite is the premultiplied picture over white,
//    which is what the format stores under transparency.
//  - What the format cannot carry is counted in PsdNotes and returned; the writing pass adds none, so the
//    counts are final before the first byte is written. Lengths are patched in after their content, so
//    the sink must be able to seek.
//  - Every record is settled (rectangles, masks, blocks, notices) before the first byte is written; a
//    layer's pixels are drawn, un-premultiplied and packed only when its channel data are written, and its
//    channel lengths are patched in afterwards, so one layer's planes are held at a time, not the file's.
//    Rows are packed in fixed bands side by side, and the bytes never depend on the thread count.
//  - Every rendered buffer and every temporary backend is released when its planes have been taken, also
//    when a step fails.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "core/model/CanvasDocument.h"
#include "core/project/AtomicFile.h"
#include "core/psd/PsdNote.h"
#include "core/psd/PsdWriter.h"

namespace ormolite {

// A PsdSink over a file being written, through one 64 KiB buffer: patches that fall inside the buffered
// bytes are made in memory; others flush the buffer and seek the file.
class PsdBufferedSink final : public PsdSink {
public:
    static constexpr size_t Capacity = 65536;

    explicit PsdBufferedSink(IOutputFile& output);
    void Write(std::span<const uint8_t> bytes) override;
    int64_t Position() const override { return position_; }
    void Seek(int64_t position) override;
    // Puts every buffered byte into the file (the file stays open).
    void Flush();

private:
    IOutputFile& output_;
    std::vector<uint8_t> buffer_;
    int64_t bufferStart_ = 0;  // file position of buffer_[0]
    int64_t filePosition_ = 0;  // where the file's own position stands
    int64_t position_ = 0;
    int64_t end_ = 0;  // the length of the file as written so far
};

namespace PsdExport {

// Writes the document to the sink; answers what the file could not carry.
PsdNotes Write(const CanvasDocument& document, PsdSink& sink);

// Writes the document to `path` through a temporary sibling ending ".partial" that is moved over the
// target only when complete, so a failed write never touches a file already at the path.
PsdNotes Save(const CanvasDocument& document, const std::filesystem::path& path,
              IFileSystem& files = IFileSystem::Default());

// ---- the steps, exposed for the tests ----

// round(opacity x 255) with halves to even, clamped to 0..255 (NaN 0).
uint8_t OpacityByte(double opacity);
// Planes red, green, blue and alpha of a premultiplied buffer, width x height bytes each, straight: for a
// layer a colour is min(255, (c x 255 + a / 2) / a), 0 where a is 0; for the composite min(255, c + 255 - a),
// the picture over white.
std::vector<std::vector<uint8_t>> Straight(PixelBuffer& buffer, bool composite);
// One channel's stored data: the 2 bytes 0 0 for an empty plane, else code 1, the row byte counts and the
// packed rows.
std::vector<uint8_t> Encode(std::span<const uint8_t> plane, int32_t width, int32_t height);

}  // namespace PsdExport

}  // namespace ormolite
