// Peak memory of one request line, per byte of the line: from the bytes arriving on standard input
// (LineReader) to the answer (McpServer::Handle, with the arguments parsed and read by a tool). Three
// shapes: a long array of numbers, a long array of small arrays, and one long string (a Base64 image).
// The counter "peak_per_byte" is the most memory held at once beyond what was held before the line
// came in, divided by the line's length; a line costs at least about 2 (the line itself and the
// reader's buffer).
//
// Memory is counted by replacing the global operator new and delete in this program: each block's
// usable size is added on allocation and taken off on release, and the peak is kept.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/workspace/BasicEditorServices.h"
#include "core/workspace/EditorSession.h"
#include "core/automation/LineReader.h"
#include "core/automation/McpServer.h"
#include "core/automation/McpTools.h"

namespace {

std::atomic<int64_t> gLive{0};
std::atomic<int64_t> gPeak{0};

void* Counted(void* block) {
    if (!block) throw std::bad_alloc();
    int64_t live = gLive.fetch_add(int64_t(malloc_usable_size(block)), std::memory_order_relaxed) +
                   int64_t(malloc_usable_size(block));
    int64_t peak = gPeak.load(std::memory_order_relaxed);
    while (live > peak && !gPeak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
    return block;
}

void Uncounted(void* block) noexcept {
    if (!block) return;
    gLive.fetch_sub(int64_t(malloc_usable_size(block)), std::memory_order_relaxed);
    std::free(block);
}

}  // namespace

void* operator new(size_t size) { return Counted(std::malloc(size ? size : 1)); }
void* operator new[](size_t size) { return Counted(std::malloc(size ? size : 1)); }
void* operator new(size_t size, std::align_val_t align) {
    return Counted(std::aligned_alloc(size_t(align), (std::max<size_t>(size, 1) + size_t(align) - 1) / size_t(align) * size_t(align)));
}
void* operator new[](size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* block) noexcept { Uncounted(block); }
void operator delete[](void* block) noexcept { Uncounted(block); }
void operator delete(void* block, size_t) noexcept { Uncounted(block); }
void operator delete[](void* block, size_t) noexcept { Uncounted(block); }
void operator delete(void* block, std::align_val_t) noexcept { Uncounted(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Uncounted(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { Uncounted(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { Uncounted(block); }

namespace ormolite {
namespace {

enum class Shape { Numbers, SmallArrays, LongString };

// A tools/call line of about `bytes` bytes whose "arguments" carry the shape; the tool reads one
// argument, so the arguments are parsed and looked at but nothing is made of them.
std::string RequestLine(Shape shape, size_t bytes) {
    std::string line = R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"list_fonts","arguments":{"data":)";
    switch (shape) {
    case Shape::Numbers:
        line += '[';
        while (line.size() < bytes) line += "1,";
        line += "1]";
        break;
    case Shape::SmallArrays:
        line += '[';
        while (line.size() < bytes) line += "[1],";
        line += "[1]]";
        break;
    case Shape::LongString:
        line += '"';
        line.append(bytes > line.size() ? bytes - line.size() : 0, 'Q');
        line += '"';
        break;
    }
    line += R"(,"query":"none"}}})";
    line += '\n';
    return line;
}

void RequestMemory(benchmark::State& state, Shape shape) {
    const size_t bytes = size_t(state.range(0));
    BasicEditorServices services;
    EditorSession session(services, true);
    McpTools tools(session);
    McpServer server(tools, "bench", nullptr, nullptr);
    double perByte = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string line = RequestLine(shape, bytes);
        const double length = double(line.size());
        // The bytes stand for what the pipe holds: the source hands them over in pieces, as read() does.
        size_t offset = 0;
        LineReader reader([&line, &offset](char* buffer, size_t capacity) {
            size_t n = std::min(capacity, line.size() - offset);
            std::copy_n(line.data() + offset, n, buffer);
            offset += n;
            return n;
        });
        const int64_t before = gLive.load();
        gPeak.store(before);
        state.ResumeTiming();
        std::optional<std::string> request = reader.ReadLine();
        std::optional<std::string> answer = server.Handle(*request, nullptr);
        benchmark::DoNotOptimize(answer);
        state.PauseTiming();
        perByte = double(gPeak.load() - before) / length;
        state.ResumeTiming();
    }
    state.counters["peak_per_byte"] = perByte;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_RequestMemoryNumbers(benchmark::State& state) { RequestMemory(state, Shape::Numbers); }
void BM_RequestMemorySmallArrays(benchmark::State& state) { RequestMemory(state, Shape::SmallArrays); }
void BM_RequestMemoryLongString(benchmark::State& state) { RequestMemory(state, Shape::LongString); }

BENCHMARK(BM_RequestMemoryNumbers)->Arg(20 << 20)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RequestMemorySmallArrays)->Arg(20 << 20)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RequestMemoryLongString)->Arg(20 << 20)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace ormolite
