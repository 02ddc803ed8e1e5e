#pragma once
// A font family as the font controls and the automation font list show it. Shared by the platforms'
// glyph sources (DirectWrite on Windows, fontconfig on Linux).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ormolite::shell {

// Shown is the family's Korean name when Korean names were asked for and the family has one, else Name
// (its English name, or its first name when it has no English one).
struct FontFamilyName {
    std::string Shown;
    std::string Name;

    friend bool operator==(const FontFamilyName&, const FontFamilyName&) = default;
    uint64_t Hash() const;
    std::string ToString() const;
};

using FontFamilyList = std::shared_ptr<const std::vector<FontFamilyName>>;

}  // namespace ormolite::shell
