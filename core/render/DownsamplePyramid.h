#pragma once
// Halved copies of images, made by 2 x 2 box averaging and cached per source buffer, so that an image
// drawn below half its size is sampled from a copy near its drawn size and is halved once, not on
// every frame.
//
// Ownership: the cache holds exactly one reference to every level of every entry and none to the
// sources; it keys entries on the source's serial number, which no later buffer ever takes over, so a
// released source can never be confused with a new one. An entry whose source was finally released can
// never be asked for again, so it goes when the next levels are built or at ReleaseUnheld (a document
// closing), not when the budget would push it out. Each entry owns its own references: when an
// entry is replaced by a longer chain that begins with the same buffers, the new chain took references
// of its own first, so releasing the old entry never frees a level the new one still uses.
//
// Concurrency: one lock guards the cache, the use clock and the stamps; halving runs outside it. Any
// number of threads may call Reduced on one pyramid at once: levels a caller builds are either stored
// or released, never lost. A level handed out by Reduced stays valid until the next Reduced or Dispose
// on the pyramid from any thread; a caller that shares the pyramid with other threads takes it through
// ReducedRetained, which hands out its own reference taken under the lock.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/base/PixelBuffer.h"

namespace ormolite {

class DownsamplePyramid {
public:
    // The cache holds at most this many pixels (not bytes) after every Reduced call that builds or uses
    // levels, except that the entry just used is never removed to meet it.
    static constexpr int64_t PixelBudget = 100000000;
    // Drawing never asks for more than this level.
    static constexpr int32_t MaxLevel = 6;

    // The budget is PixelBudget everywhere in the program; tests pass a small one.
    explicit DownsamplePyramid(int64_t pixelBudget = PixelBudget) : budget_(pixelBudget) {}
    ~DownsamplePyramid();
    DownsamplePyramid(const DownsamplePyramid&) = delete;
    DownsamplePyramid& operator=(const DownsamplePyramid&) = delete;

    // The level to sample from when an image is drawn at `scale` target pixels per source pixel:
    // 0 when not finite, <= 0 or >= 0.5, else min(6, floor(log2(1 / scale))).
    static int32_t LevelFor(double scale);

    // A new buffer of (max(1, (w + 1) / 2), max(1, (h + 1) / 2)): each byte is the
    // rounded mean (sum + n / 2) / n of the n source pixels (4, 2 or 1) that exist under it.
    static PixelBufferRef Halve(const PixelBufferPtr& buffer);
    // The part `part` of `source` (inside it, not empty) halved `levels` times, or as often as possible
    // before 1 x 1 (`levels` is set to the count made, at least 1 when levels > 0): the bytes of copying
    // the part and calling Halve that many times, made in bands of rows straight from the source, so
    // that neither the full-size copy nor any whole intermediate level is ever held.
    static PixelBufferRef HalvedPart(PixelBuffer& source, const PixelRect& part, int32_t& levels);

    // `source` halved `level` times, or as often as possible before 1 x 1, and the number of halvings
    // the returned buffer carries. level <= 0 or a 1 x 1 source gives (source, 0) and stores nothing.
    // The returned level belongs to the pyramid (see the header comment).
    std::pair<PixelBufferPtr, int32_t> Reduced(const PixelBufferPtr& source, int32_t level);
    // The same, with one reference for the caller (also on the source itself for level 0).
    std::pair<PixelBufferRef, int32_t> ReducedRetained(const PixelBufferPtr& source, int32_t level);

    // Releases every level of every entry once and empties the cache; the pyramid stays usable.
    void Dispose();
    // Releases the levels of the sources that were finally released (a closed document's images).
    void ReleaseUnheld();

    // For tests and diagnostics: entries held, and the pixels they hold.
    size_t EntryCount() const;
    int64_t PixelCount() const;
    int64_t Clock() const;

private:
    struct Entry {
        std::vector<PixelBufferRef> Levels;  // element k - 1 is level k
        int64_t LastUse = 0;
        std::weak_ptr<PixelBuffer> Source;  // without a reference: only to see it released
        int64_t Pixels() const;
        bool Unheld() const;
    };

    // The level and, when `retain`, a reference of the caller's own on it.
    std::pair<PixelBufferPtr, int32_t> ReducedLocked(const PixelBufferPtr& source, int32_t level,
                                                     PixelBufferRef* retain);
    // With the lock held: removes least recently used entries other than `keep` while over the budget.
    // The removed levels are handed to `dropped` so they are released after the lock is let go.
    void Evict(uint64_t keep, std::vector<PixelBufferRef>& dropped);
    // With the lock held: removes the entries of released sources, handing their levels to `dropped`.
    void TakeUnheld(std::vector<PixelBufferRef>& dropped);

    mutable std::mutex lock_;
    std::map<uint64_t, Entry> cache_;  // by the source's serial number; ordered, so eviction ties are stable
    int64_t clock_ = 0;
    const int64_t budget_;
};

}  // namespace ormolite
