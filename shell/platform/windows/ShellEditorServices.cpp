#include "shell/platform/windows/ShellEditorServices.h"

#include "core/base/Errors.h"
#include "core/project/ImageFormat.h"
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

std::string_view ShellEditorServices::NotAnImage() noexcept {
    return "The data is not an image this editor reads (no installed decoder recognises it).";
}

FormatError ShellEditorServices::Refusal(std::span<const uint8_t> bytes, HRESULT code) {
    std::string_view format;
    switch (ImageFormatOf(bytes)) {
        case ImageFormat::Png: format = "PNG"; break;
        case ImageFormat::Jpeg: format = "JPEG"; break;
        case ImageFormat::Tiff: format = "TIFF"; break;
        case ImageFormat::Gif: format = "GIF"; break;
        case ImageFormat::Bmp: format = "BMP"; break;
        case ImageFormat::Webp: format = "WebP"; break;
        case ImageFormat::Heif: format = "HEIF"; break;
        // Bytes of no kind known here: whatever WIC said (no decoder took them, or one of its own
        // formats failed), they are not an image for this editor.
        case ImageFormat::Unknown: return FormatError(std::string(NotAnImage()));
    }
    std::string detail;
    switch (code) {
        case WINCODEC_ERR_COMPONENTNOTFOUND: detail = "no installed decoder reads this kind"; break;
        case WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT:
        case WINCODEC_ERR_UNSUPPORTEDVERSION:
        case WINCODEC_ERR_UNSUPPORTEDOPERATION: detail = "the decoder does not support this variant of it"; break;
        default: detail = "it is damaged or incomplete"; break;
    }
    return FormatError("The " + std::string(format) + " image could not be read: " + detail + " (" + HexCode(code) + ").");
}

PixelBufferRef ShellEditorServices::DecodeImage(std::span<const uint8_t> bytes) const {
    try {
        return loader_.Load(bytes);
    } catch (const HResultException& error) {
        // The decoder's refusal is about the caller's data, not a failure of the system: it is said in the
        // words the Linux decoders use. Only running out of memory stays the system's failure.
        if (error.Code() == E_OUTOFMEMORY) throw;
        throw Refusal(bytes, error.Code());
    }
}

std::optional<std::vector<uint8_t>> ShellEditorServices::EncodeJpeg(const PixelBuffer& pixels, double quality,
                                                                    double red, double green, double blue) const {
    // Reading rows may materialise a deferred buffer, which changes no pixel.
    return ImageWriter::EncodeJpeg(const_cast<PixelBuffer&>(pixels), quality, red, green, blue);
}

std::string ShellEditorServices::BackgroundRemovalReason() const { return "not installed"; }

}  // namespace ormolite::shell
