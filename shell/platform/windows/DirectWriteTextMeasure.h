#pragma once
// The chrome's text on Windows: DirectWrite text formats made from the toolkit's TextFormat records,
// and the measurer that sizes text with them.
//
// The painter draws with layouts this measurer makes (Layout), so a width the chrome measures is the
// width the device draws. A format is made once per distinct record and kept:
// the toolkit uses five per language and scale, and they are asked for on every text of every frame.
// A family the system does not have is replaced by one it has (InstalledFamily): the interface's
// families are Windows' own, and a system without them still shows its texts.
// Failures are invalid-operation errors "<call> failed: 0x<8 upper-case hex digits>". UI thread only.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include <windows.h>
#include <dwrite.h>
#include <wrl/client.h>

#include "shell/chrome/ChromePainter.h"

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

    // The DirectWrite format of a record, made on first use ("CreateTextFormat failed: 0x...").
    IDWriteTextFormat* FormatOf(const TextFormat& format);
    // A layout of the text in the format within a box of the given size ("CreateTextLayout failed: 0x...").
    Microsoft::WRL::ComPtr<IDWriteTextLayout> Layout(std::string_view text, const TextFormat& format, float maxWidth,
                                                     float maxHeight);
    IDWriteFactory* Factory() const noexcept { return factory_.Get(); }
    // Distinct formats made so far.
    size_t FormatCount() const noexcept { return formats_.size(); }

    // The family a format of this family and locale is made with: the family itself when it is
    // installed; else the face the system's font mapper puts in its place, or the system's message font
    // (what Windows draws its own dialogs with), or that font's stand-in, whichever is installed and
    // writes the locale's letters (Hangul for Korean, Latin otherwise); else the first installed family
    // that writes them. A family the system lacks would leave every layout without a font.
    const std::wstring& InstalledFamily(const std::string& family, const std::string& locale);

private:
    Microsoft::WRL::ComPtr<IDWriteFactory> factory_;
    Microsoft::WRL::ComPtr<IDWriteFontCollection> collection_;
    std::unordered_map<std::string, std::wstring> families_;
    // Keyed by the record's printed form, which holds every member.
    std::unordered_map<std::string, Microsoft::WRL::ComPtr<IDWriteTextFormat>> formats_;
};

}  // namespace ormolite::shell
