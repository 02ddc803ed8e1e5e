#include "shell/platform/linux/LinuxEditorServices.h"

#include "core/base/Errors.h"
#include "shell/platform/linux/FreeTypeGlyphSource.h"
#include "shell/platform/linux/ImageDecoding.h"
#include "shell/platform/linux/JpegWriter.h"
#include "shell/platform/linux/LinuxImageGeneratorPlatform.h"

namespace ormolite::shell {

namespace {

// The process's glyph source, or null when this machine cannot start one (the text tools then say that
// this server has no fonts, instead of failing on every call in a different way).
FreeTypeGlyphSource* SharedGlyphs() {
    try {
        return &FreeTypeGlyphSource::Shared();
    } catch (const InvalidOperationError&) {
        return nullptr;
    }
}

}  // namespace

LinuxEditorServices::LinuxEditorServices() : BasicEditorServices(nullptr, &LinuxImageGeneratorPlatform::Instance()) {}
LinuxEditorServices::~LinuxEditorServices() = default;

std::shared_ptr<IGlyphSource> LinuxEditorServices::Glyphs() const {
    FreeTypeGlyphSource* glyphs = SharedGlyphs();
    // The shared source lives for the process: hand it out without ownership.
    return glyphs ? std::shared_ptr<IGlyphSource>(std::shared_ptr<void>(), glyphs) : nullptr;
}

std::vector<std::string> LinuxEditorServices::FontFamilies() const {
    std::vector<std::string> names;
    if (FreeTypeGlyphSource* glyphs = SharedGlyphs())
        for (const FontFamilyName& family : *glyphs->Families(false)) names.push_back(family.Name);
    return names;
}

PixelBufferRef LinuxEditorServices::DecodeImage(std::span<const uint8_t> bytes) const {
    return ImageDecoding::Decode(bytes);
}

std::optional<std::vector<uint8_t>> LinuxEditorServices::EncodeJpeg(const PixelBuffer& pixels, double quality,
                                                                    double red, double green, double blue) const {
    // Reading pixels may materialise a deferred buffer, which changes no pixel value.
    return JpegWriter::Encode(const_cast<PixelBuffer&>(pixels), quality, red, green, blue);
}

std::string LinuxEditorServices::BackgroundRemovalReason() const { return "not installed"; }

}  // namespace ormolite::shell
