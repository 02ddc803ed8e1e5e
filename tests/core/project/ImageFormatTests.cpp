/*
 * Checks that the recogniser names the image format from a file's first bytes. It also checks that
 * reading an image file from disk returns the bytes unchanged exactly when the recogniser names a
 * format, and otherwise throws ProjectException. One table drives both tests, so each signature
 * and near miss is checked both ways.
 */
#include "core/project/ImageFormat.h"

#include <gtest/gtest.h>

#include <string_view>

#include "core/project/DocumentFiles.h"
#include "core/project/ProjectException.h"
#include "tests/TestSupport.h"
#include "tests/core/project/PackageFixtures.h"

namespace ormolite {
namespace {

using namespace std::string_view_literals;
using namespace testing;

// One row of the table: the leading bytes, and the format expected for them.
struct SignatureCase {
    std::string_view Head;
    ImageFormat Format;
};

// Every signature, the near misses beside them, and heads too short to hold one.
constexpr SignatureCase SignatureCases[] = {
    {"\x89PNG\r\n\x1A\n\0\0\0\x0D"sv, ImageFormat::Png},
    {"\x89PNG\r\n\x1A"sv, ImageFormat::Unknown},
    {"\xFF\xD8\xFF\xE0"sv, ImageFormat::Jpeg},
    {"\xFF\xD8"sv, ImageFormat::Unknown},
    {"II*\0\x08\0\0\0"sv, ImageFormat::Tiff},
    {"MM\0*\0\0\0\x08"sv, ImageFormat::Tiff},
    {"II+\0\x08\0\0\0"sv, ImageFormat::Tiff},  // BigTIFF, both byte orders
    {"MM\0+\0\x08\0\0"sv, ImageFormat::Tiff},
    {"II*\x01"sv, ImageFormat::Unknown},
    {"GIF87a"sv, ImageFormat::Gif},
    {"GIF89a\x01\0"sv, ImageFormat::Gif},
    {"GIF88a"sv, ImageFormat::Unknown},
    {"BM\x36\0\0\0"sv, ImageFormat::Bmp},
    {"RIFF\x10\0\0\0WEBPVP8 "sv, ImageFormat::Webp},
    {"RIFF\x10\0\0\0WAVEfmt "sv, ImageFormat::Unknown},
    {"\0\0\0\x18" "ftypheic"sv, ImageFormat::Heif},
    {"\0\0\0\x18" "ftypmif1"sv, ImageFormat::Heif},
    {"\0\0\0\x1C" "ftypavif"sv, ImageFormat::Heif},
    {"\0\0\0\x18" "ftypmp42"sv, ImageFormat::Unknown},  // a video in the same boxes
    {"\0\0\0\x18" "ftyp"sv, ImageFormat::Unknown},
    {"8BPS\0\x01"sv, ImageFormat::Unknown},
    {""sv, ImageFormat::Unknown},
};

TEST(ImageFormatTests, FirstBytesNameTheFormat) {
    for (const SignatureCase& c : SignatureCases) {
        // The heads are string_view literals, so embedded zero bytes are kept and the length is
        // the literal's full length, not the length up to the first zero.
        const std::vector<uint8_t> head = Bytes(c.Head);
        EXPECT_EQ(ImageFormatOf(head), c.Format) << ::testing::PrintToString(c.Head);
    }
}

// The check a file passes before it is read whole takes exactly what the recogniser names.
TEST(ImageFormatTests, ReadingAnImageFileAgreesWithTheRecogniser) {
    ScratchFolder scratch;
    for (const SignatureCase& c : SignatureCases) {
        if (c.Head.empty()) continue;
        // The same path, with no extension, is written for every case, so the outcome follows from
        // the bytes written.
        const std::filesystem::path path = scratch / "picture";
        const std::vector<uint8_t> bytes = Bytes(c.Head);
        WriteBytes(path, bytes);
        // A known head is read back byte for byte, although it is only a few bytes long and not a
        // whole image.
        if (c.Format == ImageFormat::Unknown)
            EXPECT_THROW(DocumentFiles::ReadImage(path), ProjectException) << ::testing::PrintToString(c.Head);
        else
            EXPECT_EQ(DocumentFiles::ReadImage(path), bytes) << ::testing::PrintToString(c.Head);
    }
}

}  // namespace
}  // namespace ormolite
