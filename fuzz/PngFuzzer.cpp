// Any bytes through the PNG reader: it must answer with a buffer or with one of its documented errors,
// never crash, read out of bounds or leak. Small images that decode are written again and read back,
// which must give the same opaque pixels and the same alpha everywhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/base/Errors.h"
#include "core/project/Png.h"
#include "core/project/ProjectException.h"

using namespace ormolite;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    try {
        Png::ReadHeader(bytes);
    } catch (const ProjectException&) {
    }
    PixelBufferRef image;
    try {
        image = Png::Decode(bytes);
    } catch (const ProjectException&) {
        return 0;
    } catch (const FormatError&) {  // the decompressor's data error
        return 0;
    }
    if (int64_t(image->Width()) * image->Height() > 65536) return 0;
    PixelBufferRef again = Png::Decode(Png::Encode(*image));
    if (again->Width() != image->Width() || again->Height() != image->Height()) std::abort();
    for (int32_t y = 0; y < image->Height(); ++y) {
        auto a = image->Row(y), b = again->Row(y);
        for (int32_t x = 0; x < image->Width(); ++x) {
            const uint8_t* p = &a[size_t(x) * 4];
            const uint8_t* q = &b[size_t(x) * 4];
            if (p[3] != q[3]) std::abort();
            if (p[3] == 255 && (p[0] != q[0] || p[1] != q[1] || p[2] != q[2])) std::abort();
        }
    }
    return 0;
}
