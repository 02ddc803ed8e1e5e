/*
 * Provides the one shared empty segment list and empty figure list that GlyphFigure and GlyphShape
 * use as defaults.
 */
#include "core/text/GlyphSource.h"

#include "core/base/RecordKind.h"

namespace ormolite {

const GlyphSegmentList& GlyphFigure::EmptySegments() {
    // Built once, so every default figure holds the same list and compares equal by identity.
    static const GlyphSegmentList empty = std::make_shared<const std::vector<GlyphSegment>>();
    return empty;
}

const GlyphFigureList& GlyphShape::EmptyFigures() {
    static const GlyphFigureList empty = std::make_shared<const std::vector<GlyphFigure>>();
    return empty;
}

}  // namespace ormolite
