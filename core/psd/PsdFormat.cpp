/*
 * Builds the three PSD errors the reader throws: a truncation error, an invalid error prefixed
 * with its detail, and a too-large error whose message states the canvas limits.
 */
#include "core/psd/PsdFormat.h"

namespace ormolite::PsdFormat {

ProjectException Truncated() { return ProjectException::Invalid("the PSD ends before its data does"); }

ProjectException Invalid(const std::string& detail) { return ProjectException::Invalid("PSD: " + detail); }

ProjectException TooLarge() {
    return ProjectException::TooLarge("the PSD is larger than " + std::to_string(PsdLimits::CanvasSide) +
                                      " pixels a side or " + std::to_string(PsdLimits::CanvasArea) +
                                      " pixels in all");
}

}  // namespace ormolite::PsdFormat
