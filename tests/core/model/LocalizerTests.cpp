/*
 * Tests the process-wide language switch in Localizer: which changes notify subscribers, what the
 * callbacks see, and what happens when callbacks subscribe, unsubscribe or throw while a
 * notification is running. They also check that concurrent subscribing stays consistent, and how
 * Format, Plain and Parse turn table texts and language names into strings. Tests that call
 * SetCurrent use the fixture, which saves the language before each test and restores it
 * afterwards. This keeps the order in which tests run from mattering.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/model/Localizer.h"

namespace ormolite {
namespace {

// The language is process-wide: every test puts it back.
class LocalizerTest : public ::testing::Test {
protected:
    // Reads the language before the test body runs, so TearDown restores whatever was active then.
    // The English initialiser is overwritten here and only matters if SetUp never ran.
    void SetUp() override { saved_ = Localizer::Current(); }
    void TearDown() override { Localizer::SetCurrent(saved_); }

private:
    Language saved_ = Language::English;
};

TEST_F(LocalizerTest, SwitchingTheLanguageChangesTextsAndNotifiesOnlyOnChange) {
    Localizer::SetCurrent(Language::English);
    std::vector<std::string> calls;
    std::vector<Language> seen;
    // This callback also records Current() at the moment it runs. That is how the test proves the
    // new value is stored before any subscriber is called.
    Localizer::Subscription first([&] {
        calls.push_back("first");
        seen.push_back(Localizer::Current());
    });
    Localizer::Subscription second([&] { calls.push_back("second"); });

    // Setting the language it already has must not notify anyone, so calls stays empty.
    Localizer::SetCurrent(Language::English);  // the value it already has
    EXPECT_TRUE(calls.empty());

    // Both callbacks fire once each, in the order they subscribed.
    Localizer::SetCurrent(Language::Korean);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(seen, std::vector<Language>{Language::Korean}) << "callbacks run after the value is stored";
    EXPECT_EQ(Localizer::Text(TextKey::MenuFile), "파일(&F)");
    EXPECT_EQ(Localizer::Text(TextKey::MenuFile, Language::English), "&File");

    // Repeating Korean leaves the count at 2, because only a real change notifies.
    Localizer::SetCurrent(Language::Korean);
    EXPECT_EQ(calls.size(), 2u);

    // After Reset, second no longer reacts. The next change therefore adds only "first".
    second.Reset();
    EXPECT_FALSE(second.Active());
    Localizer::SetCurrent(Language::English);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "first"}));
    EXPECT_EQ(Localizer::Text(TextKey::MenuFile), "&File");
}

TEST_F(LocalizerTest, UnknownLanguageValuesReadAsEnglishButStillCountAsAChange) {
    Localizer::SetCurrent(Language::English);
    int calls = 0;
    Localizer::Subscription s([&] { ++calls; });
    // 7 is not a named enumerator, but it still differs from English, so subscribers fire once.
    // The Text lookup below then falls back to English strings.
    Localizer::SetCurrent(static_cast<Language>(7));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Localizer::Text(TextKey::HistoryEdit), "Edit");
}

TEST_F(LocalizerTest, CallbacksMaySubscribeAndUnsubscribeWhileBeingNotified) {
    Localizer::SetCurrent(Language::English);
    int late = 0, victim = 0;
    // A bare id from Subscribe stays registered until Unsubscribe is called with it. It is not
    // tied to a scope the way a Subscription object is.
    Localizer::SubscriptionId victimId = Localizer::Subscribe([&] { ++victim; });
    Localizer::Subscription lateOne;
    // Like a menu bar that rebuilds itself: it replaces subscriptions from inside the notification.
    Localizer::Subscription rebuild([&] {
        // The Active check creates lateOne only on the first notification. Without it, every
        // language change would replace the subscription again.
        if (!lateOne.Active()) lateOne = Localizer::Subscription([&] { ++late; });
        Localizer::Unsubscribe(victimId);
    });

    // Traced: on the switch to Korean, rebuild adds lateOne and removes victim. victim still runs
    // once because the pass uses the list as it was at the start, and lateOne is not called. On
    // the switch back, only lateOne is new, so late becomes 1 and victim stays 1.
    Localizer::SetCurrent(Language::Korean);
    EXPECT_EQ(victim, 1) << "the notification walks the list as it was when it began";
    EXPECT_EQ(late, 0);
    Localizer::SetCurrent(Language::English);
    EXPECT_EQ(victim, 1);
    EXPECT_EQ(late, 1);
    // Returns false because the id was already removed inside the first notification.
    EXPECT_FALSE(Localizer::Unsubscribe(victimId));
}

TEST_F(LocalizerTest, AThrowingCallbackLeavesTheLanguageSet) {
    Localizer::SetCurrent(Language::English);
    int after = 0;
    Localizer::Subscription thrower([] { throw std::runtime_error("settings not saved"); });
    Localizer::Subscription next([&] { ++after; });
    // The exception leaves SetCurrent. The language is already stored by then, and the subscriber
    // after the thrower never runs.
    EXPECT_THROW(Localizer::SetCurrent(Language::Korean), std::runtime_error);
    EXPECT_EQ(Localizer::Current(), Language::Korean);
    EXPECT_EQ(after, 0);
}

// Subscribers come and go on several threads while another thread switches the language; every
// subscription is removed exactly once and the list ends empty.
TEST_F(LocalizerTest, SubscriptionsFromManyThreadsStayConsistent) {
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    // Keeps sending notifications so they race with the workers' Subscribe and Unsubscribe calls.
    std::thread switcher([&] {
        bool korean = false;
        while (!stop.load()) {
            korean = !korean;
            Localizer::SetCurrent(korean ? Language::Korean : Language::English);
        }
    });
    std::vector<std::thread> workers;
    std::atomic<int> removed{0};
    for (int t = 0; t < 6; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                auto id = Localizer::Subscribe([&] { calls.fetch_add(1); });
                // Only the first Unsubscribe of an id returns true, and the next line checks that
                // a second call returns false. Six workers times 300 rounds gives the expected
                // 1800.
                if (Localizer::Unsubscribe(id)) removed.fetch_add(1);
                EXPECT_FALSE(Localizer::Unsubscribe(id));
            }
        });
    }
    for (auto& w : workers) w.join();
    // stop is set only after every worker has joined, so switching runs for the whole time the
    // workers are active.
    stop = true;
    switcher.join();
    EXPECT_EQ(removed.load(), 6 * 300);

    int before = calls.load();
    // Switching to whichever language is not current forces a real change. Because every
    // subscription was removed, the counter must not move.
    Localizer::SetCurrent(Localizer::Current() == Language::Korean ? Language::English : Language::Korean);
    EXPECT_EQ(calls.load(), before) << "no callback is left behind";
}

TEST_F(LocalizerTest, FormatFillsPlaceholdersWhereEachLanguagePutsThem) {
    Localizer::SetCurrent(Language::English);
    EXPECT_EQ(Localizer::Format(TextKey::HistoryEditAdjustmentLayer, "Levels"), "Edit Levels Layer");
    // Arguments may be integers, strings or doubles. Each fills its numbered placeholder in the
    // text for the current language.
    EXPECT_EQ(Localizer::Format(TextKey::StatusDocumentSize, 1600, 1000), "1600 × 1000 px");
    EXPECT_EQ(Localizer::Format(TextKey::NoteJpegSize, 8, 6, std::string("1.2 MB")), "8 × 6 px · 1.2 MB");
    EXPECT_EQ(Localizer::Format(TextKey::UnitPixels, 2.5), "2.5 px");
    EXPECT_EQ(Localizer::Format(TextKey::UpdateAvailable, "1.2.0", "1.1.0"),
              "Version 1.2.0 is available (you have 1.1.0). Open the download page?");
    // An argument is inserted as it is, never read again for placeholders.
    EXPECT_EQ(Localizer::Format(TextKey::UpdateAvailable, "{1}", "x"),
              "Version {1} is available (you have x). Open the download page?");
    // A placeholder without an argument stays visible instead of failing.
    EXPECT_EQ(Localizer::Format(TextKey::UpdateAvailable, "2"),
              "Version 2 is available (you have {1}). Open the download page?");
    // Braces that are no placeholder are text.
    std::string usage = Localizer::FormatWith(TextKey::AiShellGuideUsage, {});
    EXPECT_EQ(usage, Localizer::Text(TextKey::AiShellGuideUsage));
    EXPECT_NE(usage.find("{..}"), std::string::npos);
    // The doubled backslashes are C++ escapes. The formatted text holds single backslashes around
    // the inserted pipe name.
    EXPECT_NE(Localizer::Format(TextKey::AiShellGuidePipe, "ormolite-korean-win")
                  .find("named pipe \\\\.\\pipe\\ormolite-korean-win and"),
              std::string::npos);

    Localizer::SetCurrent(Language::Korean);
    // The Korean text puts the argument first, so placeholder positions follow each language's
    // word order.
    EXPECT_EQ(Localizer::Format(TextKey::HistoryEditAdjustmentLayer, "레벨"), "레벨 레이어 편집");
    EXPECT_EQ(Localizer::Format(TextKey::CommandUndoNamed, "이동"), "이동 실행 취소(&U)");
    EXPECT_EQ(Localizer::Format(TextKey::LayerNameNumbered, 3), "레이어 3");
    EXPECT_EQ(Localizer::Format(TextKey::UnitPercent, 50), "50%");
}

TEST(LocalizerPlainTests, RemovesMnemonicsEllipsesAndOuterSpace) {
    struct Case { std::string_view text; std::string_view plain; };
    const Case cases[] = {
        {"열기(&O)…", "열기"},
        {"&Open…", "Open"},
        {"Save &As…", "Save As"},
        {"&Undo {0}", "Undo {0}"},
        {"{0} 실행 취소(&U)", "{0} 실행 취소"},
        {"픽셀 격자(800% 이상)(&P)", "픽셀 격자(800% 이상)"},
        {"(&\n)", "(\n)"},       // a line feed is no mnemonic letter: only the "&" goes
        {"(&가)끝", "끝"},         // any one character, not only ASCII
        {"(&😀)", "(😀)"},       // two UTF-16 units: no mnemonic
        {"((&A))", "()"},
        {"(&))", ""},             // the bracket itself can be the character
        {"(&O)(&P)x", "x"},
        {"Fil&ter", "Filter"},
        {"Wait……", "Wait"},
        {"Wait… ", "Wait…"},      // the ellipsis goes before the trimming, so this one stays
        {"\t\u3000 Text \u00A0", "Text"},
        {"Shapes & decoration", "Shapes  decoration"},
        {"", ""},
        {"&", ""},
        {"(&", "("},
    };
    // Traced from the cases: a "(&" plus one UTF-16 unit plus ")" group is removed, and any other
    // "&" is dropped on its own. Then trailing ellipses are removed, and only after that are the
    // ends trimmed of whitespace, including ideographic and no-break spaces.
    for (const Case& c : cases) EXPECT_EQ(Localizer::Plain(c.text), c.plain) << c.text;
}

TEST(LocalizerPlainTests, EveryMenuTextHasTheSamePlainFormShape) {
    // Every Korean menu text loses its bracketed mnemonic and keeps a Hangul name.
    for (const TextRow& row : TextTable::Rows()) {
        std::string plain = Localizer::Plain(row.Korean);
        if (row.Korean.find("(&") != std::string_view::npos) {
            EXPECT_EQ(plain.find('&'), std::string::npos) << row.Korean;
            EXPECT_EQ(plain.find("(&"), std::string::npos) << row.Korean;
            EXPECT_FALSE(plain.ends_with("…")) << row.Korean;
        }
    }
    // Plain applied to table texts fetched in a given language, not just to literal strings.
    EXPECT_EQ(Localizer::Plain(Localizer::Text(TextKey::CommandAddLayerMask, Language::English)), "Add Layer Mask");
    EXPECT_EQ(Localizer::Plain(Localizer::Text(TextKey::CommandPaste, Language::Korean)), "붙여넣기");
}

TEST(LocalizerParseTests, NamesOfTheTwoLanguages) {
    // Parse takes an optional name, and an absent name yields no language.
    struct Case { std::optional<std::string_view> name; std::optional<Language> language; };
    const Case cases[] = {
        {"ko", Language::Korean},
        {" ko-KR ", Language::Korean},
        {"KO-kr", Language::Korean},
        {"\t\u3000Ko\n", Language::Korean},
        {"\u212Ao", Language::Korean},  // Kelvin sign lower-cases to "k"
        {"en", Language::English},
        {"EN-US", Language::English},
        {"en-gb", Language::English},
        {"ko_KR", std::nullopt},
        {"en-au", std::nullopt},
        {"korean", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    // The accepted names are "ko", "ko-KR", "en", "en-US" and "en-GB", matched without regard to
    // case and with the ends trimmed. Underscores, other regions and full language names are
    // rejected.
    for (const Case& c : cases) {
        EXPECT_EQ(Localizer::Parse(c.name), c.language) << (c.name ? std::string(*c.name) : "(none)");
    }
}

}  // namespace
}  // namespace ormolite
