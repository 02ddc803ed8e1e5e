#pragma once
// The faults of a PSD or PSB file and the limits every reader of one shares.
//
// A structural fault of an input file is a ProjectException, raised at the first read that finds it;
// nothing is partly returned. The three makers below return the error for the caller to throw, so a
// `throw PsdFormat::Truncated()` reads as what it is at the place that detects it.
//
// Every size, offset and count taken from a file is computed in 64 bits and checked against these
// limits (or against the bytes that remain) before anything is allocated for it.
#include <cstdint>
#include <string>

#include "core/base/Limits.h"
#include "core/project/ProjectException.h"

namespace ormolite {

namespace PsdLimits {
inline constexpr int64_t CanvasSide = Limits::MaxSide;
inline constexpr int64_t CanvasArea = Limits::MaxPixels;
// Bytes of one decoded channel plane (row bytes times rows).
inline constexpr int64_t PlaneBytes = 2147483647;
inline constexpr int64_t FileChannels = 56;
inline constexpr int64_t LayerChannels = 56;
inline constexpr int64_t LayerRecords = 20000;
// Descriptors and engine data nest at most this deep; a deeper file is a fault, never a deep recursion.
inline constexpr int DescriptorDepth = 64;
inline constexpr int EngineDataDepth = 64;
}  // namespace PsdLimits

namespace PsdFormat {
// "the PSD ends before its data does"
ProjectException Truncated();
// "PSD: " + detail
ProjectException Invalid(const std::string& detail);
// "the PSD is larger than <CanvasSide> pixels a side or <CanvasArea> pixels in all"
ProjectException TooLarge();
}  // namespace PsdFormat

}  // namespace ormolite
