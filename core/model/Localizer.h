#pragma once
// The process-wide interface language and the texts in it.
//
// Texts come from TextTable; Localizer adds the current language, a notification when it changes,
// "{0}"-style formatting and the plain form of menu texts (used where a menu text is shown outside a
// menu: history step names, buttons). Reads are safe from any thread. The language is set by the UI
// thread (start-up, the language menu) and by the self-test; the callbacks run on the thread that set it.
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/base/Numeric.h"
#include "core/model/TextTable.h"

namespace ormolite {

class Localizer {
public:
    using Callback = std::function<void()>;
    using SubscriptionId = uint64_t;

    // English until the window shell sets it at start-up. Nothing resets it.
    static Language Current() noexcept;
    // Stores a different value and then calls every subscribed callback, in subscription order, on this
    // thread; the same value again does nothing. The callbacks are those subscribed when the call began:
    // one that subscribes or unsubscribes from inside a callback changes the next notification, not this
    // one. An exception from a callback leaves the new language set and skips the callbacks after it.
    static void SetCurrent(Language language);

    // Adds a callback, from any thread; the id removes it again.
    static SubscriptionId Subscribe(Callback callback);
    // Removes the callback; false when the id is not (or no longer) subscribed.
    static bool Unsubscribe(SubscriptionId id) noexcept;

    // Owns one subscription and removes it when destroyed (for owners that unsubscribe on disposal).
    class Subscription {
    public:
        Subscription() noexcept = default;
        explicit Subscription(Callback callback) : id_(Subscribe(std::move(callback))) {}
        Subscription(Subscription&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { Reset(); }
        void Reset() noexcept;
        bool Active() const noexcept { return id_ != 0; }

    private:
        SubscriptionId id_ = 0;
    };

    static std::string_view Text(TextKey key) { return TextTable::Lookup(key, Current()); }
    static std::string_view Text(TextKey key, Language language) { return TextTable::Lookup(key, language); }

    // The current-language text of the key with "{n}" replaced by the n-th argument (from 0). Each
    // placeholder is replaced once, left to right, so an argument that itself contains "{1}" stays as it
    // is. A placeholder without an argument stays as written, so a caller's mistake shows in the text
    // instead of failing while a menu or a frame is drawn.
    static std::string FormatWith(TextKey key, std::span<const std::string> arguments);

    // Format(key, a, b, …): the arguments become text first: strings as they are, integers in decimal,
    // doubles as their shortest round-trip text ("1.5"), bools as "True" / "False".
    template <class... Arguments>
    static std::string Format(TextKey key, const Arguments&... arguments) {
        const std::string texts[] = {std::string(), ArgumentText(arguments)...};
        return FormatWith(key, std::span<const std::string>(texts + 1, sizeof...(Arguments)));
    }

    // The plain form of a menu text: every bracketed mnemonic "(&X)" removed (an opening bracket, "&", one
    // character other than a line feed, a closing bracket), then every remaining "&", then all trailing
    // "…", then white space at both ends. "열기(&O)…" and "&Open…" give 열기 and Open.
    static std::string Plain(std::string_view text);

    // The language named in the settings file: "ko" or "ko-kr" give Korean, "en", "en-us" or "en-gb"
    // English, compared after trimming white space, in any letter case. Anything else gives none.
    static std::optional<Language> Parse(std::optional<std::string_view> name);

private:
    template <class T>
    static std::string ArgumentText(const T& value) {
        if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            return std::string(std::string_view(value));
        } else if constexpr (std::is_same_v<T, bool>) {
            return value ? "True" : "False";
        } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, char8_t> ||
                             std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t> ||
                             std::is_same_v<T, wchar_t>) {
            static_assert(!std::is_same_v<T, T>, "pass characters as text");
        } else if constexpr (std::is_integral_v<T>) {
            return std::to_string(value);
        } else if constexpr (std::is_same_v<T, float>) {
            return FormatFloat(value);
        } else if constexpr (std::is_floating_point_v<T>) {
            return FormatDouble(static_cast<double>(value));
        } else {
            static_assert(!std::is_same_v<T, T>, "no text form for this argument type");
        }
    }
};

}  // namespace ormolite
