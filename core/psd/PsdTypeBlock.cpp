/*
 * Builds the "TySh" tagged block for a live text layer. Writer checks that the layer is live text
 * and derives the type matrix from the layer transform. It turns the text into engine paragraphs
 * and style runs through Paragraphs, encodes the engine data with PostScriptName naming each
 * style's font, and assembles the "TxLr" and warp descriptors. It returns a writer whose lambda
 * owns copies of the matrix and both descriptors, so the body is produced only when the block is
 * serialized.
 */
#include "core/psd/PsdTypeBlock.h"

#include <array>
#include <cctype>
#include <cmath>

#include "core/base/Utf16.h"
#include "core/psd/PsdDescriptor.h"

namespace ormolite::PsdTypeBlock {

namespace {

// Indexed by the numeric value of TextWarpStyle; WarpName falls back to entry 0, "warpNone", for
// any value past the end.
constexpr std::array<std::string_view, 16> kWarpNames = {
    "warpNone",  "warpArc",        "warpArcLower",   "warpArcUpper", "warpArch",    "warpBulge",
    "warpShellLower", "warpShellUpper", "warpFlag", "warpWave",     "warpFish",    "warpRise",
    "warpFisheye", "warpInflate",  "warpSqueeze",    "warpTwist",
};

// An all-whitespace text leaves first equal to last, so the result is empty.
std::string Trimmed(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    return text.substr(first, last - first);
}

// All four edges are written as point values ("#Pnt").
PsdDescriptor Bounds(const std::string& classId, double left, double top, double right, double bottom) {
    PsdDescriptor d;
    d.ClassId = classId;
    d.Add("Left", PsdUnitFloat{"#Pnt", left});
    d.Add("Top ", PsdUnitFloat{"#Pnt", top});
    d.Add("Rght", PsdUnitFloat{"#Pnt", right});
    d.Add("Btom", PsdUnitFloat{"#Pnt", bottom});
    return d;
}

}  // namespace

std::string WarpName(TextWarpStyle style) {
    const auto index = static_cast<size_t>(style);
    return std::string(index < kWarpNames.size() ? kWarpNames[index] : kWarpNames[0]);
}

// The family is trimmed first, so " Arial " still maps to "ArialMT".
std::string PostScriptName(const LayerText& style) {
    const std::string family = Trimmed(style.Font);
    std::string base;
    if (family == "Arial") {
        base = "ArialMT";
    } else if (family == "Times New Roman") {
        base = "TimesNewRomanPSMT";
    } else if (family == "Malgun Gothic") {
        base = "MalgunGothic";
    } else {
        // Letters and digits of any script count, as the engine data carries the name as UTF-16.
        const std::u16string units = Utf8ToUtf16(family);
        std::u16string kept;
        for (char16_t unit : units) {
            const bool ascii = unit < 128;
            if (!ascii || std::isalnum(static_cast<unsigned char>(unit))) kept.push_back(unit);
        }
        base = kept.empty() ? "ArialMT" : Utf16ToUtf8(kept);
    }
    // Weight 600 or more counts as bold; Malgun Gothic alone takes "Bold" without a hyphen, e.g.
    // "MalgunGothicBold", but "MalgunGothic-BoldItalic" when italic.
    const bool bold = style.Weight >= 600;
    if (bold && style.Italic) return base + "-BoldItalic";
    if (bold) return base + (family == "Malgun Gothic" ? "Bold" : "-Bold");
    if (style.Italic) return base + "-Italic";
    return base;
}

std::pair<std::string, std::vector<EngineData::StyleRun>> Paragraphs(const LayerText& text) {
    const std::u16string units = Utf8ToUtf16(text.Text);
    const std::vector<TextStyle> styles = TextRuns::PerCharacter(text);
    std::u16string out;
    out.reserve(units.size());
    std::vector<EngineData::StyleRun> runs;
    // Runs parallel to runs; a null owner means the character has no style object, so its run
    // copies the text's own settings.
    std::vector<const LayerText*> owners;  // the style object behind each run, compared by identity
    auto add = [&](char16_t unit, const TextStyle& style) {
        out.push_back(unit);
        const LayerText* owner = style.get();
        // Equal but distinct style objects still start separate runs, since only pointers are
        // compared.
        if (!runs.empty() && owners.back() == owner) {
            ++runs.back().Length;
        } else {
            runs.push_back({owner ? *owner : text, 1});
            owners.push_back(owner);
        }
    };
    // Characters beyond the per-character style list take this null style, i.e. the base text.
    static const TextStyle none;
    for (size_t i = 0; i < units.size(); ++i) {
        const TextStyle& style = i < styles.size() ? styles[i] : none;
        // A CRLF pair becomes one carriage return: "a\r\nb" yields "a\rb", three units, and the
        // runs then total four with the closing return.
        if (units[i] == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n') {
            add(u'\r', style);
            ++i;  // the line feed goes with its style
        } else if (units[i] == u'\n') {
            add(u'\r', style);
        } else {
            add(units[i], style);
        }
    }
    // The engine data closes the text with one more carriage return, in the last character's style.
    if (runs.empty())
        runs.push_back({text, 1});
    else
        ++runs.back().Length;
    return {Utf16ToUtf8(out), std::move(runs)};
}

std::optional<PsdBlockWriter> Writer(const ImageLayer& layer) {
    if (!layer.Text || !layer.Image || !layer.IsLiveText()) return std::nullopt;
    const LayerText& x = *layer.Text;
    const LayerTransform& t = layer.Transform;
    const int32_t w = layer.Image->Width(), h = layer.Image->Height();

    // Scale is the shown size over the image's pixel size: a 200 x 100 image shown at 400 x 100
    // gives sx 2 and sy 1; a flip negates its axis.
    double sx = t.Size.Width / w, sy = t.Size.Height / h;
    if (t.FlipX) sx = -sx;
    if (t.FlipY) sy = -sy;
    const double a = t.Radians();
    const Point anchor = LayerGeometry::ToDocument(t, {x.AnchorX, x.AnchorY}, w, h);
    // Unrotated and unflipped, this is {sx, 0, 0, sy, anchor.X, anchor.Y}.
    const std::array<double, 6> matrix = {sx * std::cos(a), sx * std::sin(a), -sy * std::sin(a), sy * std::cos(a),
                                          anchor.X, anchor.Y};

    auto [paragraphs, runs] = Paragraphs(x);
    // The engine text gets the closing "\r" that the runs already count; the "Txt " item below is
    // written without it.
    std::vector<uint8_t> engine =
        EngineData::Write(x, paragraphs + "\r", runs, [](const LayerText& style) { return PostScriptName(style); });

    PsdDescriptor text;
    text.ClassId = "TxLr";
    text.Add("Txt ", paragraphs);
    text.Add("textGridding", PsdEnum{"textGridding", "None"});
    text.Add("Ornt", PsdEnum{"Ornt", "Hrzn"});
    text.Add("AntA", PsdEnum{"Annt", "AnSm"});
    text.Add("TxMg", PsdEnum{"TxMg", "TxNM"});
    // The image rectangle moved so that the anchor sits at the origin: anchor (10, 40) in a 200 x
    // 100 image gives -10, -40, 190, 60.
    text.Add("bounds", Bounds("bounds", -x.AnchorX, -x.AnchorY, w - x.AnchorX, h - x.AnchorY));
    text.Add("boundingBox", Bounds("boundingBox", -x.AnchorX, -x.AnchorY, w - x.AnchorX, h - x.AnchorY));
    text.Add("TextIndex", int32_t{0});
    text.Add("EngineData", PsdBytes(std::move(engine)));

    // A layer without a warp writes "warpNone" with zero values.
    const TextWarp warp = x.Warp.value_or(TextWarp{TextWarpStyle::None, 0, 0, 0});
    PsdDescriptor warpDescriptor;
    warpDescriptor.ClassId = "warp";
    warpDescriptor.Add("warpStyle", PsdEnum{"warpStyle", WarpName(warp.Style)});
    warpDescriptor.Add("warpValue", warp.Bend);
    warpDescriptor.Add("warpPerspective", warp.Horizontal);
    warpDescriptor.Add("warpPerspectiveOther", warp.Vertical);
    warpDescriptor.Add("warpRotate", PsdEnum{"Ornt", "Hrzn"});

    return PsdBlockWriter{"TySh", [matrix, text = std::move(text), warpDescriptor = std::move(warpDescriptor)](
                                      PsdWriter& writer) {
        // Layout: U16 1 and the six matrix values, U16 50 and U32 16 before the text descriptor,
        // U16 1 and U32 16 before the warp descriptor, then four zero U32s.
        writer.U16(1);
        for (double v : matrix) writer.F64(v);
        writer.U16(50);
        writer.U32(16);
        text.Write(writer);
        writer.U16(1);
        writer.U32(16);
        warpDescriptor.Write(writer);
        for (int i = 0; i < 4; ++i) writer.U32(0);
    }};
}

}  // namespace ormolite::PsdTypeBlock
