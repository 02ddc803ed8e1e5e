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
    static const bool enabled = GetEnvironmentVariableW(L"ORMOLITE_MEMORY_TRACE", nullptr, 0) != 0;
    return enabled;
}

void AfterFrame(CanvasView& view) {
    static int64_t written = -1;  // the tab count of the last line
    if (!Enabled()) return;
    const int64_t tabs = int64_t(view.Tabs().size());
    if (tabs == written) return;
    written = tabs;
    Direct2DBackend::HeldBitmaps held;
    int64_t levels = 0, levelPixels = 0;
    if (auto* backend = dynamic_cast<Direct2DBackend*>(&view.Backend())) {
        held = backend->Held();
        levels = int64_t(backend->Pyramid().EntryCount());
        levelPixels = backend->Pyramid().PixelCount();
    }
    std::fprintf(stderr,
                 "memory tabs %lld: buffers %d bytes %lld kept %lld effects %d bytes %lld levels %lld pixels %lld "
                 "bitmaps %lld pixels %lld\n",
                 static_cast<long long>(tabs), PixelBuffer::LiveCount(), static_cast<long long>(PixelBuffer::LiveBytes()),
                 static_cast<long long>(PixelMemory::KeptBytes()),
                 EffectRendering::CacheCount(), static_cast<long long>(EffectRendering::CachedBytes()),
                 static_cast<long long>(levels), static_cast<long long>(levelPixels),
                 static_cast<long long>(held.Count), static_cast<long long>(held.Pixels));
    std::fflush(stderr);
}

}  // namespace ormolite::shell::MemoryTrace
