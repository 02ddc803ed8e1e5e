// A variable keeps the value it starts with when the call meant to replace it throws. GCC 12 at -O1 and
// above loses that starting value when an inlined lambda inside a try assigns a call's result that comes
// back in registers (a small optional or struct): dead-store elimination ignores the exception edge. The
// build turns the pass off for GCC. The self-test, the batch and the window all read such a variable after
// a guarded step fails. AddressSanitizer's instrumentation hides the fault, so the build compiles this file
// without it: the optimiser must see what it sees in a release build.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

struct TwoInts {
    int a;
    int b;
    bool operator==(const TwoInts&) const = default;
};

struct Flagged {
    int a;
    bool b;
};

template <typename T>
T Build(int seed) {
    if constexpr (std::is_same_v<T, TwoInts>) return TwoInts{seed, seed + 1};
    else if constexpr (std::is_same_v<T, Flagged>) return Flagged{seed, true};
    else if constexpr (std::is_same_v<T, std::string>) return std::to_string(seed);
    else return static_cast<T>(seed);
}

// The steps are opaque to the optimiser (no inlining, no knowledge across the call), so that it sees only
// "a call that may throw", as with a real step behind an interface;
// the cases are out of line, each a frame of its own whose variable lives on the stack.
template <typename T>
[[gnu::noipa]] T MakeOrThrow(bool fail, int seed) {
    if (fail) throw std::runtime_error("the step failed");
    return Build<T>(seed);
}

template <typename T>
[[gnu::noipa]] std::optional<T> MakeOptionalOrThrow(bool fail, int seed) {
    if (fail) throw std::runtime_error("the step failed");
    return Build<T>(seed);
}

template <typename F>
void Guard(F&& step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

template <typename T>
[[gnu::noinline]] bool OptionalStaysEmpty() {
    std::optional<T> value;
    Guard([&] { value = MakeOptionalOrThrow<T>(true, 7); });
    return !value.has_value();
}

[[gnu::noinline]] bool PlainStructKeepsItsValue() {
    Flagged value{-1, false};
    Guard([&] { value = MakeOrThrow<Flagged>(true, 7); });
    return value.a == -1 && !value.b;
}

[[gnu::noinline]] bool PlainIntKeepsItsValue() {
    int value = -1;
    Guard([&] { value = MakeOrThrow<int>(true, 7); });
    return value == -1;
}

[[gnu::noinline]] bool TryWithoutLambdaKeepsItsValue() {
    std::optional<double> value;
    try {
        value = MakeOptionalOrThrow<double>(true, 7);
    } catch (const std::exception&) {
    }
    return !value.has_value();
}

struct Case {
    const char* name;
    bool (*kept)();
};

const Case kCases[] = {
    {"optional<double>", OptionalStaysEmpty<double>},
    {"optional<int>", OptionalStaysEmpty<int>},
    {"optional<bool>", OptionalStaysEmpty<bool>},
    {"optional<two ints>", OptionalStaysEmpty<TwoInts>},
    {"optional<string>", OptionalStaysEmpty<std::string>},
    {"struct {int; bool} starting at {-1, false}", PlainStructKeepsItsValue},
    {"int starting at -1", PlainIntKeepsItsValue},
    {"optional<double> in a try without a lambda", TryWithoutLambdaKeepsItsValue},
};

// A lost starting value reads whatever the stack held before, which may be zero by chance ("empty"):
// the stack below the caller is filled first with bytes of 1, each a valid "true" (the optimiser may
// take a flag's byte for 0 or 1 only), so that a lost value reads as engaged and shows.
[[gnu::noinline]] void FillTheStackBelow() {
    volatile unsigned char junk[16384];
    for (size_t i = 0; i < sizeof junk; ++i) junk[i] = 1;
}

TEST(StartingValues, SurviveAThrowingCallInsideAGuard) {
    for (const Case& c : kCases) {
        FillTheStackBelow();
        EXPECT_TRUE(c.kept()) << c.name;
    }
}

TEST(StartingValues, AreReplacedWhenTheCallSucceeds) {
    // The same shapes with a step that returns, so that the table above cannot pass by never assigning.
    std::optional<TwoInts> pair;
    Guard([&] { pair = MakeOptionalOrThrow<TwoInts>(false, 3); });
    ASSERT_TRUE(pair.has_value());
    EXPECT_EQ(*pair, (TwoInts{3, 4}));
    Flagged flagged{-1, false};
    Guard([&] { flagged = MakeOrThrow<Flagged>(false, 7); });
    EXPECT_EQ(flagged.a, 7);
    EXPECT_TRUE(flagged.b);
}

}  // namespace
