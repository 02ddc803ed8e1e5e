// JPEG through libjpeg-turbo: colour and greyscale files decode straight into the buffer's rows as RGBA
// (alpha 255); CMYK and YCCK files decode as CMYK and are converted here. Damaged data that the library
// only warns about (a truncated scan, say) decodes as far as it goes, as other viewers show it.
#include <algorithm>
#include <string>

#include "core/kernels/PixelKernels.h"
#include "shell/platform/linux/ImageDecoding.h"
#include "shell/platform/linux/JpegSupport.h"

namespace ormolite::shell {

namespace {

// A progressive file may hold any number of scans, each a pass over the whole image; this many is far
// beyond what encoders write and keeps a hostile file from costing minutes.
constexpr int MaxScans = 500;

struct DecodeContext {
    std::span<const uint8_t> Bytes;
    jpeg_decompress_struct Info{};
    jpeg::ErrorManager Error{};
    jpeg_progress_mgr Progress{};
    bool Created = false;
    bool TooManyScans = false;
    PixelBufferRef Result;

    ~DecodeContext() {
        if (Created) jpeg_destroy_decompress(&Info);
    }
};

void CheckScans(j_common_ptr common) {
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number > MaxScans) {
        auto* context = static_cast<DecodeContext*>(info->client_data);
        context->TooManyScans = true;
        std::longjmp(context->Error.Jump, 1);
    }
}

// Ink to light: Adobe's files store CMYK inverted (255 is no ink), others as plain ink amounts.
void CmykRowToRgba(uint8_t* row, int32_t width, bool inverted) {
    for (int32_t x = 0; x < width; ++x, row += 4) {
        uint32_t c = row[0], m = row[1], y = row[2], k = row[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        row[0] = PixelKernels::PremultiplyByte(c, k);
        row[1] = PixelKernels::PremultiplyByte(m, k);
        row[2] = PixelKernels::PremultiplyByte(y, k);
        row[3] = 255;
    }
}

// Runs the library; false when it jumped out with an error. Holds no object with a destructor, so the
// jump skips nothing; everything lives in the context.
bool Run(DecodeContext& context) {
    if (setjmp(context.Error.Jump)) return false;
    jpeg_decompress_struct& info = context.Info;
    info.err = jpeg::Install(context.Error);
    jpeg_create_decompress(&info);
    context.Created = true;
    info.client_data = &context;
    context.Progress.progress_monitor = CheckScans;
    info.progress = &context.Progress;
    jpeg_mem_src(&info, context.Bytes.data(), static_cast<unsigned long>(context.Bytes.size()));
    jpeg_read_header(&info, TRUE);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    context.Result = ImageDecoding::NewFrame(info.image_width, info.image_height, "JPEG");
    jpeg_start_decompress(&info);
    PixelBuffer& image = *context.Result;
    JSAMPROW rows[16];
    while (info.output_scanline < info.output_height) {
        const JDIMENSION first = info.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, info.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = image.Data() + int64_t(first + i) * image.Stride();
        const JDIMENSION read = jpeg_read_scanlines(&info, rows, count);
        if (cmyk)
            for (JDIMENSION i = 0; i < read; ++i) CmykRowToRgba(rows[i], image.Width(), info.saw_Adobe_marker);
        if (read == 0) break;
    }
    jpeg_finish_decompress(&info);
    return true;
}

}  // namespace

PixelBufferPtr ImageDecoding::Jpeg(std::span<const uint8_t> bytes) {
    DecodeContext context;
    context.Bytes = bytes;
    if (!Run(context)) {
        if (context.TooManyScans) Fail("JPEG", "more than " + std::to_string(MaxScans) + " scans");
        Fail("JPEG", context.Error.Message);
    }
    return context.Result.Detach();
}

}  // namespace ormolite::shell
