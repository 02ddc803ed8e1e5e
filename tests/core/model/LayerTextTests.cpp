/*
 * Checks the text layer model. LayerText carries a layer-wide style, an optional warp and optional
 * runs, and each TextRun overrides some character fields over a range. TextRuns expands the runs
 * into one style per UTF-16 unit and rebuilds runs from such styles. The helpers at the top build
 * runs and plain layers, and Weights reduces a layer to one weight per unit for compact
 * expectations. The tests cover defaults, colour conversion, validity limits, run lookup,
 * restyling a range or the whole layer, keeping styles while retyping, run differences, warps,
 * equality by object identity and printed forms.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/model/LayerText.h"
#include "tests/TestSupport.h"

namespace ormolite {

// gtest finds these PrintTo overloads by argument-dependent lookup in the types' own namespace, so
// failed expectations show the ToString form instead of raw bytes.
void PrintTo(const TextRun& run, std::ostream* out) { *out << run.ToString(); }
void PrintTo(const LayerText& text, std::ostream* out) { *out << text.ToString(); }

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

template <class A, class B>
concept Comparable = requires(const A& a, const B& b) { a == b; };
static_assert(!Comparable<LayerText, TextRun>);
static_assert(!Comparable<TextWarp, TextFace>);

// A run list is held through a shared pointer to a const vector, and layer equality compares that
// pointer. Each call here therefore makes a distinct list, even when the contents are equal.
TextRunList Runs(std::vector<TextRun> runs) { return std::make_shared<const std::vector<TextRun>>(std::move(runs)); }
// A run with only a range set overrides nothing; the With methods add overrides to it.
TextRun RunAt(int32_t start, int32_t length) {
    TextRun run;
    run.Start = start;
    run.Length = length;
    return run;
}
TextRun Bold(int32_t start, int32_t length) { return RunAt(start, length).WithWeight(700); }
LayerText Plain(std::string text) { return LayerText().WithText(std::move(text)); }
LayerText MakeBold(const LayerText& s) { return s.WithWeight(700); }

// The weight of every character, for compact expectations.
std::vector<int32_t> Weights(const LayerText& text) {
    std::vector<int32_t> weights;
    // PerCharacter yields one style per UTF-16 unit, so the result's length is the unit count
    // rather than the byte or code point count.
    for (const TextStyle& s : TextRuns::PerCharacter(text)) weights.push_back(s->Weight);
    return weights;
}

TEST(LayerText, Defaults) {
    LayerText t;
    EXPECT_EQ(t.Text, "");
    EXPECT_EQ(t.Font, "Malgun Gothic");
    EXPECT_EQ(t.Size, 72);
    EXPECT_EQ(t.Weight, 400);
    EXPECT_FALSE(t.Italic);
    EXPECT_EQ(t.Colour(), Rgba::Black());
    EXPECT_EQ(t.Align, TextAlign::Left);
    EXPECT_EQ(t.Tracking, 0);
    EXPECT_EQ(t.Leading, 1.2);
    // The warp, run list and rendered image are all absent by default.
    EXPECT_FALSE(t.Warp || t.Runs || t.Rendered);
    EXPECT_EQ(t.Face(), (TextFace{"Malgun Gothic", 400, false}));
    EXPECT_TRUE(t.IsValid());
}

TEST(LayerText, ColourChannels) {
    struct Case {
        double fraction;
        uint8_t byte;
    };
    // Colour() turns each fraction into a byte by scaling by 255, rounding and clamping, with NaN
    // giving 0. So 127/255 comes back as 127, while 0.001 gives 0.255 and rounds to 0.
    const Case cases[] = {{0.5, 128}, {1.2, 255}, {-0.1, 0}, {NaN, 0}, {Inf, 255}, {127.0 / 255, 127}, {0.001, 0}};
    for (const Case& c : cases) EXPECT_EQ(LayerText().WithRed(c.fraction).Colour().R, c.byte) << c.fraction;
    // Setting from bytes stores each channel as byte / 255 and drops the given alpha: 7 goes in,
    // but Colour() reports 255.
    LayerText coloured = LayerText().WithColour(Rgba{255, 0, 128, 7});
    EXPECT_EQ(coloured.Red, 1);
    EXPECT_EQ(coloured.Green, 0);
    EXPECT_EQ(coloured.Blue, 128 / 255.0);
    EXPECT_EQ(coloured.Colour(), (Rgba{255, 0, 128, 255}));
}

TEST(LayerText, Validity) {
    struct Case {
        const char* name;
        LayerText text;
        bool valid;
    };
    // Text is limited to 10,000 UTF-16 units. A Korean syllable is three UTF-8 bytes but one unit,
    // so 10,000 of them fit, while an emoji is two units and pushes 9,999 letters past the limit.
    std::string tenThousand(10000, 'a');
    std::string korean;
    for (int i = 0; i < 10000; ++i) korean += "한";  // 3 bytes each, one unit each
    // More limits from these cases: the font must not be empty or whitespace only, which includes
    // an ideographic space, and may be at most 256 units. Size 1 passes while 5000.5 and NaN fail.
    // Weight 0 fails and 1000 passes, tracking -1000 passes and 10001 fails, and leading 0.05
    // fails and 20 passes. Anchors may be huge but must be finite.
    const Case cases[] = {
        {"10,000 units", Plain(tenThousand), true},
        {"10,001 units", Plain(tenThousand + "a"), false},
        {"10,000 Korean syllables", Plain(korean), true},
        {"9,999 units and an emoji", Plain(tenThousand.substr(1) + "😀"), false},
        {"blank font", LayerText().WithFont(" \t"), false},
        {"ideographic-space font", LayerText().WithFont("\xE3\x80\x80"), false},
        {"empty font", LayerText().WithFont(""), false},
        {"256-unit font", LayerText().WithFont(std::string(256, 'f')), true},
        {"257-unit font", LayerText().WithFont(std::string(257, 'f')), false},
        {"size 1", LayerText().WithSize(1), true},
        {"size 5000.5", LayerText().WithSize(5000.5), false},
        {"size NaN", LayerText().WithSize(NaN), false},
        {"weight 0", LayerText().WithWeight(0), false},
        {"weight 1000", LayerText().WithWeight(1000), true},
        {"blue 1.01", LayerText().WithBlue(1.01), false},
        {"align 3", LayerText().WithAlign(static_cast<TextAlign>(3)), false},
        {"tracking -1000", LayerText().WithTracking(-1000), true},
        {"tracking 10001", LayerText().WithTracking(10001), false},
        {"leading 0.05", LayerText().WithLeading(0.05), false},
        {"leading 20", LayerText().WithLeading(20), true},
        {"valid warp", LayerText().WithWarp(TextWarp{TextWarpStyle::Flag, -100, 100, 0}), true},
        {"invalid warp", LayerText().WithWarp(TextWarp().WithBend(100.5)), false},
        {"anchor infinite", LayerText().WithAnchorY(-Inf), false},
        {"anchor far", LayerText().WithAnchorX(-1e300), true},
        {"invalid runs", Plain("abc").WithRuns(Runs({Bold(0, 4)})), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text.IsValid(), c.valid) << c.name;
}

TEST(TextRun, Validity) {
    struct Case {
        const char* name;
        TextRun run;
        bool valid;
    };
    // A run needs a length of at least 1, and its start and length must each lie within 0 to
    // 10,000; it is not checked against any text here. A colour override is valid only as a full
    // red, green and blue triple with every value in 0 to 1.
    const Case cases[] = {
        {"plain", RunAt(0, 1), true},
        {"no overrides is still valid", RunAt(10000, 10000), true},
        {"length 0", RunAt(0, 0), false},
        {"negative start", RunAt(-1, 2), false},
        {"start 10001", RunAt(10001, 1), false},
        {"length 10001", RunAt(0, 10001), false},
        {"blank font", RunAt(0, 1).WithFont(" "), false},
        {"font", RunAt(0, 1).WithFont("Arial"), true},
        {"size 0.5", RunAt(0, 1).WithSize(0.5), false},
        {"size infinite", RunAt(0, 1).WithSize(Inf), false},
        {"weight 1001", RunAt(0, 1).WithWeight(1001), false},
        {"red alone", RunAt(0, 1).WithRed(1), false},
        {"red and green", RunAt(0, 1).WithRed(1).WithGreen(0), false},
        {"colour", RunAt(0, 1).WithColour(1, 0, 0.5), true},
        {"colour NaN", RunAt(0, 1).WithColour(1, NaN, 0.5), false},
        {"colour above 1", RunAt(0, 1).WithColour(1, 0, 1.5), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run.IsValid(), c.valid) << c.name;

    EXPECT_EQ(RunAt(3, 4).End(), 7);
    EXPECT_EQ(RunAt(INT32_MAX, 10).End(), INT32_MAX);  // saturates instead of overflowing
    // ChangesAnything becomes true once any override is set, even one equal to the layer's
    // default, such as italic false or black.
    EXPECT_FALSE(RunAt(0, 3).ChangesAnything());
    EXPECT_TRUE(RunAt(0, 3).WithItalic(false).ChangesAnything());
    EXPECT_TRUE(RunAt(0, 3).WithColour(0, 0, 0).ChangesAnything());
}

TEST(TextRuns, AreValid) {
    struct Case {
        const char* name;
        std::vector<TextRun> runs;
        bool valid;
    };
    // Runs must be sorted by start and must not overlap, but they may leave gaps or touch. Each
    // run must end within the text. A layer without a run list is valid.
    const Case cases[] = {
        {"none", {}, true},
        {"gaps allowed", {Bold(0, 2), Bold(5, 1)}, true},
        {"touching", {Bold(0, 2), Bold(2, 8)}, true},
        {"overlap", {Bold(0, 3), Bold(2, 4)}, false},
        {"unsorted", {Bold(5, 1), Bold(0, 2)}, false},
        {"past the end", {Bold(8, 3)}, false},
        {"length 0", {Bold(2, 0)}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(TextRuns::AreValid(Plain("0123456789").WithRuns(Runs(c.runs))), c.valid) << c.name;
    EXPECT_TRUE(TextRuns::AreValid(Plain("abc")));
    // Positions count UTF-16 units: "가😀" is three units long.
    EXPECT_TRUE(TextRuns::AreValid(Plain("가😀").WithRuns(Runs({Bold(1, 2)}))));
    EXPECT_FALSE(TextRuns::AreValid(Plain("가😀").WithRuns(Runs({Bold(1, 3)}))));
    // The number of runs is capped as well: 10,001 one-unit runs fail even though each fits the
    // text, and 10,000 pass. AreValid looks only at the runs, so the text's own length limit does
    // not affect this check.
    std::vector<TextRun> many;
    for (int i = 0; i < 10001; ++i) many.push_back(Bold(i, 1));
    EXPECT_FALSE(TextRuns::AreValid(Plain(std::string(10001, 'x')).WithRuns(Runs(many))));
    many.pop_back();
    EXPECT_TRUE(TextRuns::AreValid(Plain(std::string(10001, 'x')).WithRuns(Runs(many))));
}

TEST(TextRuns, PerCharacterSharesStylesAndCountsUtf16Units) {
    // "가" one unit, "😀" two, "b" one.
    LayerText text = Plain("가😀b").WithRuns(Runs({Bold(1, 2).WithItalic(true)}));
    // Units 0 and 3 share the base style object, and units 1 and 2 share the run's style object,
    // so a style is built once per distinct run rather than once per unit. No returned style
    // carries runs of its own.
    auto styles = TextRuns::PerCharacter(text);
    ASSERT_EQ(styles.size(), 4u);
    EXPECT_EQ(styles[0].get(), styles[3].get());
    EXPECT_EQ(styles[1].get(), styles[2].get());
    EXPECT_EQ(styles[1]->Weight, 700);
    EXPECT_TRUE(styles[1]->Italic);
    EXPECT_FALSE(styles[0]->Runs || styles[1]->Runs);
    EXPECT_EQ(styles[0]->Weight, 400);

    // Out-of-range and overlapping runs are cut to the text; a later run wins.
    LayerText messy = Plain("abcd").WithRuns(Runs({Bold(-2, 4), RunAt(1, 10).WithWeight(300)}));
    EXPECT_EQ(Weights(messy), (std::vector<int32_t>{700, 300, 300, 300}));
    EXPECT_TRUE(TextRuns::PerCharacter(LayerText()).empty());
}

TEST(TextRuns, StyleAt) {
    // StyleAt applies only the first run covering the position, unlike PerCharacter, where a later
    // run wins. At position 2 the bold run applies and the size-10 run does not. The result always
    // drops the run list, so an uncovered position gives the plain layer.
    LayerText text = Plain("abcdef").WithRuns(Runs({Bold(1, 2), RunAt(2, 2).WithSize(10)}));
    EXPECT_EQ(TextRuns::StyleAt(text, 0), Plain("abcdef"));
    EXPECT_EQ(TextRuns::StyleAt(text, 2).Weight, 700);  // first covering run only
    EXPECT_EQ(TextRuns::StyleAt(text, 2).Size, 72);
    EXPECT_EQ(TextRuns::StyleAt(text, 3).Size, 10);
    EXPECT_FALSE(TextRuns::StyleAt(text, 3).Runs);
    EXPECT_EQ(TextRuns::StyleAt(text, 99), Plain("abcdef"));
}

TEST(TextRuns, FromCharacters) {
    LayerText base = Plain("abcd");
    auto plain = std::make_shared<const LayerText>(base);
    auto bold = std::make_shared<const LayerText>(base.WithWeight(700));
    auto boldAgain = std::make_shared<const LayerText>(base.WithWeight(700));  // equal, another object
    auto red = std::make_shared<const LayerText>(base.WithRed(1));

    // Every character in the same non-base style: no runs, the layer's own fields carry it.
    std::vector<TextStyle> all{bold, boldAgain, bold, bold};
    LayerText folded = TextRuns::FromCharacters(base, all);
    EXPECT_FALSE(folded.Runs);
    EXPECT_EQ(folded.Weight, 700);
    EXPECT_EQ(folded.Text, "abcd");

    // Plain, bold, bold, red gives a bold run over units 1 and 2 and a run at unit 3 whose
    // override is the full colour triple. Red alone would be an invalid run.
    std::vector<TextStyle> mixed{plain, bold, boldAgain, red};
    LayerText built = TextRuns::FromCharacters(base, mixed);
    ASSERT_TRUE(built.Runs);
    ASSERT_EQ(built.Runs->size(), 2u);
    EXPECT_EQ((*built.Runs)[0], Bold(1, 2));
    EXPECT_EQ((*built.Runs)[1], RunAt(3, 1).WithColour(1, 0, 0));

    std::vector<TextStyle> none{plain, plain, plain, plain};
    // When every character matches the base, an existing run list is removed rather than kept.
    EXPECT_FALSE(TextRuns::FromCharacters(base.WithRuns(Runs({Bold(0, 1)})), none).Runs);

    // A run that is interrupted by a base character is two runs.
    std::vector<TextStyle> split{bold, plain, bold, plain};
    LayerText two = TextRuns::FromCharacters(base, split);
    ASSERT_TRUE(two.Runs);
    EXPECT_EQ(*two.Runs, (std::vector<TextRun>{Bold(0, 1), Bold(2, 1)}));
}

TEST(TextRuns, RestyleRanges) {
    int calls = 0;
    StyleChange bolden = [&](const LayerText& s) {
        ++calls;
        return s.WithWeight(700);
    };
    LayerText text = Plain("0123456789");

    // The range is half-open, so 2 to 5 bolds units 2, 3 and 4, and the layer's own weight stays
    // 400.
    LayerText middle = TextRuns::Restyle(text, 2, 5, bolden);
    EXPECT_EQ(Weights(middle), (std::vector<int32_t>{400, 400, 700, 700, 700, 400, 400, 400, 400, 400}));
    EXPECT_EQ(middle.Weight, 400);
    EXPECT_TRUE(middle.IsValid());

    // Start after end clamps to an empty range: the whole layer changes and no runs appear.
    LayerText whole = TextRuns::Restyle(text, 7, 3, bolden);
    EXPECT_FALSE(whole.Runs);
    EXPECT_EQ(whole.Weight, 700);
    // Both -5 to 100, which covers every unit, and 12 to 20, which clamps to the empty range 10 to
    // 10, give the same whole-layer result as the reversed range.
    EXPECT_EQ(TextRuns::Restyle(text, -5, 100, bolden), whole);
    EXPECT_EQ(TextRuns::Restyle(text, 12, 20, bolden), whole);

    // The change runs once per distinct style, not once per character.
    LayerText striped = text.WithRuns(Runs({RunAt(1, 2).WithSize(10), RunAt(5, 2).WithSize(10)}));
    calls = 0;
    LayerText result = TextRuns::Restyle(striped, 0, 10, bolden);
    EXPECT_EQ(calls, 3);  // base, the two equal run styles once, and the paragraph probe
    EXPECT_EQ(Weights(result), std::vector<int32_t>(10, 700));
    // A range restyle leaves the layer's own character fields alone; the change lives in the runs, and
    // only a single run over everything is folded into the layer.
    EXPECT_EQ(result.Weight, 400);
    ASSERT_TRUE(result.Runs);
    // The unstyled gaps become bold runs, and the size-10 runs keep their size while gaining bold.
    // Because the runs differ from one another, they are not folded into the layer.
    EXPECT_EQ(*result.Runs, (std::vector<TextRun>{Bold(0, 1), Bold(1, 2).WithSize(10), Bold(3, 2),
                                                  Bold(5, 2).WithSize(10), Bold(7, 3)}));
}

TEST(TextRuns, RestyleParagraphFieldsApplyToTheLayer) {
    LayerText text = Plain("abcdef");
    // Paragraph fields changed by a range restyle, such as align, leading and warp, apply to the
    // whole layer whatever range was given.
    LayerText centred = TextRuns::Restyle(text, 1, 3, [](const LayerText& s) {
        return s.WithAlign(TextAlign::Center).WithLeading(2).WithWarp(TextWarp{TextWarpStyle::Arc, 20, 0, 0});
    });
    EXPECT_EQ(centred.Align, TextAlign::Center);
    EXPECT_EQ(centred.Leading, 2);
    EXPECT_EQ(centred.Warp, (TextWarp{TextWarpStyle::Arc, 20, 0, 0}));
    EXPECT_FALSE(centred.Runs);  // nothing about the characters changed
}

TEST(TextRuns, RestyleCountsKoreanAndEmojiAsUnits) {
    // "한😀글": units 0 | 1 2 | 3. Restyling units 1..3 styles exactly the emoji.
    LayerText text = Plain("한😀글");
    LayerText styled = TextRuns::Restyle(text, 1, 3, MakeBold);
    ASSERT_TRUE(styled.Runs);
    EXPECT_EQ(*styled.Runs, (std::vector<TextRun>{Bold(1, 2)}));
    EXPECT_TRUE(styled.IsValid());
}

TEST(TextRuns, RestyleAll) {
    LayerText text = Plain("abcd").WithRuns(Runs({RunAt(1, 2).WithSize(10)}));
    // RestyleAll applies the change to the base style and to each run's style, then keeps only the
    // overrides that still differ. The text set by the change is ignored.
    LayerText red = TextRuns::RestyleAll(text, [](const LayerText& s) { return s.WithRed(1).WithText("changed"); });
    EXPECT_EQ(red.Text, "abcd");  // a change never alters the characters
    EXPECT_EQ(red.Red, 1);
    ASSERT_TRUE(red.Runs);
    EXPECT_EQ(*red.Runs, (std::vector<TextRun>{RunAt(1, 2).WithSize(10)}));

    // Changing what the run overrides folds the run away.
    LayerText sized = TextRuns::RestyleAll(text, [](const LayerText& s) { return s.WithSize(30); });
    EXPECT_FALSE(sized.Runs);
    EXPECT_EQ(sized.Size, 30);

    LayerText noRuns = TextRuns::RestyleAll(Plain("x"), MakeBold);
    EXPECT_EQ(noRuns, Plain("x").WithWeight(700));
}

TEST(TextRuns, Retype) {
    // "aBc" with the middle letter bold.
    LayerText text = Plain("abc").WithRuns(Runs({Bold(1, 1)}));
    struct Case {
        const char* name;
        std::string newText;
        std::vector<int32_t> weights;
    };
    const Case cases[] = {
        {"insert after the bold letter", "abxc", {400, 700, 700, 400}},
        {"insert before the bold letter", "axbc", {400, 400, 700, 400}},
        {"delete the bold letter", "ac", {400, 400}},
        {"insert at the very start", "xabc", {400, 400, 700, 400}},
        {"replace everything", "zz", {400, 400}},
        {"append", "abcd", {400, 700, 400, 400}},
        {"same text", "abc", {400, 700, 400}},
        {"repeated letters", "abbc", {400, 700, 700, 400}},
        {"delete all", "", {}},
    };
    for (const Case& c : cases) {
        // Every result must also pass AreValid, so runs are always cut to the new text's length.
        LayerText r = TextRuns::Retype(text, c.newText);
        EXPECT_EQ(r.Text, c.newText) << c.name;
        EXPECT_EQ(Weights(r), c.weights) << c.name;
        EXPECT_TRUE(TextRuns::AreValid(r)) << c.name;
    }
    // Adjacent equal styles merge into one run, and deleting the only bold character removes the
    // run list entirely.
    EXPECT_EQ(*TextRuns::Retype(text, "abxc").Runs, (std::vector<TextRun>{Bold(1, 2)}));
    EXPECT_FALSE(TextRuns::Retype(text, "ac").Runs);

    // Typing at the start takes the first character's style; typing into a fully-styled text keeps it.
    LayerText firstBold = Plain("ab").WithRuns(Runs({Bold(0, 1)}));
    EXPECT_EQ(Weights(TextRuns::Retype(firstBold, "xab")), (std::vector<int32_t>{700, 700, 400}));

    // Without runs only the text changes.
    EXPECT_EQ(TextRuns::Retype(Plain("abc").WithWeight(700), "x"), Plain("x").WithWeight(700));

    // Units, not bytes or code points: an emoji typed after a bold Korean syllable is two bold units.
    LayerText korean = Plain("가나").WithRuns(Runs({Bold(0, 1)}));
    LayerText withEmoji = TextRuns::Retype(korean, "가😀나");
    ASSERT_TRUE(withEmoji.Runs);
    EXPECT_EQ(*withEmoji.Runs, (std::vector<TextRun>{Bold(0, 3)}));
}

TEST(TextRun, OverAndDifference) {
    LayerText base = Plain("ab").WithRuns(Runs({Bold(0, 1)}));
    // Over lays the run's overrides on the base's style. Fields the run leaves unset, such as
    // weight, come from the base, and the base's own runs are dropped.
    LayerText over = RunAt(0, 1).WithFont("Arial").WithSize(12).WithItalic(true).WithColour(1, 0.5, 0).Over(base);
    EXPECT_EQ(over.Font, "Arial");
    EXPECT_EQ(over.Size, 12);
    EXPECT_EQ(over.Weight, 400);
    EXPECT_TRUE(over.Italic);
    EXPECT_EQ(over.Colour(), (Rgba{255, 128, 0, 255}));
    EXPECT_FALSE(over.Runs);

    LayerText plain = Plain("ab");
    // Difference returns a run with start and length 0 whose overrides are the character fields
    // that differ. A change in any one channel yields the full colour triple.
    EXPECT_FALSE(TextRun::Difference(plain, plain).ChangesAnything());
    EXPECT_EQ(TextRun::Difference(plain, plain.WithGreen(0.5)), RunAt(0, 0).WithColour(0, 0.5, 0));
    // Font names compare with case, so a font that differs only in case counts as a difference.
    EXPECT_EQ(TextRun::Difference(plain, plain.WithFont("malgun gothic")).Font, "malgun gothic");
    // A NaN size always differs.
    EXPECT_TRUE(TextRun::Difference(plain.WithSize(NaN), plain.WithSize(NaN)).Size.has_value());
    // Paragraph fields are never part of a run.
    EXPECT_FALSE(TextRun::Difference(plain, plain.WithAlign(TextAlign::Right).WithTracking(5)).ChangesAnything());
}

TEST(TextWarp, ValidityAndIdentity) {
    struct Case {
        TextWarp warp;
        bool valid, identity;
    };
    // A warp is an identity when its style is None, or when bend, horizontal and vertical are all
    // zero, with -0.0 counting as zero. Amounts range from -100 to 100 and NaN is rejected. An
    // undefined style fails validity even when its zero amounts make it an identity.
    const Case cases[] = {
        {TextWarp(), true, true},
        {TextWarp{TextWarpStyle::None, 50, 0, 0}, true, true},
        {TextWarp{TextWarpStyle::None, 50, 80, -80}, true, true},
        {TextWarp{TextWarpStyle::Flag, 0, 0, 0}, true, true},
        {TextWarp{TextWarpStyle::Flag, -0.0, 0, 0}, true, true},
        {TextWarp{TextWarpStyle::Flag, 0, 0, 1}, true, false},
        {TextWarp{TextWarpStyle::Twist, 100, -100, 100}, true, false},
        {TextWarp{TextWarpStyle::Arc, 100.5, 0, 0}, false, false},
        {TextWarp{TextWarpStyle::Arc, NaN, 0, 0}, false, false},
        {TextWarp{TextWarpStyle::Arc, 0, NaN, 0}, false, false},
        {TextWarp{static_cast<TextWarpStyle>(16), 0, 0, 0}, false, true},
        {TextWarp{static_cast<TextWarpStyle>(-1), 10, 0, 0}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.warp.IsValid(), c.valid) << c.warp.ToString();
        EXPECT_EQ(c.warp.IsIdentity(), c.identity) << c.warp.ToString();
    }
}

TEST(LayerText, EqualityKinds) {
    // Declared first, so it is destroyed after the buffer references below are released.
    ormolite::testing::LiveBufferCheck leaks;
    PixelBufferRef image = PixelBuffer::Allocate(2, 2);
    PixelBufferRef copy = image->CopyRegion({0, 0, 2, 2});
    TextRunList runs = Runs({Bold(0, 1)});
    LayerText a = Plain("ab").WithRuns(runs).WithRendered(image.Get()).WithWarp(TextWarp());
    LayerText b = Plain("ab").WithRuns(runs).WithRendered(image.Get()).WithWarp(TextWarp());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.Hash(), b.Hash());
    // Equality treats NaN as equal to NaN, and the hash ignores the sign of a NaN.
    EXPECT_EQ(a.WithSize(NaN), b.WithSize(NaN));
    EXPECT_EQ(a.WithSize(NaN).Hash(), b.WithSize(-NaN).Hash());
    // The run list and the rendered image compare by object identity. An equal but separate list,
    // or a pixel-for-pixel copy, is unequal, while two null run lists are equal.
    EXPECT_NE(a, b.WithRuns(Runs({Bold(0, 1)})));  // an equal list, but another object
    EXPECT_NE(a, b.WithRuns(nullptr));
    EXPECT_EQ(a.WithRuns(nullptr), b.WithRuns(nullptr));
    EXPECT_NE(a, b.WithRendered(copy.Get()));  // same pixels, another buffer
    // An absent warp differs from a present identity warp, so the comparison does not normalise
    // optionals.
    EXPECT_NE(a, b.WithWarp(std::nullopt));
    EXPECT_EQ(a.WithWarp(TextWarp().WithBend(NaN)), b.WithWarp(TextWarp().WithBend(NaN)));
    EXPECT_NE(a, b.WithAnchorX(0.5));
}

TEST(TextRecords, PrintedForms) {
    // Printed forms leave an absent optional empty after the equals sign, show an empty run list
    // as TextRun[], and follow the stored fields with derived values such as End, Face and
    // IsValid.
    EXPECT_EQ(TextWarp().ToString(),
              "TextWarp { Style = None, Bend = 50, Horizontal = 0, Vertical = 0, IsValid = True, IsIdentity = True }");
    EXPECT_EQ(Bold(2, 3).ToString(),
              "TextRun { Start = 2, Length = 3, Font = , Size = , Weight = 700, Italic = , Red = , Green = , Blue = , "
              "End = 5, ChangesAnything = True, IsValid = True }");
    EXPECT_EQ(Plain("글").WithRuns(Runs({})).ToString(),
              "LayerText { Text = 글, Font = Malgun Gothic, Size = 72, Weight = 400, Italic = False, Red = 0, Green = 0, "
              "Blue = 0, Align = Left, Tracking = 0, Leading = 1.2, Warp = , Runs = TextRun[], AnchorX = 0, "
              "AnchorY = 0, Rendered = , Colour = " +
                  Rgba::Black().ToString() +
                  ", Face = TextFace { Family = Malgun Gothic, Weight = 400, Italic = False }, IsValid = True }");
}

}  // namespace
}  // namespace ormolite
