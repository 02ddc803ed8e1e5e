#pragma once
// Device bitmaps given back after a draw or by a surface, kept for the next that asks for one of the same
// kind and size. A pan or a zoom back to a scale already seen asks for the sizes it asked for before, so
// once the pool holds them a frame makes nothing: it writes into bitmaps it already has. Drivers (and
// Wine's Direct3D above all) do not always give a released texture's memory back, so making one per
// frame grows the process however carefully each is released.
//
// Kinds are the backend's own numbers (a pixel format with its options): bitmaps of two kinds never
// stand in for each other, nor do bitmaps of two sizes, so a pooled bitmap is always what a new one
// would have been, and the pixels drawn from it are the same.
//
// At most PixelBudget pixels and MaxBitmaps bitmaps are kept; past either the longest kept goes first.
// A bitmap larger than the budget by itself is released at once.
//
// `Gpu` releases what the pool lets go:
//    using Bitmap = ...;                       // a handle, cheap to copy; the pool owns what it keeps
//    void Release(Bitmap) noexcept;
// UI thread only: nothing is locked.
#include <cstdint>
#include <optional>
#include <vector>

namespace ormolite::shell {

struct PoolKey {
    int32_t Width = 0;
    int32_t Height = 0;
    uint32_t Kind = 0;  // the backend's number for a pixel format and its options
    int64_t Pixels() const noexcept { return int64_t(Width) * Height; }
    friend bool operator==(const PoolKey&, const PoolKey&) = default;
};

template <class Gpu>
class BitmapPool {
public:
    using Bitmap = typename Gpu::Bitmap;
    // About 100 MB of 32-bit bitmaps: what a frame of a large window takes and gives back, with room for
    // the window's few sizes (the view, the layers' visible regions).
    static constexpr int64_t PixelBudget = 25000000;
    static constexpr size_t MaxBitmaps = 64;

    explicit BitmapPool(Gpu& gpu, int64_t budget = PixelBudget) : gpu_(&gpu), budget_(budget) {}
    ~BitmapPool() { Dispose(); }
    BitmapPool(const BitmapPool&) = delete;
    BitmapPool& operator=(const BitmapPool&) = delete;

    // A kept bitmap of that kind and size (the one given back last), now the caller's; none when the pool
    // holds no such bitmap.
    std::optional<Bitmap> Take(const PoolKey& key) {
        auto found = kept_.end();
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (it->Key == key && (found == kept_.end() || it->Given > found->Given)) found = it;
        if (found == kept_.end()) return std::nullopt;
        const Bitmap bitmap = found->Image;
        pixels_ -= key.Pixels();
        kept_.erase(found);
        ++taken_;
        return bitmap;
    }

    // Takes over `bitmap`, of that kind and size, for a later Take; then lets the longest kept go while
    // over a bound.
    void Give(const PoolKey& key, Bitmap bitmap) noexcept {
        if (key.Pixels() > budget_) {
            gpu_->Release(bitmap);
            return;
        }
        kept_.push_back(Entry{key, bitmap, ++clock_});
        pixels_ += key.Pixels();
        while (pixels_ > budget_ || kept_.size() > MaxBitmaps) {
            auto oldest = kept_.begin();
            for (auto it = kept_.begin(); it != kept_.end(); ++it)
                if (it->Given < oldest->Given) oldest = it;
            pixels_ -= oldest->Key.Pixels();
            gpu_->Release(oldest->Image);
            kept_.erase(oldest);
        }
    }

    // Releases every kept bitmap; the pool stays usable.
    void Dispose() noexcept {
        for (const Entry& entry : kept_) gpu_->Release(entry.Image);
        kept_.clear();
        pixels_ = 0;
    }

    size_t Count() const noexcept { return kept_.size(); }
    int64_t Pixels() const noexcept { return pixels_; }
    // Bitmaps handed out again since the pool was made (for the tests and the trace).
    int64_t Taken() const noexcept { return taken_; }

private:
    struct Entry {
        PoolKey Key;
        Bitmap Image;
        int64_t Given;
    };

    Gpu* gpu_;
    int64_t budget_;
    std::vector<Entry> kept_;  // a few dozen at most: a scan costs less than keeping an order
    int64_t pixels_ = 0;
    int64_t clock_ = 0;
    int64_t taken_ = 0;
};

}  // namespace ormolite::shell
