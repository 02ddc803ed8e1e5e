/*
 * Answers metric, glyph, kerning and family questions for text faces by asking fontconfig which
 * font file a face names and reading that file through FreeType. Resolve turns a face into a
 * shared FontFile and caches the answer per face, including a null answer when fontconfig's match
 * belongs to another family. OpenFile opens each path and face index once. GlyphIndex, GlyphFrom
 * and Kerning then read from that FontFile, caching glyph indices per code point and reading the
 * kerning tables on first need. The FreeType library and the fontconfig configuration live as long
 * as the instance and are released only after every cached face.
 */
#include "shell/platform/linux/FreeTypeGlyphSource.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <set>

#include "core/base/Errors.h"
#include "core/base/Record.h"
#include "core/base/RecordKind.h"

namespace ormolite::shell {

// One opened font file (a face index within it), shared by every TextFace that resolves to it.
struct FreeTypeGlyphSource::FontFile {
    // Closed by the destructor; a FontFile kept in files_ always has a face, because a failed open
    // stores null instead of a FontFile.
    FT_Face Face = nullptr;
    // Kept at least 1, so the divisions in the metrics, advances and outline scale never divide by
    // zero.
    double UnitsPerEm = 1;
    FontMetricsEm Metrics;
    // Tells "not read yet" apart from "read, and the font has no kerning", so a font without
    // kerning tables is not read again on every pair.
    bool KerningRead = false;
    std::shared_ptr<FontKerning> Kerning;
    // Code point to glyph index; 0 means no glyph, and code points that are not Unicode scalars
    // are cached as 0 too.
    std::unordered_map<int32_t, uint32_t> GlyphIndices;

    ~FontFile() {
        if (Face) FT_Done_Face(Face);
    }
};

namespace {

// Outlines are taken at an em size of 2048 and scaled back by 1/2048 in single precision, so that
// coordinates match those of the Windows glyph source bit for bit for fonts of 2048 units per em.
constexpr double EmSize = 2048;
// Glyphs load unhinted at a pixel size of one pixel per font unit: coordinates arrive in 1/64 of a unit,
// exact, so the on-curve point TrueType implies between two off-curve points keeps its half unit (loaded
// unscaled, FreeType truncates that midpoint to a whole unit and the outline moves by up to half a unit).
constexpr double SubUnits = 64;
// No hinting keeps the design shape, no bitmap keeps embedded strikes from replacing outlines, and
// linear design makes linearHoriAdvance come in font units.
constexpr FT_Int32 LoadFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_LINEAR_DESIGN;
constexpr float EmScale = 1.0f / 2048.0f;

// Folds only ASCII letters; every other byte compares as unsigned, so "apple" sorts before
// "Banana".
bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        unsigned char p = static_cast<unsigned char>(x), q = static_cast<unsigned char>(y);
        if (p >= 'A' && p <= 'Z') p = static_cast<unsigned char>(p - 'A' + 'a');
        if (q >= 'A' && q <= 'Z') q = static_cast<unsigned char>(q - 'A' + 'a');
        return p < q;
    });
}

// The vertical metrics that Windows programs see: the typographic ones when the font asks for them,
// else the Windows ascent and descent, else the horizontal header's.
FontMetricsEm MetricsOf(FT_Face face, double unitsPerEm) {
    // Starts from the horizontal header, with descent made positive below the baseline; for
    // ascender 1900, descender -500 and height 2600 the line gap is 2600 - 1900 - 500 = 200.
    double ascent = face->ascender, descent = -double(face->descender);
    double lineGap = double(face->height) - face->ascender + face->descender;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks a font without an OS/2 table with version 0xFFFF, and then the header values
    // stay.
    if (os2 && os2->version != 0xFFFFu) {
        // Bit 7 of fsSelection is the OpenType flag that asks for the typographic metrics.
        if (os2->fsSelection & (1u << 7)) {
            ascent = os2->sTypoAscender;
            descent = -double(os2->sTypoDescender);
            lineGap = os2->sTypoLineGap;
        } else if (os2->usWinAscent + os2->usWinDescent > 0) {
            ascent = os2->usWinAscent;
            descent = os2->usWinDescent;
        }
    }
    // Scaled to em: an ascent of 1900 in a 2048-unit font gives about 0.928.
    return {ascent / unitsPerEm, descent / unitsPerEm, lineGap / unitsPerEm};
}

// Asks first for the length with a null buffer, then reads. Gives an empty vector when the table
// is absent, empty or unreadable; tag must have four characters.
std::vector<uint8_t> SfntTable(FT_Face face, const char* tag) {
    FT_ULong tagValue = FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]);
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, tagValue, 0, nullptr, &length) != 0 || length == 0) return {};
    std::vector<uint8_t> bytes(length);
    if (FT_Load_Sfnt_Table(face, tagValue, 0, bytes.data(), &length) != 0) return {};
    bytes.resize(length);
    return bytes;
}

// Collects the figures of one outline as FreeType walks it, in em with y downwards.
class OutlineCollector {
public:
    // For 1000 units per em, a coordinate of 64000 (1000 units) becomes 64000 × 2048 / 64000 =
    // 2048, then × 1/2048 = 1 em.
    explicit OutlineCollector(double unitsPerEm) : toEmSize_(EmSize / (unitsPerEm * SubUnits)) {}

    // Closes the last contour, which FreeType ends without a further MoveTo; the collector is
    // spent afterwards.
    std::vector<GlyphFigure> Finish() {
        Close();
        return std::move(figures_);
    }

    // Each contour begins here. start_ is kept in em for the figure, while last_ stays in raw 1/64
    // units so ConicTo can convert before scaling.
    static int MoveTo(const FT_Vector* to, void* self) {
        auto& c = *static_cast<OutlineCollector*>(self);
        c.Close();
        c.open_ = true;
        c.start_ = c.Em(to->x, to->y);
        c.last_ = {double(to->x), double(to->y)};
        return 0;
    }
    static int LineTo(const FT_Vector* to, void* self) {
        auto& c = *static_cast<OutlineCollector*>(self);
        // Segments that come before any MoveTo are dropped.
        if (!c.open_) return 0;
        c.segments_.push_back(GlyphSegment::Line(c.Em(to->x, to->y)));
        c.last_ = {double(to->x), double(to->y)};
        return 0;
    }
    static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* self) {
        auto& c = *static_cast<OutlineCollector*>(self);
        if (!c.open_) return 0;
        // A quadratic Bezier is the cubic whose controls lie two thirds of the way to its control point.
        Point p0 = c.last_, q{double(control->x), double(control->y)}, p1{double(to->x), double(to->y)};
        // For p0 = (0,0), q = (3,3), p1 = (6,0): c1 = (2,2) and c2 = (4,2).
        Point c1{p0.X + (q.X - p0.X) * 2 / 3, p0.Y + (q.Y - p0.Y) * 2 / 3};
        Point c2{p1.X + (q.X - p1.X) * 2 / 3, p1.Y + (q.Y - p1.Y) * 2 / 3};
        c.segments_.push_back(GlyphSegment::Curve(c.Em(c1.X, c1.Y), c.Em(c2.X, c2.Y), c.Em(p1.X, p1.Y)));
        c.last_ = p1;
        return 0;
    }
    static int CubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* self) {
        auto& c = *static_cast<OutlineCollector*>(self);
        if (!c.open_) return 0;
        c.segments_.push_back(GlyphSegment::Curve(c.Em(control1->x, control1->y), c.Em(control2->x, control2->y),
                                                  c.Em(to->x, to->y)));
        c.last_ = {double(to->x), double(to->y)};
        return 0;
    }

private:
    // 1/64 font units (y up) to em (y down): first to the 2048 em size, then scaled in single precision.
    Point Em(double x, double y) const {
        // The product is rounded to float before the float multiply by 1/2048; y is negated so it
        // grows downwards.
        float px = static_cast<float>(x * toEmSize_), py = static_cast<float>(-y * toEmSize_);
        return {static_cast<double>(px * EmScale), static_cast<double>(py * EmScale)};
    }
    // A contour with no segments (a lone MoveTo) adds no figure. segments_ is cleared after the
    // move so the next contour starts empty.
    void Close() {
        if (open_ && !segments_.empty())
            figures_.push_back({start_, std::make_shared<const std::vector<GlyphSegment>>(std::move(segments_))});
        segments_.clear();
        open_ = false;
    }

    double toEmSize_;
    bool open_ = false;
    Point start_, last_;
    std::vector<GlyphSegment> segments_;
    std::vector<GlyphFigure> figures_;
};

}  // namespace

// Built once, on first call.
const std::vector<std::string>& FreeTypeGlyphSource::DefaultFallbacks() {
    static const std::vector<std::string> fallbacks{"NanumGothic", "Noto Sans CJK KR", "DejaVu Sans"};
    return fallbacks;
}

FreeTypeGlyphSource::FreeTypeGlyphSource() : FreeTypeGlyphSource(DefaultFallbacks()) {}

// The library starts first; if fontconfig fails, the library is released here, because a throwing
// constructor never runs the destructor.
FreeTypeGlyphSource::FreeTypeGlyphSource(std::vector<std::string> fallbacks) : fallbacks_(std::move(fallbacks)) {
    FT_Library library = nullptr;
    if (FT_Error error = FT_Init_FreeType(&library); error != 0)
        throw InvalidOperationError("FT_Init_FreeType failed: " + std::to_string(error));
    library_ = library;
    config_ = FcInitLoadConfigAndFonts();
    if (!config_) {
        FT_Done_FreeType(library_);
        throw InvalidOperationError("FcInitLoadConfigAndFonts failed.");
    }
}

// faces_ holds raw pointers into files_, so it goes first. The FontFile destructors call
// FT_Done_Face, which needs the library, so files_ is cleared before FT_Done_FreeType.
FreeTypeGlyphSource::~FreeTypeGlyphSource() {
    faces_.clear();
    files_.clear();
    FcConfigDestroy(config_);
    FT_Done_FreeType(library_);
}

// Constructed on the first call, which is where a start-up failure throws.
FreeTypeGlyphSource& FreeTypeGlyphSource::Shared() {
    static FreeTypeGlyphSource shared;
    return shared;
}

// Keyed by path, newline, face index, so two faces of one collection file stay apart. A failed
// open is cached as null and not retried.
FreeTypeGlyphSource::FontFile* FreeTypeGlyphSource::OpenFile(const std::string& path, int index) {
    std::string key = path + '\n' + std::to_string(index);
    auto found = files_.find(key);
    if (found != files_.end()) return found->second.get();
    auto file = std::make_unique<FontFile>();
    FT_Face face = nullptr;
    if (FT_New_Face(library_, path.c_str(), index, &face) == 0) {
        file->Face = face;
        // A pixel size of units-per-em makes FreeType's scale exactly one (see LoadFlags).
        if (!FT_IS_SCALABLE(face) || FT_Set_Pixel_Sizes(face, 0, face->units_per_EM) != 0) {
            file.reset();
        } else {
            // The result is ignored; Writes checks the charmap's encoding itself before trusting
            // the indices.
            FT_Select_Charmap(face, FT_ENCODING_UNICODE);
            file->UnitsPerEm = std::max<double>(face->units_per_EM, 1);
            file->Metrics = MetricsOf(face, file->UnitsPerEm);
        }
    } else {
        file.reset();
    }
    FontFile* result = file.get();
    files_.emplace(std::move(key), std::move(file));
    return result;
}

// The face's weight and slant, outline fonts only, then fontconfig's own substitutions: every query of
// this source asks the same way, so a fallback is ranked as the face itself would be resolved.
void FreeTypeGlyphSource::AskForOutlinesOf(const TextFace& face, FcPattern* pattern) const {
    // Weight is clamped to the OpenType range 1 to 999 before conversion to fontconfig's weight
    // scale.
    FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(std::clamp(face.Weight, 1, 999)));
    FcPatternAddInteger(pattern, FC_SLANT, face.Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    // Substitution runs after weight, slant and outline are set, so configuration rules see them.
    FcConfigSubstitute(config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
}

// Every face is looked up once; later calls, including those that did not resolve, come from
// faces_.
FreeTypeGlyphSource::FontFile* FreeTypeGlyphSource::Resolve(const TextFace& face) {
    auto found = faces_.find(face);
    if (found != faces_.end()) return found->second;

    FontFile* file = nullptr;
    FcPattern* pattern = FcPatternCreate();
    FcPattern* match = nullptr;
    if (pattern) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.Family.c_str()));
        AskForOutlinesOf(face, pattern);
        FcResult result = FcResultNoMatch;
        match = FcFontMatch(config_, pattern, &result);
    }
    if (match) {
        // fontconfig always answers with some font; the face resolves only when that font really is of
        // the family asked for (by any of its names, ignoring case).
        bool sameFamily = false;
        FcChar8* name = nullptr;
        // Checks each of the match's family names (it may carry several, by language) and stops at
        // the first that is the same family.
        for (int i = 0; !sameFamily && FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
            sameFamily = SameFamilyName(reinterpret_cast<const char*>(name), face.Family);
        FcChar8* path = nullptr;
        int index = 0;
        if (sameFamily && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
            // The index stays 0 when the match has none.
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            file = OpenFile(reinterpret_cast<const char*>(path), index);
        }
        FcPatternDestroy(match);
    }
    if (pattern) FcPatternDestroy(pattern);
    // Null is cached too, so an unknown family does not query fontconfig again.
    faces_.emplace(face, file);
    return file;
}

// Walks files_ for the resolved pointer and returns the path part of its key, the text before the
// newline.
std::string FreeTypeGlyphSource::ResolvedFile(const TextFace& face) {
    FontFile* file = Resolve(face);
    if (!file) return {};
    for (const auto& [key, value] : files_)
        if (value.get() == file) return key.substr(0, key.find('\n'));
    return {};
}

// Negative values, values past 0x10FFFF and surrogates get 0 without asking FreeType.
uint32_t FreeTypeGlyphSource::GlyphIndex(FontFile& file, int32_t codePoint) {
    auto found = file.GlyphIndices.find(codePoint);
    if (found != file.GlyphIndices.end()) return found->second;
    uint32_t index = 0;
    bool scalar = codePoint >= 0 && codePoint <= 0x10FFFF && !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
    if (scalar) index = FT_Get_Char_Index(file.Face, FT_ULong(codePoint));
    file.GlyphIndices.emplace(codePoint, index);
    return index;
}

// An unresolved face gives the fixed fallback metrics.
FontMetricsEm FreeTypeGlyphSource::Metrics(const TextFace& face) {
    FontFile* file = Resolve(face);
    return file ? file->Metrics : FontMetricsEm::Unresolved();
}

GlyphShape FreeTypeGlyphSource::Glyph(const TextFace& face, int32_t codePoint) {
    return glyphs_.Get(face, codePoint, fallbacks_, [this](const TextFace& f, int32_t c) { return GlyphFrom(f, c); },
                       &standIns_);
}

std::optional<std::string> FreeTypeGlyphSource::DrawnWith(const TextFace& face, std::string_view text) {
    return standIns_.DrawnWith(face, text);
}

// Asks for weight 400, upright; an empty name is refused before fontconfig is asked.
bool FreeTypeGlyphSource::Installed(const std::string& family) {
    return !family.empty() && Resolve(TextFace{family, 400, false}) != nullptr;
}

bool FreeTypeGlyphSource::Writes(const TextFace& face, std::u32string_view letters) {
    FontFile* file = face.Family.empty() ? nullptr : Resolve(face);
    // Requires a Unicode charmap, since GlyphIndex takes code points as Unicode. Empty letters
    // give true for any resolved face.
    if (!file || !file->Face->charmap || file->Face->charmap->encoding != FT_ENCODING_UNICODE) return false;
    for (const char32_t c : letters)
        if (GlyphIndex(*file, int32_t(c)) == 0) return false;
    return true;
}

std::vector<std::string> FreeTypeGlyphSource::SystemFallbacks(const TextFace& face, std::u32string_view letters,
                                                              const std::string& locale) {
    std::vector<std::string> found;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* charset = FcCharSetCreate();
    if (pattern && charset) {
        for (const char32_t c : letters) FcCharSetAddChar(charset, FcChar32(c));
        if (!face.Family.empty())
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.Family.c_str()));
        FcPatternAddCharSet(pattern, FC_CHARSET, charset);
        if (!locale.empty()) {
            // Only the language part is passed: "ko-KR" gives "ko", "pt_BR" gives "pt"; a locale
            // without separator is used whole.
            const std::string language = locale.substr(0, locale.find_first_of("-_"));
            FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language.c_str()));
        }
        AskForOutlinesOf(face, pattern);
        FcResult result = FcResultNoMatch;
        // Untrimmed, so all fonts come back ranked, not only those that add coverage.
        FcFontSet* sorted = FcFontSort(config_, pattern, FcFalse, nullptr, &result);
        // fontconfig ranks by family and language before coverage; only fonts with every letter are named.
        for (int f = 0; sorted && f < sorted->nfont; ++f) {
            FcChar8* name = nullptr;
            FcCharSet* covered = nullptr;
            if (FcPatternGetString(sorted->fonts[f], FC_FAMILY, 0, &name) != FcResultMatch) continue;
            if (FcPatternGetCharSet(sorted->fonts[f], FC_CHARSET, 0, &covered) != FcResultMatch ||
                !FcCharSetIsSubset(charset, covered))
                continue;
            std::string family(reinterpret_cast<const char*>(name));
            // A family seen in several files keeps its first, best-ranked place.
            if (std::find(found.begin(), found.end(), family) == found.end()) found.push_back(std::move(family));
        }
        if (sorted) FcFontSetDestroy(sorted);
    }
    if (charset) FcCharSetDestroy(charset);
    if (pattern) FcPatternDestroy(pattern);
    return found;
}

// The family names of the non-Korean list, in its sorted order.
std::vector<std::string> FreeTypeGlyphSource::Families() {
    std::vector<std::string> names;
    for (const FontFamilyName& family : *Families(false)) names.push_back(family.Name);
    return names;
}

// nullopt when the face does not resolve or lacks the character; Missing when the font has the
// glyph but it cannot be loaded or drawn.
std::optional<GlyphShape> FreeTypeGlyphSource::GlyphFrom(const TextFace& face, int32_t codePoint) {
    FontFile* file = Resolve(face);
    if (!file) return std::nullopt;
    uint32_t index = GlyphIndex(*file, codePoint);
    if (index == 0) return std::nullopt;
    if (FT_Load_Glyph(file->Face, index, LoadFlags) != 0) return GlyphShape::Missing();

    FT_GlyphSlot slot = file->Face->glyph;
    // The design advance in font units (FT_LOAD_LINEAR_DESIGN), untouched by any pixel rounding.
    double advance = double(slot->linearHoriAdvance) / file->UnitsPerEm;
    // A loaded glyph in another format keeps its advance but has no figures.
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return GlyphShape::Missing().WithAdvance(advance);
    OutlineCollector collector(file->UnitsPerEm);
    FT_Outline_Funcs funcs{};
    funcs.move_to = &OutlineCollector::MoveTo;
    funcs.line_to = &OutlineCollector::LineTo;
    funcs.conic_to = &OutlineCollector::ConicTo;
    funcs.cubic_to = &OutlineCollector::CubicTo;
    if (FT_Outline_Decompose(&slot->outline, &funcs, &collector) != 0) return GlyphShape::Missing().WithAdvance(advance);
    std::vector<GlyphFigure> figures = collector.Finish();
    // A glyph with no contours, such as a space, keeps its advance with no figures.
    if (figures.empty()) return GlyphShape::Missing().WithAdvance(advance);
    return GlyphShape{advance, std::make_shared<const std::vector<GlyphFigure>>(std::move(figures))};
}

double FreeTypeGlyphSource::Kerning(const TextFace& face, int32_t left, int32_t right) {
    FontFile* file = Resolve(face);
    if (!file) return 0;
    uint32_t l = GlyphIndex(*file, left), r = GlyphIndex(*file, right);
    // Glyph indices above 0xFFFF cannot appear in the 16-bit kerning tables, so such pairs get 0.
    if (l == 0 || r == 0 || l > 0xFFFF || r > 0xFFFF) return 0;
    if (!file->KerningRead) {
        file->KerningRead = true;
        // Both tables are read once; either is empty when the font lacks it, and FontKerning gets
        // both.
        file->Kerning = FontKerning::Read(SfntTable(file->Face, "GPOS"), SfntTable(file->Face, "kern"), file->UnitsPerEm);
    }
    return file->Kerning ? file->Kerning->Pair(uint16_t(l), uint16_t(r)) : 0;
}

// Slot 1 holds the Korean list, slot 0 the other; both are built on first request and kept.
FontFamilyList FreeTypeGlyphSource::Families(bool korean) {
    FontFamilyList& cached = families_[korean ? 1 : 0];
    if (cached) return cached;
    auto list = std::make_shared<std::vector<FontFamilyName>>();
    FcPattern* pattern = FcPatternCreate();
    // Only family names and their languages are fetched, from outline fonts only.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr);
    FcFontSet* fonts = nullptr;
    if (pattern && objects) {
        FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
        fonts = FcFontList(config_, pattern, objects);
    }
    std::set<std::string> seen;
    for (int f = 0; fonts && f < fonts->nfont; ++f) {
        FcPattern* font = fonts->fonts[f];
        std::optional<std::string> first, english, hangul;
        FcChar8* family = nullptr;
        // FC_FAMILY and FC_FAMILYLANG run in parallel, so index i gives a name and its language.
        for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
            std::string name(reinterpret_cast<const char*>(family));
            FcChar8* lang = nullptr;
            std::string language;
            if (FcPatternGetString(font, FC_FAMILYLANG, i, &lang) == FcResultMatch)
                language = reinterpret_cast<const char*>(lang);
            if (!first) first = name;
            if (!english && (language == "en" || language.rfind("en-", 0) == 0)) english = name;
            if (!hangul && (language == "ko" || language.rfind("ko-", 0) == 0)) hangul = name;
        }
        // The English name when there is one, else the first listed; it dedupes entries and is the
        // Name of each entry.
        std::string name = english ? *english : (first ? *first : std::string());
        // Names beginning with '@' and families already listed through another file are skipped.
        if (name.empty() || name[0] == '@' || !seen.insert(name).second) continue;
        // Shown is the Hangul name only for the Korean list and only when the font has one.
        list->push_back({korean && hangul ? *hangul : name, name});
    }
    if (fonts) FcFontSetDestroy(fonts);
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    // Case-insensitive by Shown, with an exact comparison of Name breaking ties so the order is
    // fixed.
    std::stable_sort(list->begin(), list->end(), [](const FontFamilyName& a, const FontFamilyName& b) {
        if (LessIgnoringCase(a.Shown, b.Shown)) return true;
        if (LessIgnoringCase(b.Shown, a.Shown)) return false;
        return a.Name < b.Name;
    });
    cached = std::move(list);
    return cached;
}

}  // namespace ormolite::shell
