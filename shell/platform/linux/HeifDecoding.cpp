// HEIF and HEIC (and AVIF, where libheif has the codec) through libheif: the primary image, with the
// container's own rotation and mirroring applied as the format defines them, as 8-bit RGBA. Built only
// when libheif was found; otherwise the format is reported as one this build does not read.
#include <cstring>
#include <memory>
#include <string>

#include "shell/platform/linux/ImageDecoding.h"

#ifdef ORMOLITE_HAVE_HEIF
#include <libheif/heif.h>
#endif

namespace ormolite::shell {

#ifdef ORMOLITE_HAVE_HEIF

namespace {

struct HeifCloser {
    void operator()(heif_context* context) const { heif_context_free(context); }
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
    void operator()(heif_image* image) const { heif_image_release(image); }
};

void Check(const heif_error& error) {
    if (error.code != heif_error_Ok) ImageDecoding::Fail("HEIF", error.message && *error.message ? error.message : "damaged data");
}

}  // namespace

PixelBufferPtr ImageDecoding::Heif(std::span<const uint8_t> bytes) {
    std::unique_ptr<heif_context, HeifCloser> context(heif_context_alloc());
    if (!context) Fail("HEIF", "out of memory");
    // The library refuses larger sides itself before it decodes anything; the project limit below is
    // the one users meet.
    heif_context_set_maximum_image_size_limit(context.get(), 1 << 16);
    Check(heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr));
    heif_image_handle* rawHandle = nullptr;
    Check(heif_context_get_primary_image_handle(context.get(), &rawHandle));
    std::unique_ptr<heif_image_handle, HeifCloser> handle(rawHandle);
    // Refuse a frame past the limits before decoding takes memory for it.
    NewFrame(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()), "HEIF").Reset();

    heif_image* rawImage = nullptr;
    Check(heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr));
    std::unique_ptr<heif_image, HeifCloser> decoded(rawImage);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    if (!plane || heif_image_get_bits_per_pixel(decoded.get(), heif_channel_interleaved) != 32)
        Fail("HEIF", "the image did not decode to 8-bit colour");
    PixelBufferRef image = NewFrame(heif_image_get_width(decoded.get(), heif_channel_interleaved),
                                    heif_image_get_height(decoded.get(), heif_channel_interleaved), "HEIF");
    for (int32_t y = 0; y < image->Height(); ++y) {
        uint8_t* row = image->Data() + int64_t(y) * image->Stride();
        std::memcpy(row, plane + int64_t(y) * stride, size_t(image->Width()) * 4);
        PremultiplyRow(row, image->Width());
    }
    return image.Detach();
}

#else

PixelBufferPtr ImageDecoding::Heif(std::span<const uint8_t>) { Fail("HEIF", "this build has no HEIF decoder"); }

#endif

}  // namespace ormolite::shell
