// GIF through giflib's record-level reader: records are read up to the first image only, so later
// frames of an animation cost nothing. The frame has its own size (its image descriptor's), as the
// window program's decoder gives it; the transparent index of the graphic control extension before it
// becomes transparent black; a pixel index past the colour table is opaque black.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "shell/platform/linux/ImageDecoding.h"

namespace ormolite::shell {

namespace {

struct MemoryInput {
    std::span<const uint8_t> Bytes;
    size_t Position = 0;
};

int ReadInput(GifFileType* gif, GifByteType* buffer, int size) {
    auto* input = static_cast<MemoryInput*>(gif->UserData);
    if (size <= 0) return 0;
    const size_t count = std::min(size_t(size), input->Bytes.size() - input->Position);
    std::memcpy(buffer, input->Bytes.data() + input->Position, count);
    input->Position += count;
    return static_cast<int>(count);
}

struct GifCloser {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

[[noreturn]] void FailWith(int code) {
    const char* text = GifErrorString(code);
    ImageDecoding::Fail("GIF", text ? text : "damaged data");
}

}  // namespace

PixelBufferPtr ImageDecoding::Gif(std::span<const uint8_t> bytes) {
    MemoryInput input;
    input.Bytes = bytes;
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, ReadInput, &error));
    if (!gif) FailWith(error);

    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) FailWith(gif->Error);
        if (record == TERMINATE_RECORD_TYPE) Fail("GIF", "the file holds no image");
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) FailWith(gif->Error);
            // Only the control extension right before the first image matters; a later one replaces it.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock control{};
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
            }
            while (block)
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) FailWith(gif->Error);
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) FailWith(gif->Error);
        break;
    }

    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!colours || !colours->Colors || colours->ColorCount <= 0) Fail("GIF", "the image has no colour table");
    PixelBufferRef image = NewFrame(frame.Width, frame.Height, "GIF");
    const int32_t width = image->Width(), height = image->Height();

    // Each index as premultiplied RGBA; indices past the table are opaque black.
    uint8_t palette[256][4];
    for (int i = 0; i < 256; ++i) {
        if (i == transparent) {
            std::memset(palette[i], 0, 4);
        } else if (i < colours->ColorCount) {
            const GifColorType& c = colours->Colors[i];
            palette[i][0] = c.Red, palette[i][1] = c.Green, palette[i][2] = c.Blue, palette[i][3] = 255;
        } else {
            palette[i][0] = palette[i][1] = palette[i][2] = 0, palette[i][3] = 255;
        }
    }

    std::vector<GifPixelType> indices(static_cast<size_t>(width));
    auto readRow = [&](int32_t y) {
        if (DGifGetLine(gif.get(), indices.data(), width) == GIF_ERROR) FailWith(gif->Error);
        uint8_t* out = image->Data() + int64_t(y) * image->Stride();
        for (int32_t x = 0; x < width; ++x, out += 4) std::memcpy(out, palette[indices[size_t(x)]], 4);
    };
    if (frame.Interlace) {
        static constexpr int32_t starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int32_t y = starts[pass]; y < height; y += steps[pass]) readRow(y);
    } else {
        for (int32_t y = 0; y < height; ++y) readRow(y);
    }
    return image.Detach();
}

}  // namespace ormolite::shell
