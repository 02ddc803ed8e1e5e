// Replays the fuzzers' seed inputs and every input that once crashed a fuzzer (kept beside the seeds
// in fuzz-inputs/<kind>/) through the same entry points, under the test build's sanitizers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/project/JsonReader.h"
#include "core/project/JsonWriter.h"
#include "core/project/Png.h"
#include "core/project/ProjectException.h"
#include "core/project/ProjectJson.h"
#include "core/project/ProjectMapping.h"
#include "core/project/ProjectStore.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

// Lists the regular files in the source tree's fuzz-inputs/<kind> folder and skips any other
// entries. A missing folder makes directory_iterator throw, which fails the test. The order of the
// files is unspecified.
std::vector<std::filesystem::path> Inputs(const char* kind) {
    std::vector<std::filesystem::path> files;
    auto dir = std::filesystem::path(ORMOLITE_SOURCE_DIR) / "tests/core/project/fuzz-inputs" / kind;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(entry.path());
    return files;
}

// Binary mode keeps every byte as stored, with no newline translation on Windows.
std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each PNG input must either decode and then encode and decode again to the same width, or fail
// with ProjectException or FormatError. Any other exception fails the test.
TEST(FuzzInputTests, PngInputsDecodeOrFailCleanly) {
    testing::LiveBufferCheck live;
    auto files = Inputs("png");
    // An empty folder would let the loop pass without checking anything.
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        std::string text = Contents(file);
        std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        try {
            PixelBufferRef image = Png::Decode(bytes);
            PixelBufferRef again = Png::Decode(Png::Encode(*image));
            EXPECT_EQ(again->Width(), image->Width()) << file;
        } catch (const ProjectException&) {
        } catch (const FormatError&) {
        }
        // rfind with position 0 matches only at the start, so this is a starts-with test for seed
        // files, which must also decode without throwing.
        if (file.filename().string().rfind("seed-", 0) == 0) {
            // Seeds are valid files.
            EXPECT_NO_THROW(Png::Decode(bytes)) << file;
        }
    }
}

TEST(FuzzInputTests, JsonInputsRoundTripOrFailCleanly) {
    auto files = Inputs("json");
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        std::string text = Contents(file);
        // This call sits outside any try, so any exception it throws on the raw text fails the
        // test.
        UppercaseGuidConverter::Parse(text);
        JsonValue value;
        try {
            value = JsonValue::Parse(text);
        } catch (const JsonError&) {
            // rfind returns npos for names that do not start with "seed-", so only non-seed inputs
            // may fail to parse.
            EXPECT_NE(file.filename().string().rfind("seed-", 0), 0u) << "a seed must parse: " << file;
            continue;
        }
        // Whatever parses must compare equal after being written and parsed again, in both the
        // compact and the indented layout.
        for (JsonLayout layout : {JsonLayout::Compact, JsonLayout::Indented}) {
            JsonWriter writer(layout);
            writer.Value(value);
            EXPECT_EQ(JsonValue::Parse(writer.Text()), value) << file;
        }
        // The token reader feeding the curve converter may refuse the text only with JsonError.
        try {
            JsonReader reader(text);
            reader.Read();
            CurveChannelsConverter::Read(reader);
        } catch (const JsonError&) {
        }
    }
}

TEST(FuzzInputTests, PackageInputsOpenOrFailCleanly) {
    testing::LiveBufferCheck live;
    auto files = Inputs("package");
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        const bool seed = file.filename().string().rfind("seed-", 0) == 0;
        try {
            // A loaded package must also map to a document. Afterwards the buffers in both the
            // image and the mask maps are released.
            ProjectSnapshot snapshot = ProjectStore::Load(file);
            ProjectMapping::ToDocument(snapshot);
            for (const auto* map : {snapshot.Images.get(), snapshot.Masks.get()})
                for (const auto& [id, buffer] : *map) buffer->Release();
        } catch (const ProjectException& error) {
            // The three caught exception types count as clean failures, but only for non-seed
            // files.
            EXPECT_FALSE(seed) << "a seed must open: " << file << ": " << error.what();
        } catch (const IoError& error) {
            EXPECT_FALSE(seed) << "a seed must open: " << file << ": " << error.what();
        } catch (const FormatError& error) {
            EXPECT_FALSE(seed) << "a seed must open: " << file << ": " << error.what();
        }
    }
}

}  // namespace
}  // namespace ormolite
