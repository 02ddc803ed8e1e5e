#include "shell/platform/windows/ShellEditorServices.h"

#include "shell/platform/windows/DirectWriteGlyphs.h"
#include "shell/platform/windows/WindowsImageGeneratorPlatform.h"
#include "shell/platform/BufferOwnership.h"

namespace ormolite::shell {

ShellEditorServices::ShellEditorServices() = default;

ShellEditorServices::~ShellEditorServices() { loader_.Dispose(); }

std::shared_ptr<IGlyphSource> ShellEditorServices::Glyphs() const {
    // The shared source lives for the whole process: the pointer owns nothing.
    return std::shared_ptr<IGlyphSource>(std::shared_ptr<void>(), &DirectWriteGlyphs::Shared());
}

std::vector<std::string> ShellEditorServices::FontFamilies() const {
    std::vector<std::string> names;
    for (const FontFamilyName& family : *DirectWriteGlyphs::Shared().Families(false)) names.push_back(family.Name);
    return names;
}

ShellEditorServices::DecodeResult ShellEditorServices::DecodeImage(std::span<const uint8_t> bytes) const {
    return Handed<DecodeResult>(loader_.Load(bytes));
}

std::optional<std::vector<uint8_t>> ShellEditorServices::EncodeJpeg(const PixelBuffer& pixels, double quality,
                                                                    double red, double green, double blue) const {
    // Reading rows may materialise a deferred buffer, which changes no pixel.
    return ImageWriter::EncodeJpeg(const_cast<PixelBuffer&>(pixels), quality, red, green, blue);
}

std::string ShellEditorServices::BackgroundRemovalReason() const { return "not installed"; }

std::shared_ptr<IImageGenerator> ShellEditorServices::ImageGenerator() const {
    if (!generatorChosen_) {
        generator_ = ImageGenerators::FromEnvironment(WindowsImageGeneratorPlatform::Instance());
        generatorChosen_ = true;
    }
    return generator_;
}

}  // namespace ormolite::shell
