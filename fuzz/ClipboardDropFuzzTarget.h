#pragma once
// What the clipboard and drop fuzzer checks for one input, shared with the test that replays kept inputs.
//
// The same bytes go to each reader of data that other programs hand the window: the DIB reader, the
// DROPFILES file list and the FILEGROUPDESCRIPTORW names. Each either answers within its documented
// bounds or refuses with its own sentence; none reads outside the bytes (the sanitizers watch that).
// A DIB that decodes is written again and read back, which must give the same pixels.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "core/base/Errors.h"
#include "core/base/Limits.h"
#include "core/base/Utf16.h"
#include "core/project/ProjectException.h"
#include "shell/platform/ClipboardImages.h"
#include "shell/platform/DropData.h"

namespace ormolite::fuzzing {

inline std::string CheckDib(std::span<const uint8_t> bytes) {
    PixelBufferRef image;
    try {
        image = shell::ClipboardImages::FromDib(bytes);
    } catch (const FormatError& error) {
        if (!IsValidUtf8(error.Message())) return "a DIB refusal that is not valid UTF-8";
        if (!error.Message().starts_with("The DIB image could not be read: ")) return "an unknown DIB refusal: " + error.Message();
        return "";
    } catch (const ProjectException& error) {
        if (error.Kind() != ProjectErrorKind::TooLarge) return "a DIB project failure that is not the size limit: " + error.Message();
        return "";
    } catch (const std::exception& error) {
        return std::string("a DIB failure that is not a refusal: ") + error.what();
    }
    if (!image || image->Width() < 1 || image->Height() < 1) return "an empty DIB image";
    const int64_t pixels = int64_t(image->Width()) * image->Height();
    if (image->Width() > Limits::MaxSide || image->Height() > Limits::MaxSide || pixels > Limits::MaxPixels)
        return "a DIB image past the limits";
    // A DIB can only describe as many pixels as it has bytes for (at least 3 a pixel).
    if (pixels * 3 > int64_t(bytes.size())) return "more DIB pixels than bytes";
    for (int32_t y = 0; y < image->Height(); ++y) {
        const auto row = image->Row(y);
        for (int32_t x = 0; x < image->Width(); ++x) {
            const uint8_t* p = &row[size_t(x) * 4];
            if (p[0] > p[3] || p[1] > p[3] || p[2] > p[3]) return "a DIB pixel that is not premultiplied";
        }
    }
    PixelBufferRef again = shell::ClipboardImages::FromDib(shell::ClipboardImages::Dib(*image));
    if (again->Width() != image->Width() || again->Height() != image->Height()) return "a DIB that changed size when written";
    for (int32_t y = 0; y < image->Height(); ++y)
        if (std::memcmp(again->Row(y).data(), image->Row(y).data(), size_t(image->Width()) * 4) != 0)
            return "a DIB whose pixels changed when written and read again";
    return "";
}

inline std::string CheckDroppedFiles(std::span<const uint8_t> bytes) {
    try {
        size_t total = 0;
        for (const std::string& name : shell::DropData::DroppedFiles(bytes)) {
            if (name.empty()) return "an empty dropped file name";
            if (!IsValidUtf8(name)) return "a dropped file name that is not valid UTF-8";
            total += name.size();
        }
        // Each UTF-16 unit gives at most 3 UTF-8 bytes, each narrow byte at most 3 (U+FFFD).
        if (total > 3 * bytes.size()) return "more dropped file names than bytes";
    } catch (const FormatError& error) {
        if (!error.Message().starts_with("The dropped file list could not be read: "))
            return "an unknown file list refusal: " + error.Message();
    } catch (const std::exception& error) {
        return std::string("a file list failure that is not a refusal: ") + error.what();
    }
    return "";
}

inline std::string CheckVirtualFileNames(std::span<const uint8_t> bytes) {
    try {
        const std::vector<std::string> names = shell::DropData::VirtualFileNames(bytes);
        if (names.size() > size_t(shell::DropData::MaxVirtualFiles)) return "more than 64 virtual files";
        for (const std::string& name : names) {
            if (!IsValidUtf8(name)) return "a virtual file name that is not valid UTF-8";
            if (Utf16Length(name) > shell::DropData::FileNameUnits) return "a virtual file name longer than its field";
        }
    } catch (const FormatError& error) {
        if (!error.Message().starts_with("The dropped file descriptors could not be read: "))
            return "an unknown descriptor refusal: " + error.Message();
    } catch (const std::exception& error) {
        return std::string("a descriptor failure that is not a refusal: ") + error.what();
    }
    return "";
}

inline std::string CheckClipboardDrop(std::span<const uint8_t> bytes) {
    for (auto check : {CheckDib, CheckDroppedFiles, CheckVirtualFileNames}) {
        std::string problem = check(bytes);
        if (!problem.empty()) return problem;
    }
    return "";
}

}  // namespace ormolite::fuzzing
