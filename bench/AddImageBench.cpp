// add_image of a 4096 x 4096 picture sent as base64 on one request line (tens of megabytes), from the
// line to the answer (McpServer::Handle: the JSON, the base64, the PNG, the new layer and its history
// step), beside decoding the same PNG alone. The request should cost little more than the decoding.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/base/Base64.h"
#include "core/workspace/BasicEditorServices.h"
#include "core/workspace/EditorSession.h"
#include "core/automation/McpServer.h"
#include "core/automation/McpTools.h"
#include "core/kernels/PixelKernels.h"
#include "core/project/JsonReader.h"
#include "core/project/Png.h"

namespace ormolite {
namespace {

constexpr int kSide = 4096;

// A photograph-like picture with less grain than bench::PhotoLike (its PNG some 33 MB, the request line
// some 44 MB).
const std::vector<uint8_t>& PictureBytes() {
    static const std::vector<uint8_t> png = [] {
        PixelBufferRef picture = PixelBuffer::Allocate(kSide, kSide);
        for (int y = 0; y < kSide; ++y) {
            auto row = picture->Row(y);
            for (int x = 0; x < kSide; ++x) {
                const uint32_t n = PixelKernels::HashMix(uint32_t(y * kSide + x));
                row[x * 4 + 0] = uint8_t((x / 7 + (n & 3)) & 255);
                row[x * 4 + 1] = uint8_t((y / 5 + ((n >> 4) & 3)) & 255);
                row[x * 4 + 2] = uint8_t(((x + y) / 9 + ((n >> 8) & 1)) & 255);
                row[x * 4 + 3] = 255;
            }
        }
        return Png::Encode(*picture);
    }();
    return png;
}

void BM_PngDecode4096(benchmark::State& state) {
    const std::vector<uint8_t>& png = PictureBytes();
    for (auto _ : state) {
        PixelBufferRef decoded = Png::Decode(png);
        benchmark::DoNotOptimize(decoded->Data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(png.size()));
}

void BM_AddImageBase64Line4096(benchmark::State& state) {
    const std::vector<uint8_t>& png = PictureBytes();
    const std::string line =
        R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"add_image","arguments":{"data":")" +
        Base64Encode(png) + R"(","fit":"contain"}}})";
    BasicEditorServices services;
    EditorSession session(services, true);
    McpTools tools(session);
    McpServer server(tools, "bench", nullptr, nullptr);
    JsonValue document = JsonValue::Parse(R"({"width": 4096, "height": 4096, "background": "transparent"})");
    tools.Call("new_document", ToolArguments(&document));
    const JsonValue none = JsonValue::Parse("{}");
    for (auto _ : state) {
        state.PauseTiming();
        std::string request = line;  // the host hands the line over; copying it is not the request's cost
        state.ResumeTiming();
        std::optional<std::string> answer = server.Handle(std::move(request), nullptr);
        benchmark::DoNotOptimize(answer);
        state.PauseTiming();
        // Undone, the step waits in the redo list; the next call's step forgets it and its picture.
        tools.Call("undo", ToolArguments(&none));
        state.ResumeTiming();
    }
    state.counters["line_bytes"] = double(line.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(png.size()));
    session.Dispose();
}

BENCHMARK(BM_PngDecode4096)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AddImageBase64Line4096)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace ormolite
