#pragma once
// ShellEditorServices: the editor services of the Windows program, for its headless automation server
// and its window's pipe bridge alike: fonts and glyphs from the process's one DirectWrite glyph source,
// image decoding of every format the Windows Imaging Component reads, and JPEG encoding through it.
// The image generator is the one the environment names (BasicEditorServices' choice over
// WindowsImageGeneratorPlatform), and background removal is "not installed".
//
// Used from one thread at a time: the one that made it, where its imaging factory lives.
#include "core/base/Errors.h"
#include "core/workspace/BasicEditorServices.h"
#include "core/workspace/ImageGenerators.h"
#include "shell/platform/windows/ImageCodecs.h"

namespace ormolite::shell {

class ShellEditorServices final : public BasicEditorServices {
public:
    // Makes the imaging factory at once; its failure reaches the caller.
    ShellEditorServices();
    ~ShellEditorServices() override;

    // DirectWriteGlyphs::Shared(); never none.
    std::shared_ptr<IGlyphSource> Glyphs() const override;
    // The installed families by their English names, in the glyph source's order; a new list each call.
    std::vector<std::string> FontFamilies() const override;
    // The first frame of any image WIC reads, premultiplied RGBA. Bytes that WIC refuses fail with a
    // FormatError that says so (Refusal); running out of memory stays WIC's failure.
    PixelBufferRef DecodeImage(std::span<const uint8_t> bytes) const override;
    // The sentence for bytes of no image kind this editor knows.
    static std::string_view NotAnImage() noexcept;
    // The error for bytes WIC refused with `code`: NotAnImage() for bytes of no known kind, else "The
    // <kind> image could not be read: <why> (<code>)." (damaged or incomplete, an unsupported variant, or
    // no installed decoder for the kind).
    static FormatError Refusal(std::span<const uint8_t> bytes, HRESULT code);
    // Always a JPEG file.
    std::optional<std::vector<uint8_t>> EncodeJpeg(const PixelBuffer& pixels, double quality, double red,
                                                   double green, double blue) const override;
    // "not installed".
    std::string BackgroundRemovalReason() const override;

private:
    mutable ImageLoader loader_;
};

}  // namespace ormolite::shell
