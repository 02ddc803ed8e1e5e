/*
 * Checks the Windows editor services. It covers the shared DirectWrite glyph source, the absent
 * background removal and image generator, the installed font families, and JPEG and PNG round
 * trips through the decoder. It also checks how the decoder reports bad input. Damaged files of a
 * known kind and bytes of no image kind must both surface as a FormatError whose message begins
 * with a fixed sentence, and never as another exception.
 */
#include "shell/platform/windows/ShellEditorServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/base/Errors.h"
#include "core/project/Png.h"
#include "core/text/GlyphSource.h"
#include "shell/platform/windows/DirectWriteGlyphs.h"
#include "tests/TestSupport.h"

namespace ormolite::shell {
namespace {

using ormolite::testing::Filled;
using ormolite::testing::GetPixel;
using ormolite::testing::LiveBufferCheck;

TEST(ShellEditorServicesTest, AnswersWithTheWindowsServices) {
    LiveBufferCheck live;
    ShellEditorServices services;
    ASSERT_NE(services.Glyphs(), nullptr);
    // The glyph source is the process-wide DirectWrite instance itself.
    EXPECT_EQ(services.Glyphs().get(), &DirectWriteGlyphs::Shared());
    EXPECT_EQ(services.BackgroundRemovalReason(), "not installed");
    EXPECT_EQ(services.ImageGenerator(), nullptr);

    const std::vector<std::string> families = services.FontFamilies();
    // Expects the NanumGothic family to be installed on the machine running the test.
    EXPECT_NE(std::find(families.begin(), families.end(), "NanumGothic"), families.end());
    // Different data pointers show that each call builds a new vector rather than handing out one
    // held list.
    EXPECT_NE(services.FontFamilies().data(), families.data()) << "a new list each call";

    PixelBufferRef red = Filled(8, 8, 220, 30, 20, 255);
    const std::optional<std::vector<uint8_t>> jpeg = services.EncodeJpeg(*red, 0.9, 1, 1, 1);
    ASSERT_TRUE(jpeg);
    PixelBufferRef decoded = services.DecodeImage(*jpeg);
    // JPEG is lossy, so the red channel at the centre may drift by up to 4 levels; the PNG below
    // must match exactly.
    EXPECT_NEAR(GetPixel(*decoded, 4, 4).R, 220, 4);
    PixelBufferRef png = services.DecodeImage(Png::Encode(*red));
    EXPECT_EQ(GetPixel(*png, 7, 7), (Rgba{220, 30, 20, 255}));
    EXPECT_ANY_THROW(services.DecodeImage(std::vector<uint8_t>{1, 2, 3}));
}

// Reads a sample image shared with the Linux tests; a missing file fails the expectation and
// yields empty bytes.
std::vector<uint8_t> Fixture(const std::string& name) {
    std::ifstream in(std::filesystem::path(ORMOLITE_SOURCE_DIR) / "tests/shell/platform/linux/images" / name,
                     std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes that WIC refuses are the caller's data: a damaged file of a known kind and bytes of no image kind
// are each said in a sentence (as the Linux decoders say them), never as the system's raw failure.
TEST(ShellEditorServicesTest, DamagedImagesAndUnknownKindsAreSaidSo) {
    LiveBufferCheck live;
    ShellEditorServices services;
    // Keeps only the first size bytes; for example, half of the encoded PNG.
    const auto cut = [](std::vector<uint8_t> bytes, size_t size) {
        bytes.resize(size);
        return bytes;
    };
    // XORs every byte from `from` onward with 0x5A. The leading bytes stay intact, so the decoder
    // still recognises the kind that then fails.
    const auto spoiled = [](std::vector<uint8_t> bytes, size_t from) {
        for (size_t i = from; i < bytes.size(); ++i) bytes[i] = uint8_t(bytes[i] ^ 0x5A);
        return bytes;
    };
    const std::vector<uint8_t> png = Png::Encode(*Filled(64, 48, 30, 90, 160, 255));
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string sentence;  // how the message begins
    } cases[] = {
        {"a PNG cut short", cut(png, png.size() / 2), "The PNG image could not be read: "},
        {"a PNG whose header is spoiled", spoiled(png, 12), "The PNG image could not be read: "},
        {"a JPEG spoiled after its mark", spoiled(Fixture("baseline.jpg"), 3), "The JPEG image could not be read: "},
        {"a GIF spoiled after its signature", spoiled(Fixture("anim.gif"), 6), "The GIF image could not be read: "},
        {"a TIFF spoiled after its header", spoiled(Fixture("rgb-lzw.tif"), 4), "The TIFF image could not be read: "},
        {"text", std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'},
         std::string(ShellEditorServices::NotAnImage())},
        {"three bytes", std::vector<uint8_t>{1, 2, 3}, std::string(ShellEditorServices::NotAnImage())},
    };
    // Each case must throw a FormatError; a decode that returns, or any other exception, fails
    // that case.
    for (const auto& c : cases) {
        try {
            PixelBufferRef decoded = services.DecodeImage(c.bytes);
            ADD_FAILURE() << c.what << " was decoded";
        } catch (const FormatError& error) {
            // rfind at position 0 can only match at the start, so this checks that the message
            // begins with the sentence.
            EXPECT_EQ(error.Message().rfind(c.sentence, 0), 0u) << c.what << ": " << error.Message();
            EXPECT_STREQ(error.KindName(), "FormatException") << c.what;
        } catch (const std::exception& error) {
            ADD_FAILURE() << c.what << ": " << KindNameOf(error) << ": " << error.what();
        }
    }
}

}  // namespace
}  // namespace ormolite::shell
