#pragma once
// Type layers of a PSD ("TySh") read into editable text (PsdTypeBlock writes them).
//
// Only plain horizontal point text at a positive, even scale is read; whatever else (rotated, skewed,
// flipped or unevenly scaled type, paragraph boxes, missing or malformed engine data) reads as nothing and
// the importer keeps the layer's pixels. Styles the model cannot hold are merged or dropped and reported
// through Simplified. The font of the text and of its styles is still a PostScript name here; the
// importer resolves it against the installed families.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Record.h"
#include "core/model/LayerText.h"
#include "core/psd/EngineData.h"
#include "core/psd/PsdDescriptor.h"
#include "core/psd/PsdReader.h"

namespace ormolite {

struct PsdTypeLayer {
    LayerText Text;              // Font (and the fonts of its runs) hold PostScript names
    std::string PostScriptName;  // the main style's font; empty when the file names none
    bool Simplified = false;     // something of the type could not be kept
    double AnchorX = 0, AnchorY = 0;  // the type transform's translation, document pixels

    static constexpr std::string_view TypeName = "PsdTypeLayer";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Text", &PsdTypeLayer::Text),
                          RecordMember("PostScriptName", &PsdTypeLayer::PostScriptName),
                          RecordMember("Simplified", &PsdTypeLayer::Simplified),
                          RecordMember("AnchorX", &PsdTypeLayer::AnchorX),
                          RecordMember("AnchorY", &PsdTypeLayer::AnchorY)};
    }
    friend bool operator==(const PsdTypeLayer& a, const PsdTypeLayer& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }
};

namespace PsdType {

// The type layer of a "TySh" body, or none when it is not text this program can edit. Descriptor faults
// (a descriptor that runs past the block) raise the PSD format error.
std::optional<PsdTypeLayer> Read(PsdReader reader);

// The style of a warp name (PsdTypeBlock::WarpName) for the fifteen styles that bend; none for
// "warpNone" and unknown names.
std::optional<TextWarpStyle> WarpStyleOf(std::string_view name);

// A warp descriptor as a warp (none when its style is not one of the fifteen) and whether it was vertical.
std::pair<std::optional<TextWarp>, bool> Warp(const PsdDescriptor& warp);

// ---- engine-data lookups, exposed for the tests ----

// The value at a path of nested dictionary keys, or null.
const EngineValue* Path(const EngineValue& root, std::initializer_list<std::string_view> keys);
std::optional<double> Number(const EngineValue* value);
// A boolean as it is, a number as "not 0", anything else absent.
std::optional<bool> Bool(const EngineValue* value);

struct Styles {
    EngineValue Main;  // the main character style (a dictionary)
    std::vector<std::pair<EngineValue, int32_t>> Runs;  // runs of positive effective length, in order
    bool Simplified = false;
};
// The character styles of the engine dictionary D over resources R for an editor text of `length` units.
Styles StylesOf(const EngineValue& d, const EngineValue& r, int64_t length);
// The text that tells two character styles apart.
std::string Signature(const EngineValue& style);
// The paragraph-level settings a style carries (leading, tracking, caps).
std::string BlockSignature(const EngineValue& style);

}  // namespace PsdType

}  // namespace ormolite
