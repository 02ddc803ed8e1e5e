#pragma once
// What could not cross between a PSD and a document exactly: counted per kind and shown to the user
// afterwards, never raised. A reader run and a writer run each own one PsdNotes, start it empty and hand
// it to their caller with their result; readers of single blocks receive `PsdNoteSink` to count with.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/EnumNames.h"
#include "core/model/TextKey.h"
#include "core/model/TextTable.h"

namespace ormolite {

ORMOLITE_ENUM(PsdNote, int32_t,
              BlendModeReplaced = 0,
              AdjustmentDropped = 1,
              GradientMapSimplified = 2,
              EffectDropped = 3,
              EffectSimplified = 4,
              TypeRasterized = 5,
              TypeSimplified = 6,
              FontMissing = 7,
              SmartObjectRasterized = 8,
              VectorMaskDropped = 9,
              MaskParametersDropped = 10,
              GroupMerged = 11,
              ClippingDropped = 12,
              FlattenedOnly = 13,
              TextExportedAsPixels = 14,
              GrainDropped = 15,
              ClippingBaked = 16,
              AdjustmentSimplified = 17,
              AdjustmentApproximated = 18,
              FillLayerDropped = 19,
              ArtboardBackgroundDropped = 20,
              LinearBlendingApproximated = 21,
              EffectsFadedByFill = 22)

inline constexpr int32_t PsdNoteCount = static_cast<int32_t>(EnumCount<PsdNote>);

namespace PsdNoteNames {
// The interface text of each kind in value order; every text but FlattenedOnly's takes the count as "{0}".
extern const std::array<TextKey, PsdNoteCount> Texts;
}  // namespace PsdNoteNames

TextKey TextKeyOf(PsdNote note);

using PsdNoteSink = std::function<void(PsdNote)>;

// Counts per kind; iteration is in ascending kind order.
class PsdNotes {
public:
    void Note(PsdNote kind) {
        if (++counts_[kind] == 1) reported_.push_back(kind);
    }
    int32_t Count(PsdNote kind) const;
    bool Empty() const noexcept { return counts_.empty(); }
    const std::map<PsdNote, int32_t>& Counts() const noexcept { return counts_; }
    // The kinds present in the order each was first counted (how the automation tools list them).
    const std::vector<PsdNote>& Reported() const noexcept { return reported_; }
    // A callback that counts into this table (the table must outlive it).
    PsdNoteSink Sink() {
        return [this](PsdNote kind) { Note(kind); };
    }

    // One line per kind present, in ascending kind order: the kind's text in `language` with the count.
    std::vector<std::string> Lines(Language language) const;

    // Equal counts; the order of first reports is not compared.
    friend bool operator==(const PsdNotes& a, const PsdNotes& b) { return a.counts_ == b.counts_; }

private:
    std::map<PsdNote, int32_t> counts_;
    std::vector<PsdNote> reported_;
};

}  // namespace ormolite
