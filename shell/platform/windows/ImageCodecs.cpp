/*
 * Decodes image files and byte buffers through WIC into premultiplied RGBA pixel buffers, rejects
 * sizes past the project's limits and uploads pixels as Direct2D bitmaps. It also flattens pixels
 * over a background colour into BGR rows and encodes them as JPEG in memory. ComApartment enters
 * COM for a scope. ImageLoader holds one WIC factory, so COM must already be entered on its
 * thread. EncodeJpeg enters COM and makes its own factory for each call.
 */
#include "shell/platform/windows/ImageCodecs.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include <objbase.h>

#include "core/base/Errors.h"
#include "core/base/Limits.h"
#include "core/base/Numeric.h"
#include "core/project/AtomicFile.h"
#include "core/project/ProjectException.h"
#include "shell/platform/windows/GraphicsDevice.h"

namespace ormolite::shell {

using Microsoft::WRL::ComPtr;

// Only a successful entry is balanced by CoUninitialize; S_FALSE, an apartment entered again, also
// succeeds and is balanced.
ComApartment::ComApartment() {
    const HRESULT entered = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // RPC_E_CHANGED_MODE: the thread is already in a single-threaded apartment, which serves as well.
    entered_ = SUCCEEDED(entered);
}

ComApartment::~ComApartment() {
    if (entered_) CoUninitialize();
}

namespace {

ComPtr<IWICImagingFactory> MakeFactory() {
    ComPtr<IWICImagingFactory> factory;
    CheckHResult(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)),
                 "CoCreateInstance(WICImagingFactory)");
    return factory;
}

}  // namespace

// 64-bit arithmetic keeps width * height of two 32-bit sizes from overflowing; the sides are
// checked before their product, and a zero side is a format error, not a size error.
void ImageLoader::CheckImageSize(uint64_t width, uint64_t height) {
    if (width < 1 || height < 1) throw FormatError("The image is empty.");
    // The same limits, and the same refusal, as the project's own PNG reader and the Linux decoders.
    if (width > uint64_t(Limits::MaxSide) || height > uint64_t(Limits::MaxSide) || width * height > uint64_t(Limits::MaxPixels))
        throw ProjectException::TooLarge(std::to_string(width) + "\u00D7" + std::to_string(height) + " past " +
                                         std::to_string(Limits::MaxPixels) + " pixels");
}

// Throws if the WIC factory cannot be created; CoCreateInstance needs COM to be entered on the
// calling thread.
ImageLoader::ImageLoader() : factory_(MakeFactory()) {}

// After this, both Load overloads raise ObjectDisposedError.
void ImageLoader::Dispose() { factory_.Reset(); }

PixelBufferRef ImageLoader::Load(const std::filesystem::path& path) {
    if (!factory_) throw ObjectDisposedError("ImageLoader");
    ComPtr<IWICBitmapDecoder> decoder;
    CheckHResult(factory_->CreateDecoderFromFilename(path.wstring().c_str(), nullptr, GENERIC_READ,
                                                     WICDecodeMetadataCacheOnDemand, &decoder),
                 "IWICImagingFactory::CreateDecoderFromFilename");
    return Decode(decoder.Get());
}

PixelBufferRef ImageLoader::Load(std::span<const uint8_t> bytes) {
    if (!factory_) throw ObjectDisposedError("ImageLoader");
    // InitializeFromMemory takes a DWORD length, so larger spans are refused here instead of being
    // truncated.
    if (bytes.size() > std::numeric_limits<DWORD>::max()) throw ArgumentError("the image is too large to decode", "bytes");
    ComPtr<IWICStream> stream;
    CheckHResult(factory_->CreateStream(&stream), "IWICImagingFactory::CreateStream");
    // WIC only reads the memory it is given.
    CheckHResult(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), DWORD(bytes.size())),
                 "IWICStream::InitializeFromMemory");
    ComPtr<IWICBitmapDecoder> decoder;
    CheckHResult(factory_->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder),
                 "IWICImagingFactory::CreateDecoderFromStream");
    return Decode(decoder.Get());
}

// Only frame 0 is decoded; other frames are ignored.
PixelBufferRef ImageLoader::Decode(IWICBitmapDecoder* decoder) {
    ComPtr<IWICBitmapFrameDecode> frame;
    CheckHResult(decoder->GetFrame(0, &frame), "IWICBitmapDecoder::GetFrame");
    // The header's size is refused before any pixel is converted or allocated: an image no document may
    // hold would open and then fail every save.
    UINT frameWidth = 0, frameHeight = 0;
    CheckHResult(frame->GetSize(&frameWidth, &frameHeight), "IWICBitmapSource::GetSize");
    CheckImageSize(frameWidth, frameHeight);
    ComPtr<IWICFormatConverter> converter;
    CheckHResult(factory_->CreateFormatConverter(&converter), "IWICImagingFactory::CreateFormatConverter");
    CheckHResult(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                       WICBitmapPaletteTypeCustom),
                 "IWICFormatConverter::Initialize");
    UINT width = 0, height = 0;
    CheckHResult(converter->GetSize(&width, &height), "IWICBitmapSource::GetSize");
    // Checked again after conversion, since the size that is allocated is the converter's.
    CheckImageSize(width, height);
    // Materialised before Data() is written through.
    PixelBufferRef pixels = PixelBuffer::Allocate(int32_t(width), int32_t(height));
    pixels->EnsureMaterialized();
    // CopyPixels takes a 32-bit byte count: large images are copied in bands of rows.
    const UINT stride = UINT(pixels->Stride());
    // For example, with a stride of 80000 bytes a band is 1073741824 / 80000 = 13421 rows, about 1
    // GB, well under the 32-bit limit; the max with 1 keeps the loop moving if one row is larger
    // than 2^30 bytes.
    const UINT bandRows = std::max<UINT>(1, (UINT(1) << 30) / stride);
    for (UINT y = 0; y < height; y += bandRows) {
        // The last band takes only the rows that remain.
        const UINT rows = std::min(bandRows, height - y);
        const WICRect band{0, INT(y), INT(width), INT(rows)};
        CheckHResult(converter->CopyPixels(&band, stride, stride * rows, pixels->Data() + size_t(y) * stride),
                     "IWICBitmapSource::CopyPixels");
    }
    return pixels;
}

// The format is premultiplied RGBA, matching what Decode produces.
ComPtr<ID2D1Bitmap1> ImageLoader::Upload(ID2D1DeviceContext* context, PixelBuffer& pixels) {
    pixels.EnsureMaterialized();
    const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_NONE, D2D1::PixelFormat(DXGI_FORMAT_R8G8B8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 0, 0,
        nullptr);
    ComPtr<ID2D1Bitmap1> bitmap;
    CheckHResult(context->CreateBitmap(D2D1::SizeU(UINT32(pixels.Width()), UINT32(pixels.Height())), pixels.Data(),
                                       UINT32(pixels.Stride()), &properties, &bitmap),
                 "ID2D1DeviceContext::CreateBitmap");
    return bitmap;
}

namespace ImageWriter {

namespace {

// Rounds half to even and caps at 255; inputs here are never negative.
uint8_t ToByte(double v) { return uint8_t(std::min(RoundHalfEven(v), 255.0)); }

}  // namespace

// Produces bottom-free BGR rows, 3 bytes per pixel, from premultiplied R, G, B, A input; the
// background channels are 0..1 and alpha is dropped.
std::vector<uint8_t> Flatten(PixelBuffer& pixels, double red, double green, double blue) {
    const int64_t width = pixels.Width(), height = pixels.Height();
    // Rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, rounded to 16; padding
    // stays zero.
    const int64_t stride = (3 * width + 3) / 4 * 4;
    std::vector<uint8_t> rows(size_t(stride * height));
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* from = pixels.Row(int32_t(y)).data();
        uint8_t* to = rows.data() + y * stride;
        for (int64_t x = 0; x < width; ++x, from += 4, to += 3) {
            // Premultiplied colour plus the background weighted by the missing coverage: "over".
            const double k = (255 - from[3]) / 255.0;
            to[0] = ToByte(from[2] + 255 * blue * k);
            to[1] = ToByte(from[1] + 255 * green * k);
            to[2] = ToByte(from[0] + 255 * red * k);
        }
    }
    return rows;
}

std::vector<uint8_t> EncodeJpeg(PixelBuffer& pixels, double quality, double red, double green, double blue) {
    const std::vector<uint8_t> rows = Flatten(pixels, red, green, blue);
    const UINT width = UINT(pixels.Width()), height = UINT(pixels.Height());
    // Same stride as Flatten, checked against UINT because WritePixels takes a 32-bit byte count.
    const uint64_t stride = (3 * uint64_t(width) + 3) / 4 * 4;
    if (stride * height > std::numeric_limits<UINT>::max()) throw OverflowError("the image is too large for JPEG");
    // Enters COM itself and makes its own factory, so it does not rely on an ImageLoader or on COM
    // state on the caller's thread.
    ComApartment apartment;
    ComPtr<IWICImagingFactory> factory = MakeFactory();
    ComPtr<IStream> stream;
    // An in-memory stream that frees its memory when released.
    CheckHResult(CreateStreamOnHGlobal(nullptr, TRUE, &stream), "CreateStreamOnHGlobal");
    ComPtr<IWICBitmapEncoder> encoder;
    CheckHResult(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder), "IWICImagingFactory::CreateEncoder");
    CheckHResult(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache), "IWICBitmapEncoder::Initialize");
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    CheckHResult(encoder->CreateNewFrame(&frame, &options), "IWICBitmapEncoder::CreateNewFrame");

    PROPBAG2 option{};
    option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R4;
    // Quality is clamped to 0..1, and NaN becomes 0; a failed write is only logged and encoding
    // goes on with the encoder's default.
    value.fltVal = float(std::clamp(std::isnan(quality) ? 0.0 : quality, 0.0, 1.0));
    const HRESULT written = options->Write(1, &option, &value);
    if (FAILED(written)) std::fprintf(stderr, "JPEG quality not set: %s\n", HexCode(written).c_str());

    CheckHResult(frame->Initialize(options.Get()), "IWICBitmapFrameEncode::Initialize");
    CheckHResult(frame->SetSize(width, height), "IWICBitmapFrameEncode::SetSize");
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    CheckHResult(frame->SetPixelFormat(&format), "IWICBitmapFrameEncode::SetPixelFormat");
    // SetPixelFormat may replace the format with one the encoder prefers; that case is refused,
    // since the rows are 24-bit BGR.
    if (!IsEqualGUID(format, GUID_WICPixelFormat24bppBGR))
        throw InvalidOperationError("the JPEG encoder does not take 24-bit BGR pixels");
    CheckHResult(frame->WritePixels(height, UINT(stride), UINT(rows.size()), const_cast<BYTE*>(rows.data())),
                 "IWICBitmapFrameEncode::WritePixels");
    // The frame is committed before the encoder, as WIC requires.
    CheckHResult(frame->Commit(), "IWICBitmapFrameEncode::Commit");
    CheckHResult(encoder->Commit(), "IWICBitmapEncoder::Commit");

    STATSTG status{};
    // The stream's size after Commit is the encoded length; it is rewound and read whole, and the
    // vector is cut to what Read delivered.
    CheckHResult(stream->Stat(&status, STATFLAG_NONAME), "IStream::Stat");
    std::vector<uint8_t> bytes(size_t(status.cbSize.QuadPart));
    const LARGE_INTEGER start{};
    CheckHResult(stream->Seek(start, STREAM_SEEK_SET, nullptr), "IStream::Seek");
    ULONG read = 0;
    CheckHResult(stream->Read(bytes.data(), ULONG(bytes.size()), &read), "IStream::Read");
    bytes.resize(read);
    return bytes;
}

void WriteJpeg(PixelBuffer& pixels, const std::filesystem::path& path) {
    // Quality 0.9 over a white background, written through AtomicFile.
    AtomicFile::Write(path, EncodeJpeg(pixels, 0.9, 1, 1, 1));
}

}  // namespace ImageWriter

}  // namespace ormolite::shell
