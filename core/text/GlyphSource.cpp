#include "core/text/GlyphSource.h"

#include "core/base/RecordKind.h"

namespace ormolite {

uint64_t FontMetricsEm::Hash() const {
    static constexpr uint64_t kind = RecordKindSeed("FontMetricsEm");
    return HashOf(kind, Ascent, Descent, LineGap);
}

std::string FontMetricsEm::ToString() const {
    return RecordPrinter("FontMetricsEm")
        .Field("Ascent", Ascent)
        .Field("Descent", Descent)
        .Field("LineGap", LineGap)
        .Finish();
}

uint64_t GlyphSegment::Hash() const {
    static constexpr uint64_t kind = RecordKindSeed("GlyphSegment");
    return HashOf(kind, Control1, Control2, End, IsCurve);
}

std::string GlyphSegment::ToString() const {
    return RecordPrinter("GlyphSegment")
        .Field("Control1", Control1)
        .Field("Control2", Control2)
        .Field("End", End)
        .Field("IsCurve", IsCurve)
        .Finish();
}

const GlyphSegmentList& GlyphFigure::EmptySegments() {
    static const GlyphSegmentList empty = std::make_shared<const std::vector<GlyphSegment>>();
    return empty;
}

uint64_t GlyphFigure::Hash() const {
    static constexpr uint64_t kind = RecordKindSeed("GlyphFigure");
    return HashOf(kind, Start, Segments);
}

std::string GlyphFigure::ToString() const {
    return RecordPrinter("GlyphFigure").Field("Start", Start).Field("Segments", Segments).Finish();
}

const GlyphFigureList& GlyphShape::EmptyFigures() {
    static const GlyphFigureList empty = std::make_shared<const std::vector<GlyphFigure>>();
    return empty;
}

uint64_t GlyphShape::Hash() const {
    static constexpr uint64_t kind = RecordKindSeed("GlyphShape");
    return HashOf(kind, Advance, Figures);
}

std::string GlyphShape::ToString() const {
    return RecordPrinter("GlyphShape").Field("Advance", Advance).Field("Figures", Figures).Finish();
}

}  // namespace ormolite
