/*
 * Encodes a premultiplied RGBA buffer as a JPEG through libjpeg-turbo, flattening only the rows
 * that have transparency over a background colour. Backdrop builds three lookup tables from
 * TableFor once per call. Run drives libjpeg after setjmp and keeps its state in EncodeContext, so
 * a longjmp skips no destructor. Encode turns a failed run into FormatError and copies libjpeg's
 * output. Flatten uses the same tables to return packed RGB bytes.
 */
#include "shell/platform/linux/JpegWriter.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/base/Errors.h"
#include "core/base/Numeric.h"
#include "shell/platform/linux/JpegSupport.h"

namespace ormolite::shell {

namespace {

// The three channels' tables for one background.
struct Backdrop {
    // The three 65536-byte tables (192 KiB) are on the heap; Channels points into them so
    // FlattenRow can take all three as one array.
    std::unique_ptr<JpegWriter::FlattenTable[]> Tables = std::make_unique<JpegWriter::FlattenTable[]>(3);
    const JpegWriter::FlattenTable* Channels[3] = {&Tables[0], &Tables[1], &Tables[2]};

    Backdrop(double red, double green, double blue) {
        Tables[0] = JpegWriter::TableFor(red), Tables[1] = JpegWriter::TableFor(green), Tables[2] = JpegWriter::TableFor(blue);
    }
};

struct EncodeContext {
    PixelBuffer* Pixels = nullptr;
    const Backdrop* Background = nullptr;
    int Quality = 90;
    jpeg_compress_struct Info{};
    jpeg::ErrorManager Error{};
    bool Created = false;
    unsigned char* Output = nullptr;
    unsigned long OutputSize = 0;
    std::unique_ptr<uint8_t[]> Row;

    ~EncodeContext() {
        if (Created) jpeg_destroy_compress(&Info);
        std::free(Output);  // libjpeg's memory destination leaves its buffer to the caller
    }
};

// Flattens one row into Step bytes a pixel (R, G, B, and for 4 an ignored fourth byte).
template <int Step>
void FlattenRow(const uint8_t* source, uint8_t* target, int32_t width, const JpegWriter::FlattenTable* const tables[3]) {
    const uint8_t* red = tables[0]->data();
    const uint8_t* green = tables[1]->data();
    const uint8_t* blue = tables[2]->data();
    for (int32_t x = 0; x < width; ++x, source += 4, target += Step) {
        // Builds the index alpha * 256 + value that TableFor uses, e.g. alpha 128 and value 100
        // give 32868.
        const size_t alpha = size_t(source[3]) << 8;
        target[0] = red[alpha | source[0]];
        target[1] = green[alpha | source[1]];
        target[2] = blue[alpha | source[2]];
    }
}

// Over any background an opaque pixel keeps its bytes (Byte(C + 0) = C), so a row without
// transparency goes to the encoder as it is.
bool IsOpaque(const uint8_t* row, int32_t width) {
    uint8_t all = 255;
    // The AND of all alpha bytes is 255 only when every pixel is opaque; a width of 0 counts as
    // opaque.
    for (int32_t x = 0; x < width; ++x) all &= row[size_t(x) * 4 + 3];
    return all == 255;
}

// Runs the library; false when it jumped out with an error. Holds no object with a destructor.
bool Run(EncodeContext& context) {
    if (setjmp(context.Error.Jump)) return false;
    jpeg_compress_struct& info = context.Info;
    info.err = jpeg::Install(context.Error);
    jpeg_create_compress(&info);
    context.Created = true;
    // libjpeg allocates Output and grows it as it writes; the context's destructor frees it, so
    // Encode must copy it first.
    jpeg_mem_dest(&info, &context.Output, &context.OutputSize);
    PixelBuffer& pixels = *context.Pixels;
    info.image_width = static_cast<JDIMENSION>(pixels.Width());
    info.image_height = static_cast<JDIMENSION>(pixels.Height());
    // libjpeg-turbo reads four-byte pixels and skips the fourth byte, so rows need no repacking.
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBX;
    jpeg_set_defaults(&info);
    // TRUE limits the quantisation tables to baseline values.
    jpeg_set_quality(&info, context.Quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    uint8_t* row = context.Row.get();
    while (info.next_scanline < info.image_height) {
        const int32_t y = static_cast<int32_t>(info.next_scanline);
        uint8_t* source = pixels.Data() + int64_t(y) * pixels.Stride();
        JSAMPROW rows[1] = {source};
        // Opaque rows are passed straight from the buffer; other rows are flattened into the
        // scratch row, which Encode sized to width * 4.
        if (!IsOpaque(source, pixels.Width())) {
            FlattenRow<4>(source, row, pixels.Width(), context.Background->Channels);
            rows[0] = row;
        }
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

}  // namespace

int32_t JpegWriter::LibraryQuality(double quality) noexcept {
    // Example: 1.5 clamps to 1 and gives 100; -2 clamps to 0, scales to 0 and is raised to
    // libjpeg's lowest, 1.
    if (std::isnan(quality)) quality = 0.9;
    quality = quality < 0 ? 0 : (quality > 1 ? 1 : quality);
    const int32_t scaled = RoundToInt32(quality * 100.0);
    return scaled < 1 ? 1 : scaled;
}

JpegWriter::FlattenTable JpegWriter::TableFor(double background) noexcept {
    FlattenTable table{};
    for (int alpha = 0; alpha < 256; ++alpha) {
        // k is the uncovered share: alpha 0 gives k = 1, so over a 0.5 background a value of 0
        // becomes 127.5, which rounds to 128; alpha 255 gives k = 0 and keeps the value.
        const double k = (255 - alpha) / 255.0;
        const double added = 255 * background * k;
        for (int value = 0; value < 256; ++value)
            table[size_t(alpha) * 256 + size_t(value)] = ClampToByte(ToInt32(RoundHalfEven(value + added)));
    }
    return table;
}

std::vector<uint8_t> JpegWriter::Flatten(PixelBuffer& pixels, double red, double green, double blue) {
    // Materialise before Data() is read.
    pixels.EnsureMaterialized();
    const Backdrop background(red, green, blue);
    const size_t rowBytes = size_t(pixels.Width()) * 3;
    // Rows are packed at width * 3 bytes, with none of the buffer's stride padding.
    std::vector<uint8_t> result(rowBytes * size_t(pixels.Height()));
    for (int32_t y = 0; y < pixels.Height(); ++y)
        FlattenRow<3>(pixels.Data() + int64_t(y) * pixels.Stride(), result.data() + size_t(y) * rowBytes, pixels.Width(), background.Channels);
    return result;
}

std::vector<uint8_t> JpegWriter::Encode(PixelBuffer& pixels, double quality, double red, double green, double blue) {
    pixels.EnsureMaterialized();
    const Backdrop background(red, green, blue);
    EncodeContext context;
    context.Pixels = &pixels;
    context.Background = &background;
    context.Quality = LibraryQuality(quality);
    context.Row = std::make_unique<uint8_t[]>(size_t(pixels.Width()) * 4);
    if (!Run(context)) throw FormatError(std::string("The JPEG image could not be written: ") + context.Error.Message + ".");
    // Copied out before the context's destructor frees libjpeg's buffer.
    return std::vector<uint8_t>(context.Output, context.Output + context.OutputSize);
}

}  // namespace ormolite::shell
