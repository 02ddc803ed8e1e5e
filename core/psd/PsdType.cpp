/*
 * Reads a type layer's text block into a LayerText. It checks the version and the transform,
 * parses the text descriptor and its EngineData, and returns none for anything it cannot place as
 * point text at an even scale. Styles start from the engine's normal style sheet with each run's
 * own values put over it. The run that covers the most characters becomes the main style; with
 * more than one run, each run's font, size, weight, italic and colour are set per character.
 * Features it does not carry over (scaling, kerning, underline, a vertical warp and others) set
 * the simplified flag rather than refusing the layer.
 */
#include "core/psd/PsdType.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "core/base/Numeric.h"
#include "core/base/Record.h"
#include "core/base/Utf16.h"
#include "core/psd/PsdTypeBlock.h"

namespace ormolite {

namespace PsdType {

namespace {


// Clamped into [lo, hi]; NaN gives `nan`.
double Clamped(double v, double lo, double hi, double nan = 0) { return std::isnan(v) ? nan : std::clamp(v, lo, hi); }

// Null-safe variant lookups: a null or differently typed value gives null.
const EngineDict* Dict(const EngineValue* value) { return value ? std::get_if<EngineDict>(value) : nullptr; }
const EngineArray* Array(const EngineValue* value) { return value ? std::get_if<EngineArray>(value) : nullptr; }
const std::string* String(const EngineValue* value) { return value ? std::get_if<std::string>(value) : nullptr; }

// An index outside the array, or a value that is not an array, gives null.
const EngineValue* Element(const EngineValue* array, int64_t index) {
    const EngineArray* items = Array(array);
    if (!items || index < 0 || index >= static_cast<int64_t>(items->size())) return nullptr;
    return &(*items)[static_cast<size_t>(index)];
}

// `base` with every entry of `over` put over it (an entry of the same key replaced in place).
EngineValue Merged(const EngineValue& base, const EngineValue* over) {
    // Keys of `base` keep their order; a key also in `over` takes its value, and keys only in
    // `over` are appended. Base {A:1,B:2} under over {B:3,C:4} gives {A:1,B:3,C:4}. A
    // non-dictionary contributes nothing.
    EngineDict merged;
    if (const EngineDict* b = Dict(&base)) merged = *b;
    if (const EngineDict* o = Dict(over))
        for (const EngineEntry& entry : *o) {
            auto same = std::find_if(merged.begin(), merged.end(), [&](const EngineEntry& e) { return e.Key == entry.Key; });
            if (same != merged.end()) same->Value = entry.Value;
            else merged.push_back(entry);
        }
    return EngineValue(std::move(merged));
}

// R[setKey][R[indexKey]][dataKey], or an empty dictionary.
EngineValue NormalSheet(const EngineValue& r, std::string_view setKey, std::string_view indexKey,
                        std::string_view dataKey) {
    const EngineValue* set = r.Find(setKey);
    const EngineArray* items = Array(set);
    if (!items || items->empty()) return EngineValue(EngineDict{});
    int64_t index = 0;
    // A missing, fractional or out-of-range index falls back to the first item.
    if (auto n = Number(r.Find(indexKey)); n && *n >= 0 && *n < static_cast<double>(items->size()))
        index = static_cast<int64_t>(*n);
    const EngineValue* data = (*items)[static_cast<size_t>(index)].Find(dataKey);
    if (Dict(data)) return *data;
    return EngineValue(EngineDict{});
}

std::optional<std::string> FontName(const EngineValue& r, const EngineValue& style) {
    const auto index = Number(style.Find("Font"));
    // The negated comparison also rejects NaN, and the upper bound keeps the cast to int64
    // defined.
    if (!index || !(*index >= 0) || *index >= 1e9) return std::nullopt;
    const EngineValue* font = Element(r.Find("FontSet"), static_cast<int64_t>(*index));
    const std::string* name = font ? String(font->Find("Name")) : nullptr;
    if (!name) return std::nullopt;
    return *name;
}

std::optional<std::array<double, 3>> Colour(const EngineValue& style) {
    // Needs exactly four numbers; the first is ignored and the last three, each clamped into 0..1,
    // become red, green and blue.
    const EngineArray* values = Array(Path(style, {"FillColor", "Values"}));
    if (!values || values->size() != 4) return std::nullopt;
    std::array<double, 4> v{};
    for (size_t i = 0; i < 4; ++i) {
        const double* n = std::get_if<double>(&(*values)[i]);
        if (!n) return std::nullopt;
        v[i] = *n;
    }
    return std::array<double, 3>{Clamped(v[1], 0, 1), Clamped(v[2], 0, 1), Clamped(v[3], 0, 1)};
}

std::string Format(const EngineValue* value) {
    if (!value) return {};
    // A missing or non-scalar value formats as empty, so signature fields stay aligned.
    if (const double* n = std::get_if<double>(value)) return FormatDouble(*n);
    if (const bool* b = std::get_if<bool>(value)) return *b ? "True" : "False";
    if (const std::string* s = std::get_if<std::string>(value)) return *s;
    return {};
}

// Leading as a multiple of the size: an explicit leading when AutoLeading is present and false.
std::optional<double> ExplicitLeading(const EngineValue& style, double size) {
    // A missing AutoLeading counts as automatic. A missing Leading gives 1.2, and the size is
    // floored at 0.01 against division by zero; Leading 30 at size 24 gives 1.25.
    const auto autoLeading = Bool(style.Find("AutoLeading"));
    if (!autoLeading || *autoLeading) return std::nullopt;
    const double leading = Number(style.Find("Leading")).value_or(size * 1.2);
    return leading / std::max(size, 0.01);
}

double FontSize(const EngineValue& style, double fallback) { return Number(style.Find("FontSize")).value_or(fallback); }

bool IsTrue(const EngineValue& style, std::string_view key) { return Bool(style.Find(key)).value_or(false); }

// Upper case without regard to culture (ASCII, Latin-1, Greek and Cyrillic letters).
char16_t Upper(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    // Latin-1 small letters move down by 32, except the division sign 0xF7; 0xFF maps to U+0178
    // outside that block.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 32);
    if (c == 0xFF) return 0x178;
    // Greek small alpha to omega, except final sigma, and the basic Cyrillic small letters move
    // down by 32; the Cyrillic 0x450–0x45F block moves down by 80.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 32);
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
    return c;
}

std::optional<TextAlign> AlignOf(const EngineValue& paragraph) {
    const auto j = Number(paragraph.Find("Justification"));
    // Justification 1 or 4 gives right, 2 or 5 center, and anything else, a missing value
    // included, gives left, so a value is always returned.
    if (j && (*j == 1 || *j == 4)) return TextAlign::Right;
    if (j && (*j == 2 || *j == 5)) return TextAlign::Center;
    return TextAlign::Left;
}

}  // namespace

// An empty key list returns the root itself.
const EngineValue* Path(const EngineValue& root, std::initializer_list<std::string_view> keys) {
    const EngineValue* value = &root;
    for (std::string_view key : keys) {
        value = value->Find(key);
        if (!value) return nullptr;
    }
    return value;
}

std::optional<double> Number(const EngineValue* value) {
    if (const double* n = value ? std::get_if<double>(value) : nullptr) return *n;
    return std::nullopt;
}

std::optional<bool> Bool(const EngineValue* value) {
    if (!value) return std::nullopt;
    if (const bool* b = std::get_if<bool>(value)) return *b;
    // Numbers also count as booleans: any non-zero value is true.
    if (const double* n = std::get_if<double>(value)) return *n != 0;
    return std::nullopt;
}

std::string Signature(const EngineValue& style) {
    std::string signature;
    for (std::string_view key : {"Font", "FontSize", "Leading", "AutoLeading", "Tracking", "FauxBold", "FauxItalic",
                                 "FontCaps"}) {
        // Only Font, the first key, gets no leading bar, so a missing value still leaves an empty
        // field between bars; runs with equal values and colour get equal signatures.
        if (!signature.empty() || key != "Font") signature += '|';
        signature += Format(style.Find(key));
    }
    if (auto colour = Colour(style))
        for (double c : *colour) signature += '|' + FormatDouble(c);
    return signature;
}

std::string BlockSignature(const EngineValue& style) {
    const double size = FontSize(style, 12);
    const auto leading = ExplicitLeading(style, size);
    // Leading is rounded to three decimals, so tiny float differences between runs do not count as
    // a different block style.
    std::string signature = leading ? FormatDouble(std::round(*leading * 1000) / 1000) : "auto";
    signature += '|' + Format(style.Find("Tracking"));
    signature += '|' + Format(style.Find("FontCaps"));
    return signature;
}

// Without any style runs the normal sheet is the main style and Runs stays empty.
Styles StylesOf(const EngineValue& d, const EngineValue& r, int64_t length) {
    Styles styles;
    const EngineValue normal = NormalSheet(r, "StyleSheetSet", "TheNormalStyleSheet", "StyleSheetData");
    styles.Main = normal;
    const EngineArray* runs = Array(Path(d, {"StyleRun", "RunArray"}));
    if (!runs || runs->empty()) return styles;
    const EngineValue* lengths = Path(d, {"StyleRun", "RunLengthArray"});

    struct Run {
        EngineValue Style;
        int64_t Length;
        std::string Signature;
    };
    std::vector<Run> all;
    int64_t total = 0;
    for (size_t i = 0; i < runs->size(); ++i) {
        EngineValue style = Merged(normal, Path((*runs)[i], {"StyleSheet", "StyleSheetData"}));
        const double stated = Number(Element(lengths, static_cast<int64_t>(i))).value_or(0);
        // Lengths are clamped to ±2^40 so the running total cannot overflow; a non-finite length
        // counts as 0.
        const int64_t statedLength = std::isfinite(stated) ? std::clamp<int64_t>(ToInt64(stated), -(int64_t{1} << 40), int64_t{1} << 40) : 0;
        int64_t effective = statedLength;
        // The final carriage return of the editor text is never covered.
        if (total + statedLength >= length) effective = std::max<int64_t>(length - total - 1, 0);
        total += statedLength;
        std::string signature = Signature(style);
        all.push_back({std::move(style), effective, std::move(signature)});
    }

    // Characters are summed per signature, with negative lengths counted as 0. `order` keeps first
    // appearance, and the strict comparison below lets the earliest signature win a tie.
    std::map<std::string, int64_t> sums;
    std::vector<std::string> order;
    for (const Run& run : all) {
        auto [it, inserted] = sums.emplace(run.Signature, 0);
        if (inserted) order.push_back(run.Signature);
        it->second += std::max<int64_t>(run.Length, 0);
    }
    // `order` cannot be empty here, because at least one run exists.
    std::string mainSignature = order.front();
    for (const std::string& signature : order)
        if (sums[signature] > sums[mainSignature]) mainSignature = signature;
    for (const Run& run : all)
        if (run.Signature == mainSignature) {
            styles.Main = run.Style;
            break;
        }

    std::string firstBlock;
    bool haveBlock = false;
    for (Run& run : all) {
        // Runs of zero length are neither kept nor compared, so they cannot mark the styles
        // simplified.
        if (run.Length <= 0) continue;
        const std::string block = BlockSignature(run.Style);
        if (!haveBlock) {
            firstBlock = block;
            haveBlock = true;
        } else if (block != firstBlock) {
            styles.Simplified = true;
        }
        // A kept length is capped at INT32_MAX.
        styles.Runs.emplace_back(std::move(run.Style), static_cast<int32_t>(std::min<int64_t>(run.Length, INT32_MAX)));
    }
    return styles;
}

std::pair<std::optional<TextWarp>, bool> Warp(const PsdDescriptor& warp) {
    const PsdEnum* style = warp.Get<PsdEnum>("warpStyle");
    const auto kind = style ? WarpStyleOf(style->Value) : std::nullopt;
    if (!kind) return {std::nullopt, false};
    // Missing amounts give 0 and all are clamped into −100..100; the second result reports a
    // vertical rotation.
    const auto amount = [&](std::string_view key) { return Clamped(warp.Number(key).value_or(0), -100, 100); };
    TextWarp result{*kind, amount("warpValue"), amount("warpPerspective"), amount("warpPerspectiveOther")};
    const PsdEnum* rotate = warp.Get<PsdEnum>("warpRotate");
    return {result, rotate && rotate->Value == "Vrtc"};
}

std::optional<TextWarpStyle> WarpStyleOf(std::string_view name) {
    // Only style values from 1 through Twist are compared by name; any other name gives none.
    for (int32_t k = 1; k <= static_cast<int32_t>(TextWarpStyle::Twist); ++k)
        if (PsdTypeBlock::WarpName(static_cast<TextWarpStyle>(k)) == name) return static_cast<TextWarpStyle>(k);
    return std::nullopt;
}

std::optional<PsdTypeLayer> Read(PsdReader reader) {
    // 56 bytes cover the version, six transform doubles, the text version and the descriptor
    // version.
    if (reader.Remaining() < 56) return std::nullopt;
    if (reader.U16() != 1) return std::nullopt;
    double m[6];
    for (double& v : m) v = reader.F64();
    const double xx = m[0], xy = m[1], yx = m[2], yy = m[3], tx = m[4], ty = m[5];
    if (reader.U16() != 50) return std::nullopt;
    if (reader.U32() != 16) return std::nullopt;
    const PsdDescriptor text = PsdDescriptor::Read(reader);

    std::optional<TextWarp> warp;
    bool vertical = false;
    // The warp is read only when its two version fields fit; any other versions leave no warp and
    // skip its descriptor.
    if (reader.Remaining() >= 6) {
        const uint16_t warpVersion = reader.U16();
        const uint32_t warpDescriptorVersion = reader.U32();
        if (warpVersion == 1 && warpDescriptorVersion == 16) std::tie(warp, vertical) = Warp(PsdDescriptor::Read(reader));
    }

    const int64_t left = reader.Remaining();
    // At least 16 bytes must follow. When 32 or more remain, the four doubles there must all be
    // finite.
    if (left < 16) return std::nullopt;
    if (left >= 32) {
        for (int i = 0; i < 4; ++i)
            if (!std::isfinite(reader.F64())) return std::nullopt;
    }

    // Only a plain, positive, even scale is text this program can place.
    if (!(xx > 0) || !std::isfinite(xx)) return std::nullopt;
    // Off-diagonal terms must stay within 1e-6 of xx and yy within 1e-4 of xx; with xx 2, yy
    // 2.0001 passes. The negated comparisons make NaN fail.
    if (!(std::abs(xy) <= xx * 1e-6) || !(std::abs(yx) <= xx * 1e-6)) return std::nullopt;
    if (!(std::abs(xx - yy) <= xx * 1e-4)) return std::nullopt;
    if (!std::isfinite(tx) || !std::isfinite(ty)) return std::nullopt;

    const PsdBytes* engineBytes = text.Get<PsdBytes>("EngineData");
    if (!engineBytes) return std::nullopt;
    const auto engine = EngineData::Parse(*engineBytes);
    if (!engine || !Dict(&*engine)) return std::nullopt;
    const EngineValue* dPtr = engine->Find("EngineDict");
    if (!Dict(dPtr)) return std::nullopt;
    const EngineValue& d = *dPtr;

    if (const EngineValue* first = Element(Path(d, {"Rendered", "Shapes", "Children"}), 0)) {
        const auto shape = Number(first->Find("ShapeType"));
        if (shape && *shape != 0) return std::nullopt;  // paragraph (box) text
    }
    const std::string* editorText = String(Path(d, {"Editor", "Text"}));
    if (!editorText) return std::nullopt;

    const EngineValue* resources = engine->Find("ResourceDict");
    if (!resources) resources = engine->Find("DocumentResources");
    // ResourceDict is preferred, then DocumentResources, else an empty dictionary.
    const EngineValue r = resources ? *resources : EngineValue(EngineDict{});

    std::u16string units = Utf8ToUtf16(*editorText);
    // The length includes the trailing carriage return, which StylesOf leaves uncovered.
    const Styles styles = StylesOf(d, r, static_cast<int64_t>(units.size()));
    const EngineValue& s = styles.Main;
    const EngineValue* firstParagraph = Element(Path(d, {"ParagraphRun", "RunArray"}), 0);
    const EngineValue p = Merged(NormalSheet(r, "ParagraphSheetSet", "TheNormalParagraphSheet", "Properties"),
                                 firstParagraph ? Path(*firstParagraph, {"ParagraphSheet", "Properties"}) : nullptr);

    const std::string postScriptName = FontName(r, s).value_or(std::string());
    const double t = FontSize(s, 12);
    const auto explicitLeading = ExplicitLeading(s, t);
    // Explicit leading first, then the paragraph's AutoLeading factor, then 1.2.
    const double leading = explicitLeading ? *explicitLeading : Number(p.Find("AutoLeading")).value_or(1.2);

    const auto numberOr = [&](std::string_view key, double fallback) { return Number(s.Find(key)).value_or(fallback); };
    const auto caps = Number(s.Find("FontCaps"));
    const auto verticalScale = Number(s.Find("VerticalScale"));
    const auto autoKerning = Bool(s.Find("AutoKerning"));
    const bool simplified = vertical || numberOr("HorizontalScale", 1) != 1 || (verticalScale && *verticalScale != 1) ||
                            numberOr("BaselineShift", 0) != 0 || IsTrue(s, "Underline") || IsTrue(s, "Strikethrough") ||
                            (caps && *caps == 1) || numberOr("Kerning", 0) != 0 || (autoKerning && !*autoKerning) ||
                            styles.Simplified;

    // The final carriage return is dropped; other carriage returns and U+0003 become line feeds.
    if (!units.empty() && units.back() == u'\r') units.pop_back();
    for (char16_t& c : units)
        if (c == u'\r' || c == 0x0003) c = u'\n';
    // FontCaps 2 is applied by upper-casing the text; FontCaps 1 only marks the layer simplified.
    if (caps && *caps == 2)
        for (char16_t& c : units) c = Upper(c);

    LayerText layer;
    layer.Text = Utf16ToUtf8(units);
    layer.Font = postScriptName;
    // The size is scaled by the transform, so 12 at xx 1.5 gives 18; NaN gives 1.
    layer.Size = Clamped(t * xx, 1, 5000, 1);
    layer.Weight = IsTrue(s, "FauxBold") ? 700 : 400;
    layer.Italic = IsTrue(s, "FauxItalic");
    layer.Align = *AlignOf(p);
    layer.Tracking = Clamped(numberOr("Tracking", 0), -1000, 10000);
    layer.Leading = Clamped(leading, 0.1, 20, 1.2);
    if (warp && !warp->IsIdentity()) layer.Warp = warp;
    if (auto colour = Colour(s)) {
        layer.Red = (*colour)[0];
        layer.Green = (*colour)[1];
        layer.Blue = (*colour)[2];
    }

    // Characters past the last run keep the layer's own style, and runs past the end of the text
    // are ignored. Each run inherits the layer's alignment, tracking and leading.
    if (styles.Runs.size() > 1) {
        const auto own = std::make_shared<const LayerText>(layer);
        std::vector<TextStyle> perCharacter(units.size(), own);
        size_t at = 0;
        for (const auto& [style, length] : styles.Runs) {
            if (at >= units.size()) break;
            LayerText run = layer;
            run.Font = FontName(r, style).value_or(postScriptName);
            run.Size = Clamped(FontSize(style, t) * xx, 1, 5000, 1);
            run.Weight = IsTrue(style, "FauxBold") ? 700 : 400;
            run.Italic = IsTrue(style, "FauxItalic");
            if (auto colour = Colour(style)) {
                run.Red = (*colour)[0];
                run.Green = (*colour)[1];
                run.Blue = (*colour)[2];
            }
            const auto shared = std::make_shared<const LayerText>(std::move(run));
            const size_t end = std::min(units.size(), at + static_cast<size_t>(length));
            std::fill(perCharacter.begin() + static_cast<ptrdiff_t>(at), perCharacter.begin() + static_cast<ptrdiff_t>(end), shared);
            at = end;
        }
        layer = TextRuns::FromCharacters(layer, perCharacter);
    }

    // The offsets are returned as read, not scaled.
    return PsdTypeLayer{std::move(layer), postScriptName, simplified, tx, ty};
}

}  // namespace PsdType

}  // namespace ormolite
