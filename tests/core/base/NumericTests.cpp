#include "core/base/Numeric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <time.h>
#endif

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/ParallelFor.h"
#include "core/base/Utf16.h"

namespace ormolite {
namespace {

TEST(Rounding, ThreeRulesAndSaturation) {
    struct Case {
        double v, away, even;
        int32_t truncated;
    };
    const Case cases[] = {
        {2.5, 3, 2, 2},   {-2.5, -3, -2, -2}, {0.49999999999999994, 0, 0, 0}, {1.5, 2, 2, 1},
        {-0.5, -1, -0.0, 0}, {7.0, 7, 7, 7}, {-1.7, -2, -2, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoundHalfAway(c.v), c.away) << c.v;
        EXPECT_EQ(RoundHalfEven(c.v), c.even) << c.v;
        EXPECT_EQ(ToInt32(c.v), c.truncated) << c.v;
    }
    EXPECT_EQ(ToInt32(NAN), 0);
    EXPECT_EQ(ToInt32(3.0e9), INT32_MAX);
    EXPECT_EQ(ToInt32(2147483648.0), INT32_MAX);
    EXPECT_EQ(ToInt32(-2147483648.0), INT32_MIN);
    EXPECT_EQ(ToInt32(-1e300), INT32_MIN);
    EXPECT_EQ(ToInt32(INFINITY), INT32_MAX);
    EXPECT_EQ(RoundToInt32(2147483647.5), INT32_MAX);
}

TEST(NumberText, InvariantShortestAndFixedForms) {
    EXPECT_EQ(FormatDouble(0.1), "0.1");
    EXPECT_EQ(FormatDouble(1.0), "1");
    EXPECT_EQ(FormatDouble(-2.5), "-2.5");
    EXPECT_EQ(FormatDouble(1e21), "1e+21");
    EXPECT_EQ(FormatDouble(NAN), "NaN");
    EXPECT_EQ(FormatDouble(-INFINITY), "-Infinity");
    struct Case {
        double v;
        int minDecimals, maxDecimals;
        const char* text;
    };
    const Case cases[] = {
        {1.005, 0, 2, "1"},    // 1.005 is 1.00499999... in binary
        {2.345, 0, 2, "2.35"}, {0.125, 0, 2, "0.13"}, {-0.125, 0, 2, "-0.13"}, {3.0, 0, 2, "3"},
        {3.0, 1, 1, "3.0"},    {0.96, 1, 1, "1.0"},   {9.999, 0, 2, "10"},     {-0.001, 0, 2, "0"},
        {12345678.5, 0, 0, "12345679"}, {0.5, 0, 0, "1"},  {2.5, 0, 0, "3"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatFixed(c.v, c.minDecimals, c.maxDecimals), c.text) << c.v;
    EXPECT_EQ(FormatPercent0(0.505), "51 %");
    double parsed = 0;
    EXPECT_TRUE(TryParseDouble("1.25", parsed));
    EXPECT_EQ(parsed, 1.25);
    EXPECT_FALSE(TryParseDouble("1,25", parsed));
    EXPECT_FALSE(TryParseDouble("", parsed));
    EXPECT_FALSE(TryParseDouble("1.5x", parsed));
    EXPECT_FALSE(TryParseDouble("+-5", parsed));
    EXPECT_TRUE(TryParseDouble("+5", parsed));
    int64_t whole = 0;
    EXPECT_FALSE(TryParseInt64("+", whole));
    EXPECT_TRUE(TryParseInt64("-12", whole));
    EXPECT_EQ(whole, -12);
}

TEST(Utf16Text, CountsAndIndexesInUtf16Units) {
    const std::string korean = "\xED\x95\x9C\xEA\xB8\x80";  // two syllables
    const std::string emoji = "a\xF0\x9F\x98\x80" "b";     // a, one emoji (two units), b
    EXPECT_EQ(Utf16Length(korean), 2);
    EXPECT_EQ(Utf16Length(emoji), 4);
    EXPECT_EQ(Utf16Substring(korean, 1, 1), "\xEA\xB8\x80");
    EXPECT_EQ(Utf16Substring(emoji, 3, 5), "b");
    EXPECT_EQ(Utf16Substring(emoji, 1, 2), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8OffsetOfUtf16Index(emoji, 2), 1u) << "inside a surrogate pair moves to the character's start";
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(emoji)), emoji);
    EXPECT_EQ(Utf8ToUtf16(emoji).size(), 4u);
    // Malformed input never fails: each bad byte is one U+FFFD.
    EXPECT_EQ(Utf16Length("\xFF\xC3"), 2);
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(DecodeUtf8("\xE0\x80\x80").size(), 3u) << "overlong forms are malformed";
}

TEST(Guid, TextFormsAndVersion) {
    Guid g = Guid::Parse("0f8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(g.ToString(), "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(g.ToStorageString(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(Guid::TryParse("{0f8fad5b-d9cb-469f-a165-70867728950e}"), g);
    EXPECT_FALSE(Guid::TryParse("0f8fad5b-d9cb-469f-a165-70867728950"));
    EXPECT_FALSE(Guid::TryParse("0f8fad5bxd9cb-469f-a165-70867728950e"));
    EXPECT_THROW(Guid::Parse("nope"), FormatError);
    std::set<Guid> seen;
    for (int i = 0; i < 1000; ++i) {
        Guid n = Guid::NewGuid();
        EXPECT_EQ(n.Bytes()[6] >> 4, 4);
        EXPECT_EQ(n.Bytes()[8] & 0xC0, 0x80);
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_TRUE(Guid().IsEmpty());
}

TEST(ParallelFor, CoversEveryIndexOnceAndRethrows) {
    for (int threads : {1, 0}) {
        SetParallelism(threads);
        std::vector<std::atomic<int>> hits(10007);
        ParallelFor(0, 10007, [&](int64_t i) { hits[i].fetch_add(1); });
        for (auto& h : hits) ASSERT_EQ(h.load(), 1);
        std::atomic<int> nested{0};
        ParallelFor(0, 16, [&](int64_t) { ParallelFor(0, 16, [&](int64_t) { nested.fetch_add(1); }); });
        EXPECT_EQ(nested.load(), 256);
        EXPECT_THROW(ParallelFor(0, 1000, [](int64_t i) {
                         if (i == 500) throw InvalidOperationError("stop");
                     }),
                     InvalidOperationError);
    }
    SetParallelism(0);
    ParallelFor(5, 5, [](int64_t) { FAIL(); });
}

// A program allowed one processor runs its loops on the calling thread: workers it could not run beside
// the caller would only take turns with it. The test program runs held to one processor as
// ormolite_one_processor, which says so in ORMOLITE_HELD_TO_ONE_PROCESSOR.
TEST(ParallelFor, AProgramHeldToOneProcessorRunsLoopsOnTheCaller) {
    if (!std::getenv("ORMOLITE_HELD_TO_ONE_PROCESSOR")) GTEST_SKIP() << "runs held to one processor only";
    SetParallelism(0);
    EXPECT_EQ(Parallelism(), 1);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> elsewhere{0};
    ParallelForChunks(0, 64, 1, [&](int64_t, int64_t) {
        if (std::this_thread::get_id() != caller) elsewhere.fetch_add(1);
    });
    EXPECT_EQ(elsewhere.load(), 0);
}

// Chunks of the size asked, each index once, the last chunk shorter; a failure reaches the caller.
TEST(ParallelFor, ChunksOfTheSizeAskedCoverEveryIndexOnce) {
    for (int threads : {1, 0}) {
        SetParallelism(threads);
        for (const int64_t chunk : {int64_t(1), int64_t(3), int64_t(64), int64_t(5000), int64_t(0)}) {
            SCOPED_TRACE(chunk);
            std::vector<std::atomic<int>> hits(1001);
            std::atomic<bool> sized{true};
            ParallelForChunks(0, 1001, chunk, [&](int64_t lo, int64_t hi) {
                const int64_t step = std::max<int64_t>(1, chunk);
                if (hi - lo != std::min<int64_t>(step, 1001 - lo) || lo % step != 0) sized = false;
                for (int64_t i = lo; i < hi; ++i) hits[size_t(i)].fetch_add(1);
            });
            EXPECT_TRUE(sized);
            for (auto& h : hits) ASSERT_EQ(h.load(), 1);
        }
        EXPECT_THROW(ParallelForChunks(0, 100, 1, [](int64_t lo, int64_t) {
                         if (lo == 50) throw InvalidOperationError("stop");
                     }),
                     InvalidOperationError);
        ParallelForChunks(7, 7, 1, [](int64_t, int64_t) { FAIL(); });
    }
    SetParallelism(0);
}

// Loops started at once from threads outside the pool, over and over: every loop finishes with every
// index run once, whether the workers are awake, watching for work or asleep. The two-chunk loops end
// before most helpers reach them, so helpers often find a loop whose caller is already returning.
TEST(ParallelFor, LoopsFromManyThreadsAllFinish) {
    std::vector<std::thread> callers;
    std::atomic<int64_t> total{0};
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&, t] {
            for (int round = 0; round < 300; ++round) {
                std::atomic<int64_t> sum{0};
                ParallelForRange(0, 1000 + t, 7, [&](int64_t lo, int64_t hi) {
                    for (int64_t i = lo; i < hi; ++i) sum.fetch_add(i);
                });
                const int64_t n = 1000 + t;
                EXPECT_EQ(sum.load(), n * (n - 1) / 2);
                for (int tiny = 0; tiny < 20; ++tiny) {
                    int64_t halves[2] = {0, 0};
                    ParallelForChunks(0, 2, 1, [&](int64_t lo, int64_t) { halves[lo] = lo + 1; });
                    EXPECT_EQ(halves[0] + halves[1], 3);
                }
                total.fetch_add(1);
                // Now and then long enough for the workers to fall asleep.
                if (round % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    for (auto& c : callers) c.join();
    EXPECT_EQ(total.load(), 1200);
}

// Each time after the workers have fallen asleep, a loop of one chunk per thread whose chunks wait for
// one another: it ends only when every worker was woken and took part (a chunk gives up after ten seconds,
// so a worker left asleep fails the test instead of hanging it). Every other round a two-chunk loop comes
// first, over before most workers can arrive: the workers it woke must still take the next loop.
TEST(ParallelFor, EveryWorkerWakesForALoopAfterIdle) {
    SetParallelism(0);
    const int threads = Parallelism();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (round % 2) {
            int64_t halves[2] = {0, 0};
            ParallelForChunks(0, 2, 1, [&](int64_t lo, int64_t) { halves[lo] = lo + 1; });
            EXPECT_EQ(halves[0] + halves[1], 3);
        }
        std::atomic<int> arrived{0};
        std::atomic<bool> together{true};
        ParallelForChunks(0, threads, 1, [&](int64_t, int64_t) {
            arrived.fetch_add(1);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (arrived.load() < threads) {
                if (std::chrono::steady_clock::now() > until) {
                    together = false;
                    return;
                }
                std::this_thread::yield();
            }
        });
        ASSERT_TRUE(together) << arrived.load() << " of " << threads << " threads took part";
    }
}

#if defined(__linux__)
// An idle program sleeps: once the workers' short watch for work is over, a pool that just ran loops
// takes next to no processor time (spinning workers would take the whole wait, once per worker).
TEST(ParallelFor, IdlePoolTakesNoProcessorTime) {
    SetParallelism(0);
    const auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    for (int i = 0; i < 50; ++i) ParallelForChunks(0, 64, 1, [](int64_t, int64_t) {});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double before = cpu();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(cpu() - before, 0.05);
}
#endif

TEST(Errors, StableKindNames) {
    EXPECT_STREQ(KindNameOf(InvalidOperationError("x")), "InvalidOperationException");
    EXPECT_STREQ(KindNameOf(ArgumentOutOfRangeError("y")), "ArgumentOutOfRangeException");
    EXPECT_STREQ(KindNameOf(ArgumentNullError("z")), "ArgumentNullException");
    EXPECT_STREQ(KindNameOf(ObjectDisposedError("PixelBuffer")), "ObjectDisposedException");
    EXPECT_STREQ(KindNameOf(IoError("disk")), "IOException");
    EXPECT_STREQ(KindNameOf(std::bad_alloc()), "OutOfMemoryException");
    EXPECT_EQ(ArgumentOutOfRangeError("y").ParamName(), "y");
}

}  // namespace
}  // namespace ormolite
