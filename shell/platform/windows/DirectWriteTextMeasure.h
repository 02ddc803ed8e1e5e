#pragma once
// The chrome's text on Windows: DirectWrite text formats made from the toolkit's TextFormat records,
// and the measurer that sizes text with them.
//
// The painter draws with layouts this measurer makes (Layout), so a width the chrome measures is the
// width the device draws. A format is made once per distinct record and kept:
// the toolkit uses five per language and scale, and they are asked for on every text of every frame.
// A family that the system lacks, or whose font lacks the language's letters, is replaced by an installed
// one that writes them (InstalledFamily): the interface's families are Windows' own, and a system without
// them still shows its texts.
// Failures are invalid-operation errors "<call> failed: 0x<8 upper-case hex digits>". UI thread only.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <windows.h>
#include <dwrite.h>
#include <wrl/client.h>

#include "shell/chrome/ChromePainter.h"
#include "shell/platform/windows/DirectWriteFamilies.h"

namespace ormolite::shell {

class DirectWriteTextMeasure final : public ITextMeasure {
public:
    // "DWriteCreateFactory failed: 0x..." when DirectWrite cannot start.
    DirectWriteTextMeasure();
    DirectWriteTextMeasure(const DirectWriteTextMeasure&) = delete;
    DirectWriteTextMeasure& operator=(const DirectWriteTextMeasure&) = delete;

    // The width without trailing white space and the height of the laid-out text. Sizes that are not
    // positive numbers lay out as 0.
    Size Measure(std::string_view text, const TextFormat& format, float maxWidth, float maxHeight) override;
    // The characters that a layout of the text in the format draws with the empty glyph (a box), as the
    // device would draw them: the glyph runs of the layout are read back, DirectWrite's own fallback
    // included.
    std::u32string MissingGlyphs(std::string_view text, const TextFormat& format) override;

    // The DirectWrite format of a record, made on first use ("CreateTextFormat failed: 0x...").
    IDWriteTextFormat* FormatOf(const TextFormat& format);
    // A layout of the text in the format within a box of the given size ("CreateTextLayout failed: 0x...").
    // A character that the format's family lacks (a symbol, a letter of another script) is laid out in an
    // installed family that writes it, by the same rule as text layers, so it never shows as a box where
    // DirectWrite's own fallback has nothing (Wine).
    Microsoft::WRL::ComPtr<IDWriteTextLayout> Layout(std::string_view text, const TextFormat& format, float maxWidth,
                                                     float maxHeight);
    IDWriteFactory* Factory() const noexcept { return factory_.Get(); }
    // Distinct formats made so far.
    size_t FormatCount() const noexcept { return formats_.size(); }

    // The family a format of this family and locale is made with: the first of the family itself, the
    // interface's listed families for the locale (Fallbacks), the system's fallback for the locale's
    // letters and every installed family, whose font writes a sample of the locale's letters and the
    // digits (FamilyChoice); the family itself when none does. A family the system lacks would leave every
    // layout without a font, and one that only claims the language draws boxes.
    const std::wstring& InstalledFamily(const std::string& family, const std::string& locale);
    // The families tried after the interface's own for a locale: Windows' other faces for the language,
    // then those of common Linux font packages (Wine).
    static const std::vector<std::string>& Fallbacks(const std::string& locale);

private:
    // The family that draws a character the face lacks: the interface's listed families of both languages
    // first, then the stand-in rule; empty when the face writes it or no family does.
    std::wstring StandInFor(const TextFace& face, char32_t c);

    Microsoft::WRL::ComPtr<IDWriteFactory> factory_;
    Microsoft::WRL::ComPtr<IDWriteFontCollection> collection_;
    std::unique_ptr<DirectWriteFamilies> catalogue_;  // made with the collection
    std::unique_ptr<StandInFamilies> standIns_;       // over the catalogue
    std::unordered_map<std::string, std::wstring> families_;
    // Per face (family and weight), what StandInFor answered for each character: layouts ask for the same
    // characters on every frame.
    std::unordered_map<std::string, std::unordered_map<char32_t, std::wstring>> standInFor_;
    // Keyed by the record's printed form, which holds every member.
    std::unordered_map<std::string, Microsoft::WRL::ComPtr<IDWriteTextFormat>> formats_;
};

}  // namespace ormolite::shell
