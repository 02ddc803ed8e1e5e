/*
 * Builds and changes live text layers for the automation tool set. add_text reads the words, the
 * style and the anchor, renders them with the session's glyph source through TextPlacement::Set,
 * and hands the layer to PlacementArguments::AddLayer. edit_text copies a live text layer's
 * settings, retypes them and restyles them (over a range of UTF-16 letters, or with none given),
 * re-renders the layer and swaps it into the document as one history step. Both share TextStyle to
 * read style arguments in a fixed order, so a later argument overrides an earlier one.
 * RenderedText holds the rendered image's reference until the document change has gone through.
 */
#include "core/automation/TextTools.h"

#include <algorithm>

#include "core/workspace/BasicEditorServices.h"
#include "core/automation/PlacementArguments.h"
#include "core/workspace/LayerPlacement.h"
#include "core/automation/McpTools.h"
#include "core/automation/ToolArgument.h"
#include "core/automation/ToolVocabulary.h"
#include "core/base/Ascii.h"
#include "core/base/Utf16.h"
#include "core/project/JsonReader.h"
#include "core/text/TextPlacement.h"

namespace ormolite {

namespace {

// A new text's anchor is needed; an edited text's anchor moves only when both are given. An absent
// rotation keeps the canvas placement's own.
constexpr NumberArgument AnchorX{.Name = "x", .Sentence = "Anchor x."};
constexpr NumberArgument AnchorY{.Name = "y", .Sentence = "Anchor y (the first baseline)."};
constexpr NumberArgument TextRotation{.Name = "rotation", .Sentence = "Degrees clockwise, e.g. -90 to run upwards."};
// edit_text's anchor uses the same keys as AnchorX and AnchorY with its own sentences; it is read
// only when both keys are present.
constexpr NumberArgument NewAnchorX{.Name = "x", .Sentence = "New anchor x."};
constexpr NumberArgument NewAnchorY{.Name = "y", .Sentence = "New anchor y."};

// The style a text or a range of its letters takes, as add_text describes it; edit_text says it in fewer
// words. Each changes the style only when given; what stays out of range after that (a size of 0, a
// leading of -1) is refused with the style as a whole. bold is read before weight, so a weight given
// with it wins.
constexpr NumberArgument TextSize{.Name = "size", .Sentence = "Size in pixels. Default 72."};
constexpr FlagArgument Bold{.Name = "bold", .Sentence = "Shorthand for weight 700."};
// Out-of-range weights are held to 1–999, not refused, so the 100–900 in the sentence is advice:
// 1200 reads as 999, and 0 as 1.
constexpr IntegerArgument TextWeight{.Name = "weight", .Sentence = "100\u2013900; 400 regular, 700 bold.", .Min = 1, .Max = 999};
constexpr FlagArgument Italic{.Name = "italic", .Sentence = "Italic."};
constexpr NumberArgument Tracking{
    .Name = "tracking", .Sentence = "Letter spacing in 1/1000 em, like Photoshop's tracking (e.g. 100, -50)."};
// Leading has no Min, so -1 passes Read; the IsValid check at the end of TextStyle refuses it.
constexpr NumberArgument Leading{.Name = "leading", .Sentence = "Line spacing as a multiple of the size. Default 1.2."};

// Longer words could not be stored in a project; say so now rather than when saving.
constexpr const char* kTooLong = "'text' is longer than 10,000 characters.";

constexpr ColourArgument TextColour{.Name = "color", .Sentence = "Text colour. Default black."};
// Align ignores case, so "Centre" and "MIDDLE" are lowered before matching, and both give
// TextAlign::Center.
constexpr WordArgument<TextAlign>::Alias AlignAliases[] = {{"centre", TextAlign::Center}, {"middle", TextAlign::Center}};
constexpr WordArgument<TextAlign> Align{
    .Name = "align", .Sentence = "Default left.", .Aliases = AlignAliases, .IgnoringCase = true};

}  // namespace

// Strips "_", " " and "-" first, so "Arc_Lower" becomes "ArcLower" and then "arclower".
TextWarpStyle TextTools::WarpStyle(const std::string& text) {
    std::string key;
    for (char c : text)
        if (c != '_' && c != ' ' && c != '-') key += c;
    const std::string lower = AsciiLowered(key);
    // Tries each style number below the count of WarpStyleNames, in value order, and compares
    // lowered ToString names.
    for (int32_t i = 0; i < static_cast<int32_t>(ToolVocabulary::WarpStyleNames.size()); ++i) {
        const auto style = static_cast<TextWarpStyle>(i);
        if (AsciiLowered(ToString(style)) == lower) return style;
    }
    // One or two ASCII digits are read as a style number; the length cap keeps std::stoi far from
    // overflow. A number at or past the count of names, or a longer key, falls through to the
    // refusal.
    if (!key.empty() && key.size() <= 2 && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const int32_t number = std::stoi(key);
        if (number < static_cast<int32_t>(ToolVocabulary::WarpStyleNames.size())) return static_cast<TextWarpStyle>(number);
    }
    // The refusal quotes the text as given, before stripping.
    throw ToolException("'" + text + "' is not a warp style.");
}

namespace {

// A string warp can only clear: empty or exactly "none" removes the warp, and any other string
// leaves the settings unchanged. An object is read by its "style" member, where absent means none,
// and ToolVocabulary::Warp reads the rest. Any other JSON kind is ignored.
LayerText WithWarpArgument(const LayerText& settings, const JsonValue& warp) {
    if (warp.IsString()) {
        const std::string_view text = warp.GetString();
        return text.empty() || text == "none" ? settings.WithWarp(std::nullopt) : settings;
    }
    if (!warp.IsObject()) return settings;
    const ToolArguments members(&warp);
    const TextWarpStyle style = TextTools::WarpStyle(members.String("style").value_or("none"));
    if (style == TextWarpStyle::None) return settings.WithWarp(std::nullopt);
    return settings.WithWarp(ToolVocabulary::Warp(style, members));
}

// The rendered image's one reference stays with this guard until a document holds the layer.
struct RenderedText {
    ImageLayer Layer;
    PixelBufferRef Image;

    // Layer is declared before Image, so it is built first, and Image can then adopt the
    // Layer.Image the render produced.
    RenderedText(const ImageLayer& layer, const LayerText& settings, IGlyphSource& glyphs, std::optional<Point> at)
        : Layer(TextPlacement::Set(layer, settings, glyphs, at)), Image(PixelBufferRef::Adopt(Layer.Image)) {}
    // Detaches without releasing, which leaves the reference with the layer. Call it only after
    // the document holds the layer; otherwise the guard's reference ends with it.
    void Kept() { static_cast<void>(Image.Detach()); }
};

ToolResult AddText(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    // Fetching glyphs first means a build without fonts is refused before any argument is checked.
    const std::shared_ptr<IGlyphSource> glyphs = TextTools::Glyphs(session);
    const std::optional<std::string> given = arguments.String("text");
    // The emptiness test runs on the unescaped words, so an absent "text" and an empty one get the
    // same refusal.
    const std::string words = given ? ToolArguments::Unescape(*given) : std::string();
    if (words.empty()) throw ToolException("'text' is required.");
    LayerText settings;
    // These defaults are set before TextStyle, so a given font or size replaces them. 72 is the
    // default that TextSize publishes.
    settings.Font = "Malgun Gothic";
    settings.Size = 72;
    settings = TextTools::TextStyle(settings, arguments).WithText(words);
    // TextStyle has already refused out-of-range style, so a failure here is reported as the
    // words' length.
    if (!settings.IsValid()) throw ToolException(kTooLong);

    ImageLayer layer;
    layer.Name = TextTools::FirstLine(words);
    // Starts from the canvas placement; the rotation is laid over it after rendering.
    layer.Transform = LayerPlacement::Canvas(*open.Document);
    // The anchor is read after the style, so a style refusal comes before a missing-anchor one.
    const double x = AnchorX.Required(arguments);
    const double y = AnchorY.Required(arguments);
    RenderedText rendered(layer, settings, *glyphs, Point{x, y});
    // The rotation goes onto the rendered layer's transform, so the render itself does not see it.
    if (std::optional<double> rotation = TextRotation.Given(arguments)) rendered.Layer.Transform.Rotation = *rotation;
    // If AddLayer throws, Kept is skipped and the guard still owns the image.
    ToolResult result = PlacementArguments::AddLayer(session, open, arguments, "Add Text", rendered.Layer, "text");
    rendered.Kept();
    return result;
}

ToolResult EditText(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const std::shared_ptr<IGlyphSource> glyphs = TextTools::Glyphs(session);
    const ImageLayerPtr layer = EditorSession::Layer(*open.Document, arguments.String("layer"));
    if (!layer->IsLiveText())
        throw ToolException("'" + layer->Name + "' is not live text (it may have been painted on or rasterized).");
    // A copy; the document's layer is left alone until session.Edit replaces it.
    LayerText settings = *layer->Text;
    if (std::optional<std::string> text = arguments.String("text")) {
        settings = TextRuns::Retype(settings, ToolArguments::Unescape(*text));
        // Counted in UTF-16 units, so 5,001 emoji (two units each) already exceed 10000.
        if (Utf16Length(settings.Text) > 10000) throw ToolException(kTooLong);
    }

    int32_t start = 0, end = 0;
    // start and end come as a pair; one without the other is refused, not defaulted.
    if (arguments.Has("start") != arguments.Has("end"))
        throw ToolException("Give both start and end to restyle a range of letters.");
    if (arguments.Has("start")) {
        start = *arguments.Int("start");
        end = *arguments.Int("end");
        const int32_t length = Utf16Length(settings.Text);
        // end is exclusive and is checked against the retyped words. With "Hello" (length 5),
        // start 1 and end 5 restyle "ello", while start 3 with end 3, or end 6, is refused.
        if (start < 0 || start >= end || end > length)
            throw ToolException("start/end must pick letters within 0\u2013" + std::to_string(length) + ".");
    }
    // With no range given, start and end stay 0. TextStyle is passed as the callback, so its
    // argument reading and its range refusal apply to the styles Restyle hands it.
    settings = TextRuns::Restyle(settings, start, end,
                                 [&](const LayerText& style) { return TextTools::TextStyle(style, arguments); });

    std::optional<Point> at;
    // A lone x or y is refused. With neither given, at stays empty and the render keeps the
    // layer's anchor.
    if (arguments.Has("x") != arguments.Has("y")) throw ToolException("Give both x and y to move the text's anchor.");
    if (arguments.Has("x")) at = Point{NewAnchorX.Required(arguments), NewAnchorY.Required(arguments)};

    // Rendering happens before session.Edit, so a render failure leaves the document and its
    // history untouched.
    RenderedText rendered(*layer, settings, *glyphs, at);
    // One history step named "Edit Text", which replaces the layer with its re-rendered copy.
    session.Edit(open, "Edit Text", [&](const CanvasDocumentPtr& document) {
        return std::make_shared<const CanvasDocument>(document->Replacing(rendered.Layer));
    });
    // The guard lets go only once the edited document holds the layer.
    rendered.Kept();
    return ToolResult::Text("Set '" + rendered.Layer.Name + "' " + rendered.Layer.Id.ToString() + " at " +
                            LayerPlacement::Bounds(rendered.Layer) + ".");
}

}  // namespace

std::shared_ptr<IGlyphSource> TextTools::Glyphs(const EditorSession& session) {
    std::shared_ptr<IGlyphSource> glyphs = session.Services().Glyphs();
    if (!glyphs) throw ToolException("Text needs fonts, which this build of the server has none of.");
    return glyphs;
}

LayerText TextTools::TextStyle(const LayerText& settings, const ToolArguments& arguments) {
    LayerText s = settings;
    // An empty font string is treated like an absent one, and the current font stays.
    if (std::optional<std::string> font = arguments.String("font"); font && !font->empty()) s.Font = *font;
    s.Size = TextSize.Read(arguments, s.Size);
    // bold maps true to 700 and false to 400; a weight read after it wins. For example, bold true
    // with weight 500 gives 500.
    if (std::optional<bool> bold = Bold.Given(arguments)) s.Weight = *bold ? 700 : 400;
    s.Weight = TextWeight.Given(arguments).value_or(s.Weight);
    s.Italic = Italic.Given(arguments).value_or(s.Italic);
    if (std::optional<Rgba> colour = TextColour.Given(arguments)) s = s.WithColour(*colour);
    s.Align = Align.Read(arguments, s.Align);
    s.Tracking = Tracking.Read(arguments, s.Tracking);
    s.Leading = Leading.Read(arguments, s.Leading);
    // Warp is applied last, after every plain style member.
    if (const std::optional<JsonValue> warp = arguments.Get("warp")) s = WithWarpArgument(s, *warp);
    // Checks the whole result, so a size of 0 (TextSize has no Min) is refused here rather than
    // clamped.
    if (!s.IsValid())
        throw ToolException("Those text settings are out of range (size 1\u20135000, weight 1\u2013999, leading above 0).");
    return s;
}

std::string TextTools::FirstLine(std::string_view text) {
    std::string words;
    for (char c : text)
        if (c != '\r') words += c;
    // With no newline, find returns npos and substr takes the whole string. For example, "
    // Hello\r\nWorld" gives "Hello".
    const std::string_view line = TrimWhiteSpace(std::string_view(words).substr(0, words.find('\n')));
    // Cut to 40 UTF-16 units, and a name left empty by trimming becomes "Text".
    const std::string name = Utf16Substring(line, 0, 40);
    return name.empty() ? std::string("Text") : name;
}

void TextTools::Register(McpTools& tools) {
    // The style properties are shared between add_text's schema and nothing else; edit_text lists
    // its own shorter descriptions.
    const std::vector<ToolSchema::Property> style = {
        ToolSchema::Of("font", "string", "Font family, e.g. \"Malgun Gothic\", \"Arial\" (see list_fonts). Default Malgun Gothic."),
        TextSize.Property(),
        TextWeight.Property(),
        Bold.Property(),
        Italic.Property(),
        TextColour.Property(),
        Align.Property(),
        Tracking.Property(),
        Leading.Property(),
        ToolVocabulary::WarpProperty(),
        TextRotation.Property(),
    };
    std::vector<ToolSchema::Property> added = {
        ToolSchema::Of("text", "string", "The words; \\n starts a new line.", true),
        AnchorX.Property(true),
        AnchorY.Property(true),
    };
    // add_text's schema lists the words and anchor first, then the style properties, and
    // PlacementArguments::With adds the placement ones.
    added.insert(added.end(), style.begin(), style.end());
    tools.Add(ToolDefinition::Make(
        "add_text",
        "Add a live text layer. (x, y) is where the first line's baseline starts \u2014 or its middle or end for align "
        "center/right \u2014 as in Photoshop's point text. Lines break at \\n (\\\\ is a backslash). The answer gives "
        "the text's bounds.",
        ToolSchema::Build(PlacementArguments::With(std::move(added))), [&tools](const ToolArguments& args) {
            // The handlers capture tools by reference, so the McpTools object must outlive the
            // definitions it holds.
            EditorSession::OpenPtr open = tools.Doc(args);
            return AddText(tools.Session(), *open, args);
        }));

    // edit_text uses Described copies, which change only the sentence; the values they read are
    // the same as add_text's.
    tools.Add(ToolDefinition::Make(
        "edit_text",
        "Change a text layer's words or style. Anything left out stays as it is; the anchor stays put unless x/y are "
        "given. Give start/end (character indices into the words, end exclusive) to set font, size, weight, italic "
        "or color on those letters only, as selecting them in Photoshop does.",
        ToolSchema::Build({ToolVocabulary::LayerProperty(), ToolSchema::Of("text", "string", "New words."),
                           NewAnchorX.Property(), NewAnchorY.Property(),
                           ToolSchema::Of("font", "string", "Font family."), TextSize.Described("Size in pixels.").Property(),
                           TextWeight.Described("100\u2013900.").Property(), Bold.Described("Weight 700 or 400.").Property(),
                           Italic.Property(), TextColour.Described("Text colour.").Property(),
                           Align.Described("Alignment.").Property(), Tracking.Described("Letter spacing in 1/1000 em.").Property(),
                           Leading.Described("Line spacing multiple.").Property(), ToolVocabulary::WarpProperty(),
                           ToolSchema::Of("start", "integer", "First letter to restyle, 0-based."),
                           ToolSchema::Of("end", "integer", "Letter after the last to restyle."),
                           ToolVocabulary::DocumentProperty()}),
        [&tools](const ToolArguments& args) {
            EditorSession::OpenPtr open = tools.Doc(args);
            return EditText(tools.Session(), *open, args);
        }));
}

}  // namespace ormolite
