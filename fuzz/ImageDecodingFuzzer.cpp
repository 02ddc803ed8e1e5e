// libFuzzer target: the Linux image decoders (JPEG, TIFF, GIF, BMP, WebP, HEIF and the PNG codec behind
// one entry) must accept the bytes or refuse them with their errors; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/base/Errors.h"
#include "core/project/ProjectException.h"
#include "shell/platform/linux/ImageDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ormolite;
    try {
        PixelBufferRef image = PixelBufferRef::Adopt(shell::ImageDecoding::Decode(std::span<const uint8_t>(data, size)));
        // Touch the last row so a buffer shorter than its size would show.
        image->Row(image->Height() - 1)[size_t(image->Width()) * 4 - 1] ^= 0;
    } catch (const FormatError&) {
    } catch (const ProjectException&) {
    }
    return 0;
}
