// TIFF through libtiff's RGBA reader, which turns every photometric kind it knows (bilevel, greyscale,
// palette, RGB, CMYK, YCbCr, CIE Lab...) of any bit depth into 8-bit RGBA, premultiplying unassociated
// alpha with the same (v * a + 127) / 255 rule. Only the first directory (page) is read. The library's
// messages go to this decode's own handler, never to standard error.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <tiffio.h>

#include "shell/platform/linux/ImageDecoding.h"

namespace ormolite::shell {

namespace {

struct MemoryFile {
    std::span<const uint8_t> Bytes;
    uint64_t Position = 0;
    std::string Error;
};

tmsize_t ReadFile(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size <= 0 || file->Position >= file->Bytes.size()) return 0;
    const uint64_t count = std::min<uint64_t>(uint64_t(size), file->Bytes.size() - file->Position);
    std::memcpy(buffer, file->Bytes.data() + file->Position, size_t(count));
    file->Position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t WriteFile(thandle_t, void*, tmsize_t) { return 0; }

toff_t SeekFile(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    uint64_t base = whence == SEEK_CUR ? file->Position : whence == SEEK_END ? file->Bytes.size() : 0;
    // Seeking past the end is allowed (reads there give nothing); wrapping around is not.
    if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
    file->Position = base + offset;
    return file->Position;
}

int CloseFile(thandle_t) { return 0; }
toff_t SizeOfFile(thandle_t handle) { return static_cast<MemoryFile*>(handle)->Bytes.size(); }

int KeepError(TIFF*, void* data, const char* module, const char* format, va_list arguments) {
    auto* file = static_cast<MemoryFile*>(data);
    if (file->Error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        file->Error = text;
        (void)module;
    }
    return 1;  // handled: the process-wide handler (standard error) is not called
}

int DropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct Closer {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// No single allocation of the library may exceed this; a frame within the project limits never needs it.
constexpr tmsize_t MaxSingleAllocation = tmsize_t(1) << 30;

}  // namespace

PixelBufferPtr ImageDecoding::Tiff(std::span<const uint8_t> bytes) {
    MemoryFile file;
    file.Bytes = bytes;
    std::unique_ptr<TIFFOpenOptions, Closer> options(TIFFOpenOptionsAlloc());
    if (!options) Fail("TIFF", "out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropWarning, &file);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), MaxSingleAllocation);
    // "m": no memory mapping; the bytes are already in memory.
    std::unique_ptr<TIFF, Closer> tiff(TIFFClientOpenExt("image", "rm", &file, ReadFile, WriteFile, SeekFile, CloseFile,
                                                         SizeOfFile, nullptr, nullptr, options.get()));
    auto failure = [&](const char* fallback) { Fail("TIFF", file.Error.empty() ? fallback : file.Error.c_str()); };
    if (!tiff) failure("not a TIFF file");

    char message[1024] = {};
    TIFFRGBAImage reader{};
    if (!TIFFRGBAImageOK(tiff.get(), message) || !TIFFRGBAImageBegin(&reader, tiff.get(), 0, message))
        Fail("TIFF", message[0] ? message : "unsupported layout");
    struct EndReader {
        TIFFRGBAImage* Reader;
        ~EndReader() { TIFFRGBAImageEnd(Reader); }
    } endReader{&reader};
    reader.req_orientation = ORIENTATION_TOPLEFT;

    PixelBufferRef image = NewFrame(reader.width, reader.height, "TIFF");
    // The reader wants one packed raster of width x height words; the buffer's rows are padded, so read
    // into a packed raster when they differ and move the rows over.
    const int32_t width = image->Width(), height = image->Height();
    const bool packed = image->Stride() == width * 4;
    std::unique_ptr<uint32_t[]> raster;
    uint32_t* target = reinterpret_cast<uint32_t*>(image->Data());
    if (!packed) {
        raster.reset(new (std::nothrow) uint32_t[size_t(width) * size_t(height)]);
        if (!raster) Fail("TIFF", "out of memory");
        target = raster.get();
    }
    if (!TIFFRGBAImageGet(&reader, target, uint32_t(width), uint32_t(height))) failure("damaged image data");
    // The words hold R, G, B, A from the lowest byte up, which is their byte order in memory on the
    // little-endian machines this runs on.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "TIFF words are read as bytes in memory order");
    if (!packed)
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(image->Data() + int64_t(y) * image->Stride(), raster.get() + size_t(y) * size_t(width),
                        size_t(width) * 4);
    return image.Detach();
}

}  // namespace ormolite::shell
