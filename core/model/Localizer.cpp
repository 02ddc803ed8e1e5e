#include "core/model/Localizer.h"

#include "core/base/Utf16.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace ormolite {

namespace {

// The language as its raw value: a Language may hold a number that is no member (it reads as English).
std::atomic<int32_t> g_current{static_cast<int32_t>(Language::English)};

struct Subscriber {
    Localizer::SubscriptionId Id;
    std::shared_ptr<const Localizer::Callback> Call;
};
using SubscriberList = std::vector<Subscriber>;

// The callbacks live in an immutable list that is replaced as a whole by compare-and-swap, so adding and
// removing never block a notification and a notification walks a list that nobody changes under it.
std::atomic<std::shared_ptr<const SubscriberList>>& Subscribers() {
    static std::atomic<std::shared_ptr<const SubscriberList>> list{std::make_shared<const SubscriberList>()};
    return list;
}

std::atomic<Localizer::SubscriptionId> g_nextId{1};


constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

}  // namespace

Language Localizer::Current() noexcept {
    return static_cast<Language>(g_current.load(std::memory_order_acquire));
}

void Localizer::SetCurrent(Language language) {
    int32_t previous = g_current.exchange(static_cast<int32_t>(language), std::memory_order_acq_rel);
    if (previous == static_cast<int32_t>(language)) return;
    std::shared_ptr<const SubscriberList> list = Subscribers().load();
    for (const Subscriber& s : *list) (*s.Call)();
}

Localizer::SubscriptionId Localizer::Subscribe(Callback callback) {
    auto call = std::make_shared<const Callback>(std::move(callback));
    SubscriptionId id = g_nextId.fetch_add(1, std::memory_order_relaxed);
    auto& slot = Subscribers();
    std::shared_ptr<const SubscriberList> seen = slot.load();
    for (;;) {
        auto next = std::make_shared<SubscriberList>(*seen);
        next->push_back({id, call});
        if (slot.compare_exchange_weak(seen, std::shared_ptr<const SubscriberList>(std::move(next)))) return id;
    }
}

bool Localizer::Unsubscribe(SubscriptionId id) noexcept {
    auto& slot = Subscribers();
    std::shared_ptr<const SubscriberList> seen = slot.load();
    for (;;) {
        auto it = std::find_if(seen->begin(), seen->end(), [id](const Subscriber& s) { return s.Id == id; });
        if (it == seen->end()) return false;
        // Copying the list may fail only for lack of memory; a process in that state cannot go on.
        auto next = std::make_shared<SubscriberList>();
        next->reserve(seen->size() - 1);
        for (const Subscriber& s : *seen) {
            if (s.Id != id) next->push_back(s);
        }
        if (slot.compare_exchange_weak(seen, std::shared_ptr<const SubscriberList>(std::move(next)))) return true;
    }
}

Localizer::Subscription& Localizer::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        Reset();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void Localizer::Subscription::Reset() noexcept {
    if (id_ != 0) Unsubscribe(std::exchange(id_, 0));
}

std::string Localizer::FormatWith(TextKey key, std::span<const std::string> arguments) {
    std::string_view text = Text(key);
    std::string out;
    out.reserve(text.size() + 16 * arguments.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '{') {
            size_t j = i + 1;
            size_t index = 0;
            bool digits = false;
            while (j < text.size() && text[j] >= '0' && text[j] <= '9' && index <= arguments.size()) {
                index = index * 10 + static_cast<size_t>(text[j] - '0');
                digits = true;
                ++j;
            }
            if (digits && j < text.size() && text[j] == '}' && index < arguments.size()) {
                out += arguments[index];
                i = j + 1;
                continue;
            }
        }
        out += text[i];
        ++i;
    }
    return out;
}

std::string Localizer::Plain(std::string_view text) {
    // 1. Bracketed mnemonics, left to right without overlaps. The character between "&" and ")" is one
    //    UTF-16 unit, so a character outside the Basic Multilingual Plane (two units) is no mnemonic.
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '(' && i + 2 < text.size() && text[i + 1] == '&' && text[i + 2] != '\n') {
            size_t end = i + 2;
            char32_t mnemonic = DecodeUtf8At(text, end);
            size_t n = end - (i + 2);
            if (mnemonic < 0x10000 && end < text.size() && text[end] == ')') {
                i += 3 + n;
                continue;
            }
        }
        out += text[i];
        ++i;
    }
    // 2. Every remaining "&".
    std::erase(out, '&');
    // 3. Every trailing ellipsis, before trimming, so an ellipsis followed by spaces stays.
    std::string_view rest = out;
    while (rest.ends_with(kEllipsis)) rest.remove_suffix(kEllipsis.size());
    // 4. White space at both ends.
    return std::string(TrimWhiteSpace(rest));
}

std::optional<Language> Localizer::Parse(std::optional<std::string_view> name) {
    if (!name) return std::nullopt;
    std::string_view trimmed = TrimWhiteSpace(*name);
    // Lower-casing with culture-independent rules; of the characters outside ASCII only the Kelvin sign
    // lower-cases to an ASCII letter that the names use ("k").
    std::string lower;
    for (size_t i = 0; i < trimmed.size();) {
        size_t next = i;
        char32_t c = DecodeUtf8At(trimmed, next);
        size_t n = next - i;
        if (c == 0x212A) {
            lower += 'k';
        } else if (n == 1 && c >= 'A' && c <= 'Z') {
            lower += static_cast<char>(c - 'A' + 'a');
        } else {
            lower.append(trimmed.substr(i, n));
        }
        i += n;
    }
    if (lower == "ko" || lower == "ko-kr") return Language::Korean;
    if (lower == "en" || lower == "en-us" || lower == "en-gb") return Language::English;
    return std::nullopt;
}

}  // namespace ormolite
