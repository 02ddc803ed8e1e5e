// A batch of 1,000 small calls (update_layer changing one layer's opacity) beside the same 1,000 calls
// sent one by one to the same kind of session. The batch should cost no more than the calls themselves
// plus one history step: it adds the outer step, noting each in-between document's buffers and one line
// of answer per call, while the calls inside record no step of their own.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/ToolSession.h"
#include "core/project/JsonValue.h"

namespace ormolite {
namespace {

constexpr int kCalls = 1000;

std::string CallArguments(int i) {
    return R"({"layer": "Background", "opacity": )" + std::to_string((i % 100) / 100.0) + "}";
}

// A fresh session holding one 256 x 256 document, made outside the timing.
struct Session : bench::ToolSession {
    Session() { Call("new_document", R"({"width": 256, "height": 256})"); }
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

}  // namespace
}  // namespace ormolite
