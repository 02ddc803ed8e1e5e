/*
 * Default platform services for the editor: they return the glyph source given at construction,
 * decode PNG only, encode no JPEG and give a fixed reason why background removal is missing. The
 * first ImageGenerator call looks the generator up through the platform and caches it in mutable
 * members, so later calls return the same generator.
 */
#include "core/workspace/BasicEditorServices.h"

#include "core/workspace/ImageGenerators.h"
#include "core/project/Png.h"

namespace ormolite {

BasicEditorServices::BasicEditorServices(std::shared_ptr<IGlyphSource> glyphs, const ImageGeneratorPlatform* generators)
    : glyphs_(std::move(glyphs)), generators_(generators) {}

BasicEditorServices::~BasicEditorServices() = default;

std::shared_ptr<IGlyphSource> BasicEditorServices::Glyphs() const { return glyphs_; }

std::vector<std::string> BasicEditorServices::FontFamilies() const { return {}; }

PixelBufferRef BasicEditorServices::DecodeImage(std::span<const uint8_t> bytes) const {
    return Png::Decode(bytes);
}

std::optional<std::vector<uint8_t>> BasicEditorServices::EncodeJpeg(const PixelBuffer&, double, double, double,
                                                                    double) const {
    return std::nullopt;
}

std::shared_ptr<IImageGenerator> BasicEditorServices::ImageGenerator() const {
    // The flag is set even when the lookup yields none, so the environment is consulted at most
    // once.
    if (generators_ && !generatorChosen_) {
        generator_ = ImageGenerators::FromEnvironment(*generators_);
        generatorChosen_ = true;
    }
    return generator_;
}

std::string BasicEditorServices::BackgroundRemovalReason() const {
    return "background removal needs the build that includes the AI model";
}

}  // namespace ormolite
