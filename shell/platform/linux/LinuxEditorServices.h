#pragma once
// LinuxEditorServices: the editor services of the Linux program's automation server, the counterpart of
// the window program's services: fonts and glyphs through the process's FreeType/fontconfig glyph
// source, image decoding through ImageDecoding (PNG by our own codec, the other formats by Debian's
// decoders), JPEG encoding through JpegWriter and the image generator the environment asks for
// (BasicEditorServices' choice over LinuxImageGeneratorPlatform). Background removal is "not installed", as in the
// window program.
//
// Used from one thread at a time, like the glyph source it hands out.
#include "core/workspace/BasicEditorServices.h"

namespace ormolite::shell {

class LinuxEditorServices final : public BasicEditorServices {
public:
    LinuxEditorServices();
    ~LinuxEditorServices() override;

    // The shared FreeType glyph source; none only when FreeType or fontconfig cannot be started here.
    std::shared_ptr<IGlyphSource> Glyphs() const override;
    // The installed families by their English names, sorted; a new list each call.
    std::vector<std::string> FontFamilies() const override;
    // The first frame of a PNG, JPEG, TIFF, BMP, GIF, WebP or HEIC file (ImageDecoding).
    PixelBufferRef DecodeImage(std::span<const uint8_t> bytes) const override;
    // Always a JPEG file (JpegWriter).
    std::optional<std::vector<uint8_t>> EncodeJpeg(const PixelBuffer& pixels, double quality, double red,
                                                   double green, double blue) const override;
    std::string BackgroundRemovalReason() const override;
};

}  // namespace ormolite::shell
