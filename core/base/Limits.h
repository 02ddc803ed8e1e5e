#pragma once
// The size limits the whole program keeps, in one place. A file, the clipboard or automation may ask
// for anything; every check against these is made in 64 bits before memory is taken, so an image that
// passes them can always be allocated and indexed with 32-bit rows and columns.
#include <cstddef>
#include <cstdint>

namespace ormolite::Limits {

// The longest side of a canvas and of any image the program makes, stores or reads, in pixels.
inline constexpr int32_t MaxSide = 30'000;
// The most pixels of one image: width x height, computed in 64 bits.
inline constexpr int64_t MaxPixels = 100'000'000;
// The most layers one document holds (folders count).
inline constexpr int32_t MaxLayers = 10'000;
// The longest layer or document name, in UTF-8 bytes.
inline constexpr size_t MaxNameBytes = 16'384;
// The longest live text, and the most style runs it has, in UTF-16 code units and runs.
inline constexpr int32_t MaxTextUnits = 10'000;
// A layer's box: the largest width or height, and the farthest its origin (or a corner being dragged)
// may lie from the document's origin on either axis, in document pixels.
inline constexpr double MaxBoxSide = 300'000;
inline constexpr double MaxCoordinate = 1'000'000;
// The most liquify field nodes one automation call may visit, counted over all its dabs before the first
// is laid: about 64 dabs that each cover a field of the largest grid (a million nodes).
inline constexpr int64_t MaxLiquifyNodes = int64_t{1} << 26;
// The most pixels one automation call's content-aware fill may rebuild, counted before the fill starts
// (a 2000 x 2000 area: some 35 processor-seconds, a few seconds on eight threads).
inline constexpr int64_t MaxContentAwarePixels = 4'000'000;
// The most brush work one automation call may ask for, weighed over all its dabs before the first is
// laid, in the pixels every dab covers within the layer (about 64 dabs of the largest brush over a
// 4000 x 4000 layer, a few seconds of work; a heal of a 1600 x 1600 area).
inline constexpr int64_t MaxStrokeWork = int64_t{1} << 30;
// The most bytes of pictures the process-wide layer-effect cache keeps beside what open frames and each
// viewer's last frame drew (and the entry just made), the bytes a document's history keeps: without it,
// 32 entries of a large layer's effects held gigabytes, and every new scale of that layer made another.
inline constexpr int64_t MaxEffectCacheBytes = 268'435'456;

}  // namespace ormolite::Limits
