/*
 * Converts between the unrounded pixel size a draft keeps and what its fields show, in pixels or
 * percent, absolute or relative, and draws the size editor rows whose fields write back through
 * Set.
 */
#include "shell/chrome/SizeDraft.h"

#include <cmath>
#include <string>

#include "core/base/Numeric.h"
#include "core/edit/DocumentCommands.h"
#include "core/model/Localizer.h"
#include "shell/chrome/SheetLayout.h"

namespace ormolite::shell {

SizeDraft::SizeDraft(int32_t width, int32_t height)
    : StartWidth(width), StartHeight(height), Width(width), Height(height) {}

int32_t SizeDraft::RoundSize(double side) { return ToInt32(RoundHalfEven(side)); }

bool SizeDraft::Valid() const { return DocumentCommands::IsValidSize(RoundSize(Width), RoundSize(Height)); }

double SizeDraft::Shown(bool width) const {
    const double s = width ? Width : Height;
    const double o = width ? StartWidth : StartHeight;
    // Example: start 200, size 300: percent shows 150, relative percent 50; pixels shows 300,
    // relative pixels 100.
    if (Unit == Percent) return Relative ? s / o * 100 - 100 : s / o * 100;
    return Relative ? s - o : s;
}

void SizeDraft::Set(double typed, bool width) {
    const double o = width ? StartWidth : StartHeight;
    double s;
    if (Unit == Percent)
        s = Relative ? (typed + 100) * o / 100 : typed * o / 100;
    else
        s = Relative ? typed + o : typed;
    // A result that is infinite or NaN, such as from a typed infinity, leaves the size as it was.
    if (!std::isfinite(s)) return;
    if (width) {
        Width = s;
        // The other side follows the starting ratio: a 400 by 200 start with width set to 100
        // gives height 50.
        if (LockAspect) Height = StartHeight * s / StartWidth;
    } else {
        Height = s;
        if (LockAspect) Width = s * StartWidth / StartHeight;
    }
}

void SizeDraft::Rows(SheetLayout& layout, bool withRelative) {
    const Ui::Option units[] = {
        {std::string(Localizer::Text(TextKey::UnitPixelsName)), Unit == Pixels, [this] { Unit = Pixels; }},
        {std::string(Localizer::Text(TextKey::UnitPercentName)), Unit == Percent, [this] { Unit = Percent; }},
    };
    layout.Choice(std::nullopt, units);
    const int32_t digits = Unit == Pixels ? 0 : 2;
    const std::string unit = Unit == Pixels ? std::string(Localizer::Text(TextKey::UnitPx)) : std::string("%");
    layout.Number(Localizer::Text(TextKey::SheetWidth), Shown(true), digits, [this](double x) { Set(x, true); }, unit, 90);
    layout.Number(Localizer::Text(TextKey::SheetHeight), Shown(false), digits, [this](double x) { Set(x, false); }, unit,
                  90);
    if (withRelative) layout.Check(Localizer::Text(TextKey::LabelRelative), Relative, [this] { Relative = !Relative; });
    layout.Check(Localizer::Text(TextKey::LabelLockAspect), LockAspect, [this] {
        LockAspect = !LockAspect;
        // Turning the lock on reapplies the shown width, so the height returns to the starting
        // proportions at once.
        if (LockAspect) Set(Shown(true), true);
    });
    // The note shows the rounded sides that accepting would use, or the size limits in warning
    // colour.
    if (Valid())
        layout.Note(Localizer::Format(TextKey::NoteNewSize, RoundSize(Width), RoundSize(Height)), false);
    else
        layout.Note(Localizer::Text(TextKey::NoteSizeLimits), true);
}

}  // namespace ormolite::shell
