/*
 * Validates layer text, its warp and its character runs, and converts between run lists and
 * per-character styles. Editing goes through three steps: PerCharacter expands the runs into one
 * shared style object per UTF-16 unit, ChangeCache applies the change to the affected entries, and
 * FromCharacters compares each style with the run-free base and merges equal neighbours back into
 * runs. Restyle, RestyleAll and Retype all take that path, so the runs they produce are ascending,
 * non-overlapping and each changes at least one field. AreValid requires the same order on input.
 */
#include "core/model/LayerText.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/base/Limits.h"
#include "core/base/RecordKind.h"
#include "core/base/Utf16.h"

namespace ormolite {

namespace {

bool InRange(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

// Not empty, not only white space, at most 256 UTF-16 units.
bool IsUsableFontName(const std::string& font) {
    // Length is measured in UTF-16 units to match the text limits; a single non-white code point
    // makes the name usable, so an empty name fails.
    if (Utf16Length(font) > 256) return false;
    for (char32_t c : DecodeUtf8(font))
        if (!IsWhiteSpace(c)) return true;
    return false;
}

// Same rounding as Effects::Channel: 1.0 gives 255 and 0.2 gives 51.
uint8_t Channel(double fraction) { return ClampToByte(RoundToInt32(fraction * 255)); }

bool SameOptionalDouble(const std::optional<double>& a, const std::optional<double>& b) { return ValueEquals(a, b); }

}  // namespace

// ---- TextWarp

bool TextWarp::IsValid() const {
    // Each warp amount must be finite and lie within -100..100.
    return IsDefined(Style) && InRange(Bend, -100, 100) && InRange(Horizontal, -100, 100) &&
           InRange(Vertical, -100, 100);
}

bool TextWarp::IsIdentity() const {
    // Style None makes the amounts irrelevant; any other style is the identity only when all three
    // amounts are exactly zero.
    return Style == TextWarpStyle::None || (Bend == 0 && Horizontal == 0 && Vertical == 0);
}

std::string TextWarp::ToString() const {
    return PrintMembers(*this)
        .Field("IsValid", IsValid())
        .Field("IsIdentity", IsIdentity())
        .Finish();
}

// ---- TextRun

int32_t TextRun::End() const {
    // The sum is formed in 64 bits and then clamped, so it cannot overflow; Start 2147483000 with
    // Length 1000 gives INT32_MAX.
    int64_t end = int64_t(Start) + Length;
    return static_cast<int32_t>(std::clamp<int64_t>(end, INT32_MIN, INT32_MAX));
}

bool TextRun::IsValid() const {
    // The smallest valid run is Start 0 with Length 1; a run of length zero is rejected.
    if (Start < 0 || Length <= 0 || Start > Limits::MaxTextUnits || Length > Limits::MaxTextUnits) return false;
    if (Font && !IsUsableFontName(*Font)) return false;
    if (Size && !InRange(*Size, 1, 5000)) return false;
    if (Weight && (*Weight < 1 || *Weight > 1000)) return false;
    // The colour override is all or nothing, so setting only Red fails. This matches Difference,
    // which always sets all three channels together.
    bool anyColour = Red || Green || Blue;
    if (anyColour) {
        if (!(Red && Green && Blue)) return false;
        if (!InRange(*Red, 0, 1) || !InRange(*Green, 0, 1) || !InRange(*Blue, 0, 1)) return false;
    }
    return true;
}

// Copies the base and replaces only the fields this run overrides; Runs is cleared so the result
// is a flat per-character style.
LayerText TextRun::Over(const LayerText& style) const {
    LayerText s = style;
    if (Font) s.Font = *Font;
    if (Size) s.Size = *Size;
    if (Weight) s.Weight = *Weight;
    if (Italic) s.Italic = *Italic;
    if (Red) s.Red = *Red;
    if (Green) s.Green = *Green;
    if (Blue) s.Blue = *Blue;
    s.Runs = nullptr;
    return s;
}

// Start and Length keep their defaults, and only the fields where character differs from base are
// set; FromCharacters assigns the position.
TextRun TextRun::Difference(const LayerText& base, const LayerText& character) {
    TextRun d;
    if (character.Font != base.Font) d.Font = character.Font;
    // Plain comparisons on purpose: a NaN size differs from everything.
    if (!(character.Size == base.Size)) d.Size = character.Size;
    if (character.Weight != base.Weight) d.Weight = character.Weight;
    if (character.Italic != base.Italic) d.Italic = character.Italic;
    // A difference in any one channel copies all three, which keeps the colour override whole as
    // IsValid requires.
    if (!(character.Red == base.Red) || !(character.Green == base.Green) || !(character.Blue == base.Blue)) {
        d.Red = character.Red;
        d.Green = character.Green;
        d.Blue = character.Blue;
    }
    return d;
}

// Compares only the overrides and ignores Start and Length, so FromCharacters can extend an open
// run with the next unit's difference.
bool TextRun::SameOverrides(const TextRun& other) const {
    return Font == other.Font && SameOptionalDouble(Size, other.Size) && Weight == other.Weight &&
           Italic == other.Italic && SameOptionalDouble(Red, other.Red) && SameOptionalDouble(Green, other.Green) &&
           SameOptionalDouble(Blue, other.Blue);
}

std::string TextRun::ToString() const {
    return PrintMembers(*this)
        .Field("End", End())
        .Field("ChangesAnything", ChangesAnything())
        .Field("IsValid", IsValid())
        .Finish();
}

// ---- LayerText

Rgba LayerText::Colour() const { return {Channel(Red), Channel(Green), Channel(Blue), 255}; }

LayerText LayerText::WithColour(const Rgba& colour) const {
    LayerText c = *this;
    // Dividing by 255 maps byte 128 to about 0.502, and Colour() rounds that back to 128.
    c.Red = colour.R / 255.0;
    c.Green = colour.G / 255.0;
    c.Blue = colour.B / 255.0;
    return c;
}

bool LayerText::IsValid() const {
    // The runs are checked against the UTF-16 length of Text through TextRuns::AreValid, so
    // shortening Text without Retype can leave runs past the end and make the layer invalid.
    return Utf16Length(Text) <= Limits::MaxTextUnits && IsUsableFontName(Font) && InRange(Size, 1, 5000) &&
           Weight >= 1 && Weight <= 1000 && InRange(Red, 0, 1) && InRange(Green, 0, 1) && InRange(Blue, 0, 1) &&
           IsDefined(Align) && InRange(Tracking, -1000, 10000) && InRange(Leading, 0.1, 20) &&
           (!Warp || Warp->IsValid()) && TextRuns::AreValid(*this) && std::isfinite(AnchorX) &&
           std::isfinite(AnchorY);
}

std::string LayerText::ToString() const {
    return PrintMembers(*this)
        .Field("Colour", Colour())
        .Field("Face", Face())
        .Field("IsValid", IsValid())
        .Finish();
}

// ---- TextRuns

namespace {

// Styles in the per-character vectors never carry runs of their own.
LayerText WithoutRuns(const LayerText& text) { return text.WithRuns(nullptr); }

// Applies a style change once per distinct style: styles are shared objects, so most look-ups hit by
// address; distinct objects holding equal styles share one result too.
class ChangeCache {
public:
    // Only a reference to the change is held, so the cache must not outlive the StyleChange it was
    // given; each cache here lives within a single Restyle or RestyleAll call.
    explicit ChangeCache(const StyleChange& change) : change_(change) {}

    TextStyle Apply(const TextStyle& style) {
        // Fast path: a style object that has been seen before returns its earlier result.
        if (auto it = byAddress_.find(style.get()); it != byAddress_.end()) return it->second;
        TextStyle result;
        // Slow path: among the entries with the same hash, an equal style is searched for, and the
        // == check settles hash collisions.
        auto [first, last] = byValue_.equal_range(style->Hash());
        for (auto it = first; it != last && !result; ++it)
            if (*it->second.first == *style) result = it->second.second;
        if (!result) {
            // The change runs only for a style that is not equal to any style seen before.
            result = std::make_shared<const LayerText>(change_(*style));
            byValue_.emplace(style->Hash(), std::make_pair(style, result));
        }
        byAddress_.emplace(style.get(), result);
        keep_.push_back(style);  // the address stays a valid key while the cache lives
        return result;
    }

private:
    const StyleChange& change_;
    std::unordered_map<const LayerText*, TextStyle> byAddress_;
    // Keyed by style hash; each entry pairs an original style with its changed result.
    std::unordered_multimap<uint64_t, std::pair<TextStyle, TextStyle>> byValue_;
    std::vector<TextStyle> keep_;
};

}  // namespace

// Returns one entry per UTF-16 unit. All unstyled units share one object, and all units of one run
// share another, which keeps the per-object comparison in FromCharacters cheap. Where runs
// overlap, later runs overwrite earlier ones.
std::vector<TextStyle> TextRuns::PerCharacter(const LayerText& text) {
    const int32_t length = Utf16Length(text.Text);
    std::vector<TextStyle> styles(static_cast<size_t>(length), std::make_shared<const LayerText>(WithoutRuns(text)));
    if (text.Runs) {
        for (const TextRun& run : *text.Runs) {
            // Each run is clamped to the text: a run from 3 to 10 on a 5-unit text covers units 3
            // and 4, and a run that lies wholly outside is skipped.
            const int32_t from = std::max(run.Start, 0), to = std::min(run.End(), length);
            if (from >= to) continue;
            auto style = std::make_shared<const LayerText>(run.Over(text));
            std::fill(styles.begin() + from, styles.begin() + to, style);
        }
    }
    return styles;
}

// The first run containing index supplies the overrides; an index that is in no run, including one
// past the text, gets the plain style.
LayerText TextRuns::StyleAt(const LayerText& text, int32_t index) {
    if (text.Runs)
        for (const TextRun& run : *text.Runs)
            if (run.Start <= index && index < run.End()) return run.Over(text);
    return WithoutRuns(text);
}

// Returns base without runs when nothing differs. It returns base with the run folded into its own
// fields when a single run covers every unit, and base with the merged run list otherwise.
// Example: styles A A B B over plain A give one run with Start 2 and Length 2.
LayerText TextRuns::FromCharacters(const LayerText& base, std::span<const TextStyle> styles) {
    const LayerText plain = WithoutRuns(base);
    std::vector<TextRun> runs;
    std::optional<TextRun> open;
    const LayerText* lastStyle = nullptr;
    TextRun lastDifference;
    for (size_t i = 0; i < styles.size(); ++i) {
        // Neighbouring characters usually share one style object: compare with the base once per object.
        if (styles[i].get() != lastStyle) {
            lastStyle = styles[i].get();
            // Comparing against plain means each run records only what differs from the layer's
            // own character fields.
            lastDifference = TextRun::Difference(plain, *styles[i]);
        }
        const TextRun& d = lastDifference;
        if (d.ChangesAnything()) {
            // A neighbour with the same overrides extends the open run; different overrides close
            // it and open a new run at i.
            if (open && open->SameOverrides(d)) {
                open->Length += 1;
            } else {
                if (open) runs.push_back(*open);
                open = d.WithStart(static_cast<int32_t>(i)).WithLength(1);
            }
        } else if (open) {
            // A unit with no overrides ends the open run.
            runs.push_back(*open);
            open.reset();
        }
    }
    if (open) runs.push_back(*open);

    // A run that covers every unit becomes the layer's own fields instead of being stored; an
    // empty text produces no runs and reaches the next line.
    if (runs.size() == 1 && runs[0].Start == 0 && size_t(runs[0].Length) == styles.size()) return runs[0].Over(plain);
    if (runs.empty()) return plain;
    return plain.WithRuns(std::make_shared<const std::vector<TextRun>>(std::move(runs)));
}

LayerText TextRuns::RestyleAll(const LayerText& text, const StyleChange& change) {
    // Character fields are changed at layer level, and WithText keeps the original text whatever
    // the change returns.
    LayerText result = change(WithoutRuns(text)).WithText(text.Text);
    // Without runs, the layer-level change is the whole result.
    if (!text.Runs) return result;
    ChangeCache cache(change);
    // Each unit's style is changed and then compared with the changed layer. Example: a run
    // overriding Size 20 under a change that sets Size 20 everywhere no longer differs, so the run
    // disappears.
    std::vector<TextStyle> mapped = PerCharacter(text);
    for (TextStyle& style : mapped) style = cache.Apply(style);
    return FromCharacters(result, mapped);
}

LayerText TextRuns::Restyle(const LayerText& text, int32_t start, int32_t end, const StyleChange& change) {
    const int32_t length = Utf16Length(text.Text);
    // Clamps the range into the text. Start -3 and end 99 on 5 units become 0..5, and an end below
    // start collapses to an empty range.
    const int32_t s = std::clamp(start, 0, length);
    const int32_t e = std::clamp(end, s, length);
    // An empty range, including any range on an empty text, restyles the whole layer.
    if (s == e) return RestyleAll(text, change);

    std::vector<TextStyle> styles = PerCharacter(text);
    // Paragraph settings always apply to the whole layer; the layer's character fields stay as they were.
    const LayerText changed = change(WithoutRuns(text));
    LayerText base = text;
    base.Align = changed.Align;
    base.Tracking = changed.Tracking;
    base.Leading = changed.Leading;
    base.Warp = changed.Warp;

    ChangeCache cache(change);
    // Units outside s..e keep their existing style objects.
    for (int32_t i = s; i < e; ++i) styles[size_t(i)] = cache.Apply(styles[size_t(i)]);
    return FromCharacters(base, styles);
}

LayerText TextRuns::Retype(const LayerText& text, const std::string& newText) {
    // Without runs, there is no styling to carry over.
    if (!text.Runs) return text.WithText(newText);

    const std::u16string before = Utf8ToUtf16(text.Text);
    const std::u16string after = Utf8ToUtf16(newText);
    // p counts the common prefix in UTF-16 units and q the common suffix, limited so that they
    // never overlap. Example: "cat" to "cart" gives p 2 and q 1.
    const size_t shorter = std::min(before.size(), after.size());
    size_t p = 0;
    while (p < shorter && before[p] == after[p]) ++p;
    size_t q = 0;
    while (q < shorter - p && before[before.size() - 1 - q] == after[after.size() - 1 - q]) ++q;

    std::vector<TextStyle> old = PerCharacter(text);
    // Utf8ToUtf16 and PerCharacter count the same units.
    TextStyle inserted = p > 0              ? old[p - 1]
                         : !old.empty()     ? old[0]
                                            : std::make_shared<const LayerText>(WithoutRuns(text));
    // New units take the style of the unit just before the edit, or of the first unit when the
    // edit starts the text; in "cat" to "cart" the r takes the style of the a.
    std::vector<TextStyle> styles(after.size(), inserted);
    // The prefix and suffix keep their old styles at the same distance from each end.
    std::copy(old.begin(), old.begin() + std::ptrdiff_t(p), styles.begin());
    std::copy(old.end() - std::ptrdiff_t(q), old.end(), styles.end() - std::ptrdiff_t(q));
    // FromCharacters drops the base's old runs and rebuilds them from styles.
    return FromCharacters(text.WithText(newText), styles);
}

bool TextRuns::AreValid(const LayerText& text) {
    if (!text.Runs) return true;
    // Bounds the number of runs before the scan.
    if (text.Runs->size() > static_cast<size_t>(Limits::MaxTextUnits)) return false;
    const int32_t length = Utf16Length(text.Text);
    int32_t previousEnd = 0;
    for (const TextRun& run : *text.Runs) {
        // Runs must be ascending, must not overlap and must end within the text; touching runs,
        // where Start equals the previous End, are allowed.
        if (!run.IsValid() || run.Start < previousEnd || run.End() > length) return false;
        previousEnd = run.End();
    }
    return true;
}

}  // namespace ormolite
