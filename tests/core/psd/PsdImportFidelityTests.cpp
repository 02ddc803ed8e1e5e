// Every layered fixture opened, rendered by our renderer and compared with the composite its saving
// program stored (decoded by our own plane code; both premultiplied, so the colour of clear pixels does
// not count). The table is printed for every file. A file that opens without a notice has been carried
// exactly, so it must look like its composite: 2 levels on average at most. Files made only of pixel
// layers, folders, masks and the thirteen blend modes must also match within 2 levels away from the
// anti-aliased edges of their layers and 0.5 on average.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/psd/PsdColour.h"
#include "core/psd/PsdFile.h"
#include "core/psd/PsdReader.h"
#include "core/psd/PsdImport.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "core/project/ProjectException.h"
#include "tests/Fixtures.h"
#include "tests/TestSupport.h"
#include "tests/core/psd/PsdTestBytes.h"
#include "tests/core/render/EmptyCacheBufferCheck.h"

namespace ormolite {
namespace {

namespace fs = std::filesystem;

struct Fidelity {
    int MaxError = 0;      // away from edges
    int MaxAnywhere = 0;   // edges included
    double MeanError = 0;  // over every channel of every pixel
};

// Pixels within one pixel of a partly covered pixel of any visible layer (its alpha strictly between 0
// and 255, or its mask's value likewise): where anti-aliasing meets rounding.
std::vector<uint8_t> EdgeMap(const CanvasDocument& document) {
    const int32_t w = document.Width, h = document.Height;
    std::vector<uint8_t> partial(static_cast<size_t>(w) * h, 0);
    const auto mark = [&](PixelBuffer& buffer, double ox, double oy, int channel) {
        for (int32_t y = 0; y < buffer.Height(); ++y) {
            const int64_t cy = static_cast<int64_t>(oy) + y;
            if (cy < 0 || cy >= h) continue;
            const uint8_t* row = buffer.Row(y).data();
            for (int32_t x = 0; x < buffer.Width(); ++x) {
                const int64_t cx = static_cast<int64_t>(ox) + x;
                const uint8_t v = row[4 * x + channel];
                if (cx >= 0 && cx < w && v != 0 && v != 255) partial[static_cast<size_t>(cy * w + cx)] = 1;
            }
        }
    };
    for (const ImageLayerPtr& layer : document.Layers) {
        if (!layer->IsVisible) continue;
        if (layer->Image) mark(*layer->Image, layer->Transform.Origin.X, layer->Transform.Origin.Y, 3);
        if (layer->Mask && layer->Mask->IsEnabled && layer->Mask->Coverage) {
            const LayerTransform& at = layer->Mask->Placement ? *layer->Mask->Placement : layer->Transform;
            mark(*layer->Mask->Coverage, at.Origin.X, at.Origin.Y, 0);
        }
    }
    std::vector<uint8_t> edges(partial.size(), 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int32_t nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h && partial[static_cast<size_t>(ny) * w + nx])
                        edges[static_cast<size_t>(y) * w + x] = 1;
                }
    return edges;
}

Fidelity Compare(PixelBuffer& rendered, PixelBuffer& stored, const std::vector<uint8_t>& edges) {
    Fidelity f;
    int64_t sum = 0;
    const int32_t w = stored.Width(), h = stored.Height();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* a = rendered.Row(y).data();
        const uint8_t* b = stored.Row(y).data();
        for (int32_t x = 0; x < w; ++x) {
            const bool edge = edges[static_cast<size_t>(y) * w + x] != 0;
            for (int c = 0; c < 4; ++c) {
                const int d = std::abs(int{a[4 * x + c]} - int{b[4 * x + c]});
                sum += d;
                f.MaxAnywhere = std::max(f.MaxAnywhere, d);
                if (!edge) f.MaxError = std::max(f.MaxError, d);
            }
        }
    }
    f.MeanError = static_cast<double>(sum) / (4.0 * w * h);
    return f;
}

// Whether the saving program says its composite is the real merged picture (the version resource, 1057,
// says so unless "maximize compatibility" was off, when the composite is only a placeholder).
bool HasRealComposite(std::span<const uint8_t> bytes) {
    PsdReader r(bytes);
    r.Skip(26);
    r.Skip(r.U32());
    PsdReader resources = r.Section(r.U32());
    while (resources.Remaining() >= 12) {
        if (resources.Key() != "8BIM") break;
        const uint16_t id = resources.U16();
        resources.Pascal(2);
        const uint32_t size = resources.U32();
        PsdReader data = resources.Section(size);
        resources.SkipClamped(size % 2);
        if (id == 1057 && data.Remaining() >= 5) {
            data.U32();
            return data.U8() != 0;
        }
    }
    return true;
}

// Made only of what the renderer must reproduce exactly: 8-bit RGB or grey with a real stored composite,
// nothing the import simplified, no adjustments, effects, text or artboards (whose backgrounds the
// saving program paints).
bool Qualifies(const PsdFile& file, const PsdImportResult& result) {
    if (file.Depth != 8 || (file.Mode != 3 && file.Mode != 1) || !result.Notes.Empty()) return false;
    if (!HasRealComposite(file.Bytes())) return false;
    for (const PsdLayerRecord& record : file.Layers)
        if (record.Block("artb") || record.Block("artd") || record.Block("abdd")) return false;
    for (const ImageLayerPtr& layer : result.Document->Layers)
        if (layer->Adjustment || layer->Effects || layer->Text) return false;
    return true;
}

std::string NoticeSummary(const PsdNotes& notes) {
    std::string text;
    for (const auto& [kind, count] : notes.Counts())
        text += (text.empty() ? "" : " ") + ToString(kind) + "x" + std::to_string(count);
    return text.empty() ? "-" : text;
}

// One case per fixture file, so each stays quick and a failure names its file; every case prints its
// row of the table.
class PsdImportFidelityTest : public ::testing::TestWithParam<fs::path> {};

std::string RowName(const fs::path& path) {
    return path.lexically_relative(testing::PsdFixtureRoot()).generic_string();
}

TEST_P(PsdImportFidelityTest, RenderMatchesTheStoredComposite) {
    const fs::path& path = GetParam();
    testing::EmptyCacheBufferCheck live;
    std::vector<uint8_t> bytes = testing::FileBytes(path);
    std::optional<PsdFile> file;
    try {
        file = PsdFile::Read(bytes);
    } catch (const ProjectException& error) {
        std::printf("| %-52s | unreadable: %s |\n", RowName(path).c_str(), error.what());
        return;
    }
    if (file->Layers.empty()) GTEST_SKIP() << "no layers";
    PsdImportResult result;
    try {
        result = PsdImport::Read(std::move(bytes), std::nullopt);
    } catch (const ProjectException& error) {
        std::printf("| %-52s | refused: %s |\n", RowName(path).c_str(), error.what());
        return;
    }
    const CanvasDocument& document = *result.Document;
    PixelBufferRef rendered;
    {
        SoftwareRenderBackend backend;
        rendered = LayerOrmolite::Render(document, backend);
        backend.Dispose();
    }
    PixelBufferRef stored = PsdColour::Flattened(*file);
    const Fidelity f = Compare(*rendered, *stored, EdgeMap(document));
    const bool real = HasRealComposite(file->Bytes());
    const bool bound = Qualifies(*file, result);
    // file | size | layers | held to the bound | max away from edges | max | mean | notices
    std::printf("| %-52s | %5dx%-5d | %4d | %-3s | %3d | %3d | %7.3f | %s%s |\n", RowName(path).c_str(),
                document.Width, document.Height, document.Layers.Count(), bound ? "yes" : "-", f.MaxError,
                f.MaxAnywhere, f.MeanError, NoticeSummary(result.Notes).c_str(),
                real ? "" : " (the stored composite is a placeholder)");
    if (real && result.Notes.Empty()) {
        EXPECT_LE(f.MeanError, 2.0) << "opens without a notice, yet differs from the picture its saving program stored";
    }
    if (bound) {
        EXPECT_LE(f.MaxError, 2);
        EXPECT_LE(f.MeanError, 0.5);
    }
    for (const ImageLayerPtr& layer : document.Layers) {
        if (layer->Image) layer->Image->Release();
        if (layer->Mask && layer->Mask->Coverage) layer->Mask->Coverage->Release();
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PsdImportFidelityTest, ::testing::ValuesIn(testing::PsdFixtureFiles()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                             std::string name;
                             for (char c : RowName(info.param))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PsdImportFidelityTest);

// The bound must hold somewhere: the fixtures include plain layered files of every kind it covers.
TEST(PsdImportFidelityTests, TheBoundCoversPlainLayeredFixtures) {
    const auto files = testing::PsdFixtureFiles();
    ASSERT_FALSE(files.empty()) << testing::PsdFixtureProblem();
    int qualified = 0;
    for (const char* name : {"blend-modes/multiply.psd", "mask.psd", "passthrough_blendmodes1.psd", "blend-modes/hue.psd"}) {
        const fs::path path = testing::PsdFixture(name);
        std::vector<uint8_t> bytes = testing::FileBytes(path);
        const PsdFile file = PsdFile::Read(bytes);
        PsdImportResult result = PsdImport::Read(std::move(bytes), std::nullopt);
        qualified += Qualifies(file, result) ? 1 : 0;
        for (const ImageLayerPtr& layer : result.Document->Layers) {
            if (layer->Image) layer->Image->Release();
            if (layer->Mask && layer->Mask->Coverage) layer->Mask->Coverage->Release();
        }
    }
    EXPECT_EQ(qualified, 4);
}

}  // namespace
}  // namespace ormolite
