#include "shell/platform/windows/ShellEditorServices.h"

#include "shell/platform/windows/DirectWriteGlyphs.h"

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

PixelBufferPtr ShellEditorServices::DecodeImage(std::span<const uint8_t> bytes) const { return loader_.Load(bytes); }

std::optional<std::vector<uint8_t>> ShellEditorServices::EncodeJpeg(const PixelBuffer& pixels, double quality,
                                                                    double red, double green, double blue) const {
    // Reading rows may materialise a deferred buffer, which changes no pixel.
    return ImageWriter::EncodeJpeg(const_cast<PixelBuffer&>(pixels), quality, red, green, blue);
}

std::string ShellEditorServices::BackgroundRemovalReason() const { return "not installed"; }

}  // namespace ormolite::shell
