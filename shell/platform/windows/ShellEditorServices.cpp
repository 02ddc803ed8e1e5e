#include "shell/platform/windows/ShellEditorServices.h"

#include "core/base/Errors.h"
#include "shell/platform/windows/DirectWriteGlyphs.h"
#include "shell/platform/windows/GraphicsDevice.h"
#include "shell/platform/windows/WindowsImageGeneratorPlatform.h"

namespace ormolite::shell {

ShellEditorServices::ShellEditorServices() : BasicEditorServices(nullptr, &WindowsImageGeneratorPlatform::Instance()) {}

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

PixelBufferRef ShellEditorServices::DecodeImage(std::span<const uint8_t> bytes) const {
    try {
        return loader_.Load(bytes);
    } catch (const HResultException& error) {
        // No decoder recognised the bytes: that is the caller's data, not a failure of the system.
        if (error.Code() == WINCODEC_ERR_COMPONENTNOTFOUND)
            throw FormatError("The data is not an image this editor reads (no installed decoder recognises it).");
        throw;
    }
}

std::optional<std::vector<uint8_t>> ShellEditorServices::EncodeJpeg(const PixelBuffer& pixels, double quality,
                                                                    double red, double green, double blue) const {
    // Reading rows may materialise a deferred buffer, which changes no pixel.
    return ImageWriter::EncodeJpeg(const_cast<PixelBuffer&>(pixels), quality, red, green, blue);
}

std::string ShellEditorServices::BackgroundRemovalReason() const { return "not installed"; }

}  // namespace ormolite::shell
