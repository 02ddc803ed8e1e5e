#pragma once
// Images in and out through the Windows Imaging Component: ImageLoader decodes the first frame of any
// file WIC reads (PNG, JPEG, TIFF, BMP, GIF, HEIC where the system has the codec...) into a new pixel
// buffer; ImageWriter encodes JPEG.
//
// Every decoded image is premultiplied R, G, B, A, the one byte order of PixelBuffer, whatever format the
// window's swap chain uses; bitmaps uploaded from buffers are R8G8B8A8 for the same reason, and Direct2D
// converts when it draws them into a B8G8R8A8 target. So red and blue are never exchanged on any path.
//
// WIC is a COM library: the loader (and each encoding) enters the calling thread into COM for as long as
// it lives, unless the thread already is. Used from one thread at a time.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>
#include <d2d1_1.h>

#include "core/base/PixelBuffer.h"

namespace ormolite::shell {

// Keeps the calling thread in COM (multithreaded apartment unless the thread already chose one).
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool entered_ = false;
};

class ImageLoader {
public:
    // Makes the WIC imaging factory; raises an HResultException when it cannot.
    ImageLoader();
    ~ImageLoader() { Dispose(); }
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    // The first frame of the file or of the encoded bytes as a new premultiplied RGBA buffer owned by the
    // caller. Any WIC failure (unreadable, unknown format, corrupt data) raises an HResultException; a
    // frame larger than a document may be is refused before its pixels are taken (CheckImageSize);
    // nothing partial is returned.
    PixelBufferRef Load(const std::filesystem::path& path);
    PixelBufferRef Load(std::span<const uint8_t> bytes);

    // A Direct2D bitmap of the buffer (R8G8B8A8 premultiplied, DPI 96, no options) owned by the caller.
    static Microsoft::WRL::ComPtr<ID2D1Bitmap1> Upload(ID2D1DeviceContext* context, PixelBuffer& pixels);

    // Releases the factory; harmless when repeated.
    void Dispose();

    // Refuses a frame of no pixels (FormatError) or past the document limits (ProjectException::TooLarge,
    // as the core's PNG reader words it); Load checks the frame's header with it before taking memory.
    static void CheckImageSize(uint64_t width, uint64_t height);

private:
    PixelBufferRef Decode(IWICBitmapDecoder* decoder);

    ComApartment apartment_;
    Microsoft::WRL::ComPtr<IWICImagingFactory> factory_;
};

namespace ImageWriter {

// A complete JPEG file of the pixels laid over the background (red, green, blue from 0 to 1): each
// premultiplied channel c with alpha a becomes c + 255 x background x (255 - a) / 255, rounded half to
// even and capped at 255. The quality (clamped to 0..1) is the encoder's "ImageQuality"; when the encoder
// refuses it, "JPEG quality not set: 0x<code>" goes to standard error and its default is used.
std::vector<uint8_t> EncodeJpeg(PixelBuffer& pixels, double quality, double red, double green, double blue);

// EncodeJpeg at quality 0.9 over white, written to the path (replacing a file there).
void WriteJpeg(PixelBuffer& pixels, const std::filesystem::path& path);

// The 24-bit blue, green, red rows the encoder is given (rows padded to a multiple of 4 bytes), exposed
// for the tests.
std::vector<uint8_t> Flatten(PixelBuffer& pixels, double red, double green, double blue);

}  // namespace ImageWriter

}  // namespace ormolite::shell
