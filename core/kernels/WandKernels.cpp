#include "core/kernels/WandKernels.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace ormolite::PixelKernels {
namespace {

// Per-channel acceptance tables: a pixel matches when all four of its bytes are accepted, so the
// per-pixel test is four loads and three ands instead of four subtractions and eight comparisons.
struct ColourMatch {
    uint8_t accept[4][256];

    ColourMatch(const uint32_t reference[4], int32_t tolerance) noexcept {
        const int64_t t = tolerance;  // 64-bit so that -t cannot overflow
        for (int c = 0; c < 4; ++c)
            for (int v = 0; v < 256; ++v) {
                int64_t d = int64_t(v) - int64_t(reference[c]);
                accept[c][v] = (-t <= d && d <= t) ? 1 : 0;
            }
    }
    bool operator()(const uint8_t* p) const noexcept {
        return (accept[0][p[0]] & accept[1][p[1]] & accept[2][p[2]] & accept[3][p[3]]) != 0;
    }
};

struct Seed {
    uint64_t x, y;
};

// The flood fill's last-in-first-out stack; its memory is freed by the destructor on every path.
class SeedStack {
public:
    ~SeedStack() { std::free(items_); }
    bool Reserve(size_t room) noexcept {
        items_ = static_cast<Seed*>(std::malloc(room * sizeof(Seed)));
        capacity_ = items_ ? room : 0;
        return items_ != nullptr;
    }
    bool Push(uint64_t x, uint64_t y) noexcept {
        if (size_ == capacity_) {
            if (capacity_ > SIZE_MAX / 2 / sizeof(Seed)) return false;
            auto* grown = static_cast<Seed*>(std::realloc(items_, capacity_ * 2 * sizeof(Seed)));
            if (!grown) return false;
            items_ = grown;
            capacity_ *= 2;
        }
        items_[size_++] = {x, y};
        return true;
    }
    bool Empty() const noexcept { return size_ == 0; }
    Seed Pop() noexcept { return items_[--size_]; }

private:
    Seed* items_ = nullptr;
    size_t size_ = 0, capacity_ = 0;
};

int32_t CountResult(uint64_t count) noexcept { return count > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(count); }

}  // namespace

int32_t WandSelect(const uint8_t* pixels, uint64_t width, uint64_t height, uint64_t stride, uint64_t x, uint64_t y,
                   uint64_t radius, int32_t tolerance, int32_t contiguous, uint8_t* mask) noexcept {
    if (width == 0 || height == 0) return 0;
    std::memset(mask, 0, size_t(width * height));
    if (x >= width || y >= height) return 0;

    // Reference colour: the rounded average of the sample square. The sums are 64-bit: a 32-bit sum
    // wraps once the square holds more than 16,843,009 pixels and would pick a meaningless colour.
    const uint64_t x0 = radius >= x ? 0 : x - radius, y0 = radius >= y ? 0 : y - radius;
    const uint64_t x1 = radius >= width - 1 - x ? width - 1 : x + radius;
    const uint64_t y1 = radius >= height - 1 - y ? height - 1 : y + radius;
    uint64_t sum[4] = {0, 0, 0, 0};
    for (uint64_t row = y0; row <= y1; ++row) {
        const uint8_t* p = pixels + row * stride + x0 * 4;
        for (uint64_t col = x0; col <= x1; ++col, p += 4) {
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
            sum[3] += p[3];
        }
    }
    const uint64_t n = (x1 - x0 + 1) * (y1 - y0 + 1);
    uint32_t reference[4];
    for (int c = 0; c < 4; ++c) reference[c] = uint32_t((sum[c] + n / 2) / n);
    const ColourMatch match(reference, tolerance);

    uint64_t count = 0;
    if (!contiguous) {
        for (uint64_t row = 0; row < height; ++row) {
            const uint8_t* p = pixels + row * stride;
            uint8_t* m = mask + row * width;
            for (uint64_t col = 0; col < width; ++col, p += 4) {
                if (match(p)) {
                    m[col] = 255;
                    ++count;
                }
            }
        }
        return CountResult(count);
    }

    SeedStack stack;
    if (!stack.Reserve(4096) || !stack.Push(x, y)) return StatusNoMemory;
    while (!stack.Empty()) {
        const Seed s = stack.Pop();
        const uint8_t* row = pixels + s.y * stride;
        uint8_t* m = mask + s.y * width;
        if (m[s.x] || !match(row + s.x * 4)) continue;
        uint64_t l = s.x, r = s.x;
        while (l > 0 && !m[l - 1] && match(row + (l - 1) * 4)) --l;
        while (r + 1 < width && !m[r + 1] && match(row + (r + 1) * 4)) ++r;
        std::memset(m + l, 255, size_t(r - l + 1));
        count += r - l + 1;
        // Above first, then below: one seed per run of unmarked matching pixels.
        for (int side = 0; side < 2; ++side) {
            uint64_t ny;
            if (side == 0) {
                if (s.y == 0) continue;
                ny = s.y - 1;
            } else {
                if (s.y + 1 >= height) continue;
                ny = s.y + 1;
            }
            const uint8_t* nrow = pixels + ny * stride;
            const uint8_t* nm = mask + ny * width;
            bool previous = false;
            for (uint64_t col = l; col <= r; ++col) {
                const bool candidate = !nm[col] && match(nrow + col * 4);
                if (candidate && !previous && !stack.Push(col, ny)) return StatusNoMemory;
                previous = candidate;
            }
        }
    }
    return CountResult(count);
}

namespace {

// Growable arrays handed out by the tracer; freed by the destructor unless released to the caller.
template <class T>
class OutArray {
public:
    ~OutArray() { std::free(items_); }
    bool Reserve(size_t room) noexcept {
        items_ = static_cast<T*>(std::malloc(room * sizeof(T)));
        capacity_ = items_ ? room : 0;
        return items_ != nullptr;
    }
    bool Append(const T& value) noexcept {
        if (size_ == capacity_) {
            if (capacity_ > SIZE_MAX / 2 / sizeof(T)) return false;
            auto* grown = static_cast<T*>(std::realloc(items_, capacity_ * 2 * sizeof(T)));
            if (!grown) return false;
            items_ = grown;
            capacity_ *= 2;
        }
        items_[size_++] = value;
        return true;
    }
    void RemoveAt(size_t index) noexcept {
        std::memmove(items_ + index, items_ + index + 1, (size_ - index - 1) * sizeof(T));
        --size_;
    }
    size_t Size() const noexcept { return size_; }
    T* Release() noexcept {
        T* items = items_;
        items_ = nullptr;
        return items;
    }

private:
    T* items_ = nullptr;
    size_t size_ = 0, capacity_ = 0;
};

// Direction bits at a corner of the grid: the boundary edge leaving that corner runs towards
// +x (1), +y (2), -x (4) or -y (8).
constexpr uint8_t East = 1, South = 2, West = 4, North = 8;

constexpr uint8_t Clockwise(uint8_t d) noexcept { return d == North ? East : uint8_t(d << 1); }
constexpr uint8_t CounterClockwise(uint8_t d) noexcept { return d == East ? North : uint8_t(d >> 1); }
constexpr uint8_t LowestBit(uint8_t b) noexcept { return uint8_t(b & -b); }

// Turning clockwise first keeps a loop around the pixels it started on where two inside pixels touch
// only at a corner.
uint8_t ChooseDirection(uint8_t bits, uint8_t previous) noexcept {
    if (previous == 0) return LowestBit(bits);
    if (bits & Clockwise(previous)) return Clockwise(previous);
    if (bits & previous) return previous;
    if (bits & CounterClockwise(previous)) return CounterClockwise(previous);
    return LowestBit(bits);
}

}  // namespace

int32_t TraceOutline(const uint8_t* mask, size_t width, size_t height, OutlinePoint** points, size_t* pointCount,
                     int32_t** loops, size_t* loopCount) noexcept {
    *points = nullptr;
    *pointCount = 0;
    *loops = nullptr;
    *loopCount = 0;
    if (width == 0 || height == 0) return 0;
    // Corner coordinates must fit int32.
    if (width >= 0x7FFFFFFFu || height >= 0x7FFFFFFFu) return StatusNoMemory;

    const size_t gridWidth = width + 1;
    const size_t cornerCount = gridWidth * (height + 1);
    struct Grid {
        uint8_t* bits;
        ~Grid() { std::free(bits); }
    } grid{static_cast<uint8_t*>(std::calloc(cornerCount, 1))};
    if (!grid.bits) return StatusNoMemory;

    // Every edge between an inside pixel and the outside, recorded at its starting corner so that the
    // boundary runs clockwise around the inside.
    uint64_t edges = 0;
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = mask + y * width;
        const uint8_t* above = y > 0 ? row - width : nullptr;
        const uint8_t* below = y + 1 < height ? row + width : nullptr;
        uint8_t* top = grid.bits + y * gridWidth;
        uint8_t* bottom = top + gridWidth;
        for (size_t x = 0; x < width; ++x) {
            if (!row[x]) continue;
            if (!above || !above[x]) {
                top[x] |= East;
                ++edges;
            }
            if (x + 1 == width || !row[x + 1]) {
                top[x + 1] |= South;
                ++edges;
            }
            if (!below || !below[x]) {
                bottom[x + 1] |= West;
                ++edges;
            }
            if (x == 0 || !row[x - 1]) {
                bottom[x] |= North;
                ++edges;
            }
        }
        if (edges > MaxOutlineEdges) return StatusLimitExceeded;
    }

    OutArray<OutlinePoint> corners;
    OutArray<int32_t> lengths;
    if (!corners.Reserve(1024) || !lengths.Reserve(256)) return StatusNoMemory;

    for (size_t index = 0; index < cornerCount; ++index) {
        while (grid.bits[index]) {
            const size_t start = index;
            size_t at = index;
            int32_t x = int32_t(index % gridWidth), y = int32_t(index / gridWidth);
            uint8_t previous = 0, first = 0;
            const size_t loopStart = corners.Size();
            for (;;) {
                const uint8_t bits = grid.bits[at];
                if (!bits) break;
                const uint8_t d = ChooseDirection(bits, previous);
                grid.bits[at] = uint8_t(bits & ~d);
                if (d != previous && !corners.Append({x, y})) return StatusNoMemory;
                if (previous == 0) first = d;
                previous = d;
                switch (d) {
                    case East: ++x, ++at; break;
                    case South: ++y, at += gridWidth; break;
                    case West: --x, --at; break;
                    default: --y, at -= gridWidth; break;
                }
                if (at == start) break;
            }
            // Started in the middle of a straight edge: the start corner is no turn.
            if (previous == first && corners.Size() > loopStart) corners.RemoveAt(loopStart);
            if (!lengths.Append(int32_t(corners.Size() - loopStart))) return StatusNoMemory;
        }
    }

    *pointCount = corners.Size();
    *loopCount = lengths.Size();
    *points = corners.Release();
    *loops = lengths.Release();
    return 0;
}

}  // namespace ormolite::PixelKernels
