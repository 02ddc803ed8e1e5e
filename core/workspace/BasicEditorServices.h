#pragma once
// BasicEditorServices: the one object through which the tools and the window reach what the platform
// supplies: glyphs and font families for text, decoding of image files, JPEG encoding, the image
// generator and the state of background removal. These are the core's own defaults (PNG decoding only, none of the
// rest); a host with more of the platform derives from it and overrides each member.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/PixelBuffer.h"

namespace ormolite {

class IGlyphSource;  // core/text/GlyphSource.h
class IImageGenerator;
class ImageGeneratorPlatform;  // core/workspace/ImageGenerators.h

class BasicEditorServices {
public:
    // `generators`, when given, is the platform through which ImageGenerator finds the generator the
    // environment names; it must outlive these services.
    explicit BasicEditorServices(std::shared_ptr<IGlyphSource> glyphs = nullptr,
                                 const ImageGeneratorPlatform* generators = nullptr);
    virtual ~BasicEditorServices();
    BasicEditorServices(const BasicEditorServices&) = delete;
    BasicEditorServices& operator=(const BasicEditorServices&) = delete;

    // The glyph source given at construction; none unless given.
    virtual std::shared_ptr<IGlyphSource> Glyphs() const;
    // An empty list.
    virtual std::vector<std::string> FontFamilies() const;
    // A PNG file as a premultiplied buffer (reference count 1, owned by the caller); other formats fail
    // with the PNG reader's error.
    virtual PixelBufferRef DecodeImage(std::span<const uint8_t> bytes) const;
    // A JPEG file of the pixels laid on the background (red, green, blue from 0 to 1), quality from 0
    // to 1; none here.
    virtual std::optional<std::vector<uint8_t>> EncodeJpeg(const PixelBuffer& pixels, double quality, double red,
                                                           double green, double blue) const;
    // The generator the environment names (ImageGenerators::FromEnvironment over the platform given at
    // construction), chosen on first use and kept, so a change of the variables counts after a restart;
    // none without a platform or when the environment names none.
    virtual std::shared_ptr<IImageGenerator> ImageGenerator() const;
    virtual std::string BackgroundRemovalReason() const;

private:
    std::shared_ptr<IGlyphSource> glyphs_;
    const ImageGeneratorPlatform* generators_;
    mutable bool generatorChosen_ = false;
    mutable std::shared_ptr<IImageGenerator> generator_;
};

}  // namespace ormolite
