// A batch of 1,000 small calls (update_layer changing one layer's opacity) beside the same 1,000 calls
// sent one by one to the same kind of session. The batch should cost no more than the calls themselves
// plus one history step: it adds the outer step, noting each in-between document's buffers and one line
// of answer per call, while the calls inside record no step of their own.
#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ToolSession.h"
#include "core/base/Guid.h"
#include "core/base/Utf16.h"
#include "core/model/CanvasDocument.h"
#include "core/project/AtomicFile.h"
#include "core/project/DocumentFiles.h"
#include "core/project/JsonValue.h"
#include "core/project/JsonWriter.h"

#ifdef ORMOLITE_BENCH_LINUX_PLATFORM
#include "shell/platform/linux/LinuxFileIdentity.h"
#endif

namespace ormolite {
namespace {

#ifdef ORMOLITE_BENCH_LINUX_PLATFORM
// The benchmarks link no platform's factory file: the files written are known by their numbers, as in
// the program.
[[maybe_unused]] const bool fileIdentityInstalled = [] {
    InstallFileIdentity(shell::LinuxFileIdentity());
    return true;
}();
#endif

constexpr int kCalls = 1000;

std::string CallArguments(int i) {
    return R"({"layer": "Background", "opacity": )" + std::to_string((i % 100) / 100.0) + "}";
}

// A fresh session holding one 256 x 256 document, made outside the timing.
struct Session : bench::ToolSession {
    Session() { Call("new_document", R"({"width": 256, "height": 256})"); }
};

// A fresh session holding one 8 x 8 document, for the exports.
struct ToolSession8 : bench::ToolSession {
    ToolSession8() { Call("new_document", R"({"width": 8, "height": 8})"); }
};

void BM_CallsOneByOne(benchmark::State& state) {
    std::vector<JsonValue> calls;
    for (int i = 0; i < kCalls; ++i) calls.push_back(JsonValue::Parse(CallArguments(i)));
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<Session>();
        state.ResumeTiming();
        for (const JsonValue& arguments : calls) {
            ToolResult result = session->tools.Call("update_layer", ToolArguments(&arguments));
            benchmark::DoNotOptimize(result.Content.data());
        }
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_CallsOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CallsInOneBatch(benchmark::State& state) {
    std::string text = R"({"calls": [)";
    for (int i = 0; i < kCalls; ++i)
        text += (i ? "," : "") + std::string(R"({"tool": "update_layer", "arguments": )") + CallArguments(i) + "}";
    const JsonValue batch = JsonValue::Parse(text + "]}");
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<Session>();
        state.ResumeTiming();
        ToolResult result = session->tools.Call("batch", ToolArguments(&batch));
        benchmark::DoNotOptimize(result.Content.data());
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_CallsInOneBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

// 500 invert calls on one 64 x 64 layer in one batch, on a document of 10 or 1,000 layers whose history is
// full (100 steps, each a document of that many layers). The history's entries cannot change while the
// batch's step is open, so what a call costs should follow what it changed, not the number of layers
// or of steps: 1,000 layers should cost within five times what 10 do.
constexpr int kInvertCalls = 500;

struct LayeredSession : bench::ToolSession {
    explicit LayeredSession(int32_t layers) {
        std::vector<ImageLayerPtr> list;
        for (int32_t i = 0; i < layers; ++i) {
            ImageLayer layer;
            layer.Name = "L" + std::to_string(i);
            layer.Transform = LayerTransform{{0, 0}, {64, 64}};
            layer.Image = PixelBuffer::Allocate(64, 64).Detach();  // the session takes the reference over
            list.push_back(std::make_shared<const ImageLayer>(std::move(layer)));
        }
        CanvasDocument document;
        document.Width = 64;
        document.Height = 64;
        document.Layers = EquatableList<ImageLayerPtr>(std::move(list));
        session.Add(std::make_shared<const CanvasDocument>(std::move(document)), "Layered", std::nullopt);
        for (int i = 0; i < EditorSession::HistoryEntries; ++i)
            Call("update_layer", R"({"layer": "L0", "opacity": )" + std::to_string((i % 50 + 1) / 100.0) + "}");
    }
};

void BM_InvertCallsInOneBatchOnAFullHistory(benchmark::State& state) {
    std::string text = R"({"calls": [)";
    for (int i = 0; i < kInvertCalls; ++i)
        text += (i ? "," : "") + std::string(R"({"tool": "apply_filter", "arguments": {"layer": "L1", "filter": "invert"}})");
    const JsonValue batch = JsonValue::Parse(text + "]}");
    // Made once: each batch leaves the history full and the document as many layers deep.
    LayeredSession session(int32_t(state.range(0)));
    for (auto _ : state) {
        ToolResult result = session.tools.Call("batch", ToolArguments(&batch));
        if (result.IsError) {
            state.SkipWithError("the batch failed");
            return;
        }
        benchmark::DoNotOptimize(result.Content.data());
    }
    state.SetItemsProcessed(state.iterations() * kInvertCalls);
}
BENCHMARK(BM_InvertCallsInOneBatchOnAFullHistory)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The names the exports of one batch are given: all one file, or a file each, named in one script's
// letters only, all names of one length (a name key that folded every letter of a script into one mark
// made every write of such a batch compare with every other).
enum class ExportNames { OneFile, Ascii, Cyrillic, Greek, Korean };

// Export i's name: i written in base 24 with four lower-case letters of the script (Hangul: syllables), and
// ".png".
std::string ExportName(ExportNames names, int64_t i) {
    if (names == ExportNames::OneFile) return "e.png";
    std::string name;
    for (int digit = 0; digit < 4; ++digit, i /= 24) {
        const char32_t letter = names == ExportNames::Ascii      ? U'a' + char32_t(i % 24)
                                : names == ExportNames::Cyrillic ? U'\u0430' + char32_t(i % 24)
                                : names == ExportNames::Greek    ? U'\u03B1' + char32_t(i % 24 + (i % 24 >= 17))  // past final sigma
                                                                 : U'\uAC00' + char32_t(i % 24) * 28;
        AppendUtf8(name, letter);
    }
    return name + ".png";
}

// One batch of export_image calls from an 8 x 8 document into a fresh folder, each to a file of its own
// named in one script, or all to one file: the batch keeps the list of the files it wrote, each once,
// and that list should cost in proportion to the writes, whatever the names: 4,000 exports within
// about four times 1,000.
void BM_ExportsInOneBatch(benchmark::State& state) {
    namespace fs = std::filesystem;
    const int64_t exports = state.range(0);
    const auto names = ExportNames(state.range(1));
    state.SetLabel(std::array{"one file", "ASCII", "Cyrillic", "Greek", "Korean"}[size_t(names)]);
    const fs::path folder = fs::temp_directory_path() / ("ormolite-batch-exports-" + Guid::NewGuid().ToString());
    std::string text = R"({"calls": [)";
    for (int64_t i = 0; i < exports; ++i) {
        text += (i ? "," : "") + std::string(R"({"tool": "export_image", "arguments": {"path": )");
        JsonWriter::AppendQuoted(text, PathText(folder / DocumentFiles::PathOf(ExportName(names, i))));
        text += "}}";
    }
    const JsonValue batch = JsonValue::Parse(text + "]}");
    for (auto _ : state) {
        state.PauseTiming();
        fs::create_directories(folder);
        auto session = std::make_unique<ToolSession8>();
        state.ResumeTiming();
        ToolResult result = session->tools.Call("batch", ToolArguments(&batch));
        if (result.IsError) {
            state.SkipWithError("the batch failed");
            return;
        }
        benchmark::DoNotOptimize(result.Content.data());
        state.PauseTiming();
        session.reset();
        fs::remove_all(folder);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * exports);
}
BENCHMARK(BM_ExportsInOneBatch)
    ->ArgsProduct({{1000, 4000},
                   {int64_t(ExportNames::Ascii), int64_t(ExportNames::Cyrillic), int64_t(ExportNames::Greek),
                    int64_t(ExportNames::Korean)}})
    ->Args({4000, int64_t(ExportNames::OneFile)})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ormolite
