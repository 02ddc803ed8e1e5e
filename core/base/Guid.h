#pragma once
// 128-bit identifiers (random version 4). Stored text is upper-case hyphenated 8-4-4-4-12; messages and
// automation answers use lower case. The 16 bytes are kept in the order the text shows them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ormolite {

class Guid {
public:
    constexpr Guid() = default;
    explicit constexpr Guid(const std::array<uint8_t, 16>& bytes) : bytes_(bytes) {}

    static Guid NewGuid();
    static const Guid Empty;
    // Accepts the hyphenated 36-character form in either case, optionally in braces; none otherwise.
    static std::optional<Guid> TryParse(std::string_view text);
    // As TryParse, but a FormatError when the text is not a GUID.
    static Guid Parse(std::string_view text);

    bool IsEmpty() const noexcept { return *this == Guid(); }
    const std::array<uint8_t, 16>& Bytes() const noexcept { return bytes_; }
    std::string ToString() const;         // lower case: messages, answers, printed forms
    std::string ToStorageString() const;  // upper case: stored files
    uint64_t Hash() const noexcept;

    friend bool operator==(const Guid&, const Guid&) = default;
    friend auto operator<=>(const Guid&, const Guid&) = default;

private:
    std::array<uint8_t, 16> bytes_{};
};

}  // namespace ormolite

template <>
struct std::hash<ormolite::Guid> {
    size_t operator()(const ormolite::Guid& g) const noexcept { return static_cast<size_t>(g.Hash()); }
};
