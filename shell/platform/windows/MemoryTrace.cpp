/*
 * Writes one memory trace line to standard error after a frame, gated by an environment variable
 * that is read once. AfterFrame keeps static state across calls: a frame counter, the tab count of
 * the last line written, and the backend's creation totals at the previous call. Each call works
 * out what the frame made by subtracting the previous totals. It writes only when the tab count
 * changed or something was made, then gathers the process-wide buffer and cache counts and the
 * backend's pyramid, held bitmaps and pool.
 */
#include "shell/platform/windows/MemoryTrace.h"

#include <cstdint>
#include <cstdio>

#include <windows.h>

#include "core/base/PixelBuffer.h"
#include "core/base/PixelMemory.h"
#include "core/render/EffectRendering.h"
#include "shell/canvas/CanvasView.h"
#include "shell/platform/windows/Direct2DBackend.h"

namespace ormolite::shell::MemoryTrace {

bool Enabled() {
    // Asking with no buffer returns zero only when the variable is not set; the answer is cached,
    // so setting the variable after the first call changes nothing.
    static const bool enabled = GetEnvironmentVariableW(L"ORMOLITE_MEMORY_TRACE", nullptr, 0) != 0;
    return enabled;
}

void AfterFrame(CanvasView& view) {
    // Starts at -1 so the first frame, whose tab count is at least 0, always writes.
    static int64_t written = -1;  // the tab count of the last line
    static int64_t frame = 0;
    static GraphicsCreations before;
    if (!Enabled()) return;
    ++frame;
    auto* backend = dynamic_cast<Direct2DBackend*>(&view.Backend());
    // A backend that is not Direct2D reports nothing made and nothing held.
    const GraphicsCreations total = backend ? backend->Created() : GraphicsCreations{};
    const GraphicsCreations made = total - before;
    // Updated on every call, including skipped ones, so `made` covers just this frame.
    before = total;
    const int64_t tabs = int64_t(view.Tabs().size());
    if (tabs == written && made.Resources() == 0) return;
    written = tabs;
    Direct2DBackend::HeldBitmaps held;
    int64_t levels = 0, levelPixels = 0, pooled = 0;
    if (backend) {
        held = backend->Held();
        levels = int64_t(backend->Pyramid().EntryCount());
        levelPixels = backend->Pyramid().PixelCount();
        pooled = int64_t(backend->Gpu().Pool().Count());
    }
    std::fprintf(stderr,
                 "memory frame %lld tabs %lld: buffers %d bytes %lld kept %lld effects %d bytes %lld levels %lld "
                 "pixels %lld bitmaps %lld pixels %lld pooled %lld made %s total %s\n",
                 static_cast<long long>(frame), static_cast<long long>(tabs), PixelBuffer::LiveCount(),
                 static_cast<long long>(PixelBuffer::LiveBytes()), static_cast<long long>(PixelMemory::KeptBytes()),
                 EffectRendering::CacheCount(), static_cast<long long>(EffectRendering::CachedBytes()),
                 static_cast<long long>(levels), static_cast<long long>(levelPixels),
                 static_cast<long long>(held.Count), static_cast<long long>(held.Pixels),
                 static_cast<long long>(pooled), made.ToString().c_str(), total.ToString().c_str());
    std::fflush(stderr);
}

}  // namespace ormolite::shell::MemoryTrace
