/*
 * Maps each note kind to its interface text and turns a PsdNotes table into display lines. Lines
 * walks the counts map, so lines come out in ascending kind order. For each kind it fetches the
 * localized text and puts the count in place of the first "{0}". A text without the placeholder is
 * used as it stands.
 */
#include "core/psd/PsdNote.h"

#include "core/model/Localizer.h"

namespace ormolite {

namespace PsdNoteNames {

// TextKeyOf indexes this array by the kind's value, so the entries must stay in the enum's value
// order; a new kind needs its key at the matching position.
const std::array<TextKey, PsdNoteCount> Texts = {
    TextKey::PsdNoteBlendModeReplaced,  TextKey::PsdNoteAdjustmentDropped,
    TextKey::PsdNoteGradientMapSimplified, TextKey::PsdNoteEffectDropped,
    TextKey::PsdNoteEffectSimplified,   TextKey::PsdNoteTypeRasterized,
    TextKey::PsdNoteTypeSimplified,     TextKey::PsdNoteFontMissing,
    TextKey::PsdNoteSmartObjectRasterized, TextKey::PsdNoteVectorMaskDropped,
    TextKey::PsdNoteMaskParametersDropped, TextKey::PsdNoteGroupMerged,
    TextKey::PsdNoteClippingDropped,    TextKey::PsdNoteFlattenedOnly,
    TextKey::PsdNoteTextExportedAsPixels, TextKey::PsdNoteGrainDropped,
    TextKey::PsdNoteClippingBaked,      TextKey::PsdNoteAdjustmentSimplified,
    TextKey::PsdNoteAdjustmentApproximated, TextKey::PsdNoteFillLayerDropped,
    TextKey::PsdNoteArtboardBackgroundDropped, TextKey::PsdNoteLinearBlendingApproximated,
    TextKey::PsdNoteEffectsFadedByFill,
};

}  // namespace PsdNoteNames

TextKey TextKeyOf(PsdNote note) {
    // A value outside the enum falls back to the BlendModeReplaced text instead of indexing past
    // the array.
    return IsDefined(note) ? PsdNoteNames::Texts[static_cast<size_t>(note)] : TextKey::PsdNoteBlendModeReplaced;
}

int32_t PsdNotes::Count(PsdNote kind) const {
    auto found = counts_.find(kind);
    return found == counts_.end() ? 0 : found->second;
}

std::vector<std::string> PsdNotes::Lines(Language language) const {
    std::vector<std::string> lines;
    for (const auto& [kind, count] : counts_) {
        std::string text(Localizer::Text(TextKeyOf(kind), language));
        const std::string_view placeholder = "{0}";
        auto at = text.find(placeholder);
        // Only the first "{0}" is replaced; a count of 3 turns "{0} layers" into "3 layers".
        if (at != std::string::npos) text.replace(at, placeholder.size(), std::to_string(count));
        lines.push_back(std::move(text));
    }
    return lines;
}

}  // namespace ormolite
