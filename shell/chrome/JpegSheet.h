#pragma once
// JpegSheet: File > Export as JPEG. Shows the flattened document as it will look after compression,
// lets the person choose the quality in whole percent and the colour that replaces transparency, shows
// the pixel size and the encoded file size, and on Export hands the encoded bytes to the export flow.
//
// Encoding happens in a drawing pass whose settings differ from the last encoding's, never while the
// toolkit has a drag going (so not while the quality slider moves) and never in the measuring pass; the
// preview is the encoded file decoded again, so compression artefacts show. The preview is reduced to
// the size of its row before it is uploaded: a document larger than the device's biggest bitmap still
// previews, and the upload stays small. When no bytes could be made, Export says so in a notice instead
// of closing silently; when the bytes could not be saved, the sheet stays open with its settings.
//
// The matte is chosen in the chrome's colour sheet, pushed above this one; it applies live, so the matte
// follows it and Cancel there puts the previous matte back.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/PixelBuffer.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/Sheet.h"

namespace ormolite::shell {

// The colour that replaces transparency: red, green and blue from 0 to 1.
struct MatteColour {
    double R = 1, G = 1, B = 1;

    friend bool operator==(const MatteColour& a, const MatteColour& b) {
        return DoubleEquals(a.R, b.R) && DoubleEquals(a.G, b.G) && DoubleEquals(a.B, b.B);
    }
};

// JPEG through the platform: WIC on Windows, libjpeg on Linux.
class IJpegCodec {
public:
    virtual ~IJpegCodec() = default;
    // Every pixel composited over the matte, then encoded at the quality (0 to 1).
    virtual std::vector<uint8_t> Encode(PixelBuffer& image, double quality, const MatteColour& matte) = 0;
    // The bytes decoded into premultiplied RGBA.
    virtual PixelBufferRef Decode(std::span<const uint8_t> bytes) = 0;
};

class JpegSheet final : public Sheet {
public:
    // Hands the bytes on; false when they could not be saved (the person has been told), true when they
    // were or the person chose not to. An exception counts as a failure too and passes to the caller.
    using SaveAction = std::function<bool(const std::vector<uint8_t>& bytes)>;

    // The quality the next export starts with, for the life of the process; Export stores its quality.
    static inline double LastQuality = 0.9;

    JpegSheet(PixelBufferRef image, SaveAction save, Chrome& chrome, IJpegCodec& codec, double quality,
              MatteColour matte = {});
    ~JpegSheet() override;

    std::string Title() const override;
    double Width() const override { return 520; }
    void Content(SheetLayout& layout) override;
    void Accept() override;
    void Cancel() override { Dispose(); }
    bool StaysOpen() const override { return !disposed_; }
    TextKey AcceptLabel() const override { return TextKey::DialogExport; }

    // Brings the bytes and the preview up to date with the quality and the matte.
    void Encode();
    // A file size for people: "1023 B", "1.5 KB", "1.25 MB", with the given decimal separator.
    static std::string Bytes(int64_t n, std::string_view decimalSeparator);
    void Dispose();

    double Quality;
    MatteColour Matte;

    const std::optional<std::vector<uint8_t>>& EncodedBytes() const { return bytes_; }
    const PixelBufferPtr& PreviewPixels() const { return preview_.Get(); }
    int32_t Encodings() const { return encodings_; }
    bool IsDisposed() const { return disposed_; }

private:
    void Preview(Ui& ui, const Rect& row);
    void MatteRow(Ui& ui, const Rect& row);
    void PickMatte();
    // Encodes now; a failure is kept as the reason nothing can be exported.
    void TryEncode();

    PixelBufferRef image_;
    SaveAction save_;
    Chrome& chrome_;
    IJpegCodec& codec_;

    bool encoded_ = false;
    std::optional<std::vector<uint8_t>> bytes_;
    double encodedQuality_ = 0;
    MatteColour encodedMatte_;
    // The settings whose encoding failed, and why; not tried again in a frame until they change.
    std::optional<std::pair<double, MatteColour>> failedSettings_;
    std::string failure_;
    int32_t encodings_ = 0;

    PixelBufferRef preview_;
    std::shared_ptr<IChromeBitmap> bitmap_;
    Size bitmapBox_;
    bool uploadFailed_ = false;
    bool disposed_ = false;
};

}  // namespace ormolite::shell
