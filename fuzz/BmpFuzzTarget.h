#pragma once
// What the BMP fuzzer checks for one input, shared with the test that replays kept inputs.
//
// Any bytes go to the BMP reader alone (not through format detection, so every input reaches its header
// code). It either gives a frame within the program's limits whose rows can all be touched, or refuses
// with a sentence of its own ("The BMP image could not be read: ..." or the size limit's).
#include <cstdint>
#include <span>
#include <string>

#include "core/base/Errors.h"
#include "core/base/Limits.h"
#include "core/base/Utf16.h"
#include "core/project/ProjectException.h"
#include "shell/platform/linux/ImageDecoding.h"

namespace ormolite::fuzzing {

inline std::string CheckBmp(std::span<const uint8_t> bytes) {
    PixelBufferRef image;
    try {
        image = shell::ImageDecoding::Bmp(bytes);
    } catch (const FormatError& error) {
        if (!IsValidUtf8(error.Message())) return "a refusal that is not valid UTF-8";
        if (!error.Message().starts_with("The BMP image could not be read: "))
            return "an unknown refusal: " + error.Message();
        return "";
    } catch (const ProjectException& error) {
        if (error.Kind() != ProjectErrorKind::TooLarge) return "a project failure that is not the size limit: " + error.Message();
        return "";
    } catch (const std::exception& error) {
        return std::string("a failure that is not a refusal: ") + error.what();
    }
    if (!image || image->Width() < 1 || image->Height() < 1) return "an empty frame";
    if (image->Width() > Limits::MaxSide || image->Height() > Limits::MaxSide ||
        int64_t(image->Width()) * image->Height() > Limits::MaxPixels)
        return "a frame past the limits";
    // The ends of every row: a buffer shorter than its size would show.
    for (int32_t y = 0; y < image->Height(); ++y) image->Row(y)[size_t(image->Width()) * 4 - 1] ^= 0;
    return "";
}

}  // namespace ormolite::fuzzing
