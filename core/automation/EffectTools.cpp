/*
 * Adds six tools to the tool set: layer effects, adding and editing adjustment layers, pixel
 * filters, background removal and picture generation. Register pairs each tool's schema, built
 * from the constexpr argument descriptors, with a handler; those descriptors then read the same
 * names back out of the call's arguments. Most handlers look up the open document through
 * McpTools::Doc, change it with one labelled EditorSession::Edit that swaps in a new document
 * holding a replaced layer, and answer with a sentence. Filtered is the one public filter step,
 * shared by apply_filter.
 */
#include "core/automation/EffectTools.h"

#include <algorithm>
#include <array>

#include "core/automation/AdjustmentArguments.h"
#include "core/workspace/BasicEditorServices.h"
#include "core/automation/DocumentDescription.h"
#include "core/workspace/ImageGenerators.h"
#include "core/automation/PlacementArguments.h"
#include "core/workspace/LayerPlacement.h"
#include "core/automation/LayerTools.h"
#include "core/automation/McpTools.h"
#include "core/automation/ToolArgument.h"
#include "core/workspace/SelectionCoverage.h"
#include "core/automation/ToolVocabulary.h"
#include "core/base/Guid.h"
#include "core/base/Numeric.h"
#include "core/base/ParallelFor.h"
#include "core/edit/LayerCommands.h"
#include "core/edit/LayerFilters.h"
#include "core/edit/PixelCommands.h"
#include "core/model/DocumentSelection.h"
#include "core/model/LayerEffects.h"
#include "core/render/PixelFilters.h"
#include "core/workspace/SessionFiles.h"

namespace ormolite {

namespace {

// Thrown by generate_image whenever the session's services give no image generator, before any
// argument other than the generator is read.
constexpr const char* kNoGenerator =
    "No image generator is set up. Sign in to the Codex CLI (codex on the PATH), set OPENAI_API_KEY, or set "
    "ORMOLITE_IMAGE_COMMAND to a command that writes a PNG to {output}. Or make the picture elsewhere and use add_image.";
// One message for every out-of-range adjustment, whether added, edited or baked in by
// apply_filter, all of which pass through ValidAdjustment.
constexpr const char* kAdjustmentRange = "Those adjustment settings are out of range.";
// Read only by add_adjustment, and also added to that tool's schema, so the argument name and the
// schema entry cannot drift apart.
constexpr FlagArgument Clip{.Name = "clip", .Sentence = "Clip to the layer directly below."};

// Puts the list behind a shared pointer to const, so every schema property naming the same choices
// points at one list.
std::shared_ptr<const std::vector<std::string>> Values(std::vector<std::string> values) {
    return std::make_shared<const std::vector<std::string>>(std::move(values));
}

// Takes the property by value and returns it with the allowed values attached; used for the
// 'filter' property of apply_filter.
ToolSchema::Property WithValues(ToolSchema::Property property, std::shared_ptr<const std::vector<std::string>> values) {
    property.Values = std::move(values);
    return property;
}

// The ten filter names, then the six adjustment kinds.
std::shared_ptr<const std::vector<std::string>> FilterNames() {
    // Built once, on the first call; the order set here is the order in both the schema's value
    // list and FilterList's error message.
    static const auto names = [] {
        std::vector<std::string> all(ToolVocabulary::FilterNames.begin(), ToolVocabulary::FilterNames.end());
        all.insert(all.end(), ToolVocabulary::AdjustmentKinds.begin(), ToolVocabulary::AdjustmentKinds.end());
        return Values(std::move(all));
    }();
    return names;
}

// ---- set_effects

// Sizes and distances are held to what LayerEffects::IsValid accepts; the defaults are the effect's own.
constexpr NumberArgument ShadowAngle{.Name = "angle", .Sentence = "Light angle in degrees. Default 120."};
// The upper bound comes from ShadowEffect's own constant, so the argument refuses what the effect
// would refuse.
constexpr NumberArgument ShadowDistance{
    .Name = "distance", .Sentence = "Pixels. Default 10.", .Min = 0, .Max = ShadowEffect::MaxDistance};
// The same 0–250 range as GlowSize; the two are kept separate only so each sentence matches its
// effect.
constexpr NumberArgument ShadowSize{.Name = "size", .Sentence = "Blur size, 0\u2013250. Default 10.", .Min = 0, .Max = 250};
constexpr NumberArgument GlowSize{.Name = "size", .Sentence = "0\u2013250. Default 10.", .Min = 0, .Max = 250};
// The minimum is 1, not 0, so a stroke given a size always has some width.
constexpr NumberArgument StrokeSize{.Name = "size", .Sentence = "Width, 1\u2013250. Default 3.", .Min = 1, .Max = 250};
// Fractions or percentages; absent, each keeps what the effect has.
constexpr UnitArgument EffectOpacity{.Name = "opacity", .Sentence = "0\u20131. Default 0.75."};
// Differs from EffectOpacity only in the default its sentence names; both fall back to the
// effect's current value.
constexpr UnitArgument StrokeOpacity{.Name = "opacity", .Sentence = "0\u20131. Default 1."};
// Shared by the shadow and the glow; the stroke has no spread.
constexpr UnitArgument Spread{.Name = "spread", .Sentence = "0\u20131."};
// Setting an effect switches it on unless it says otherwise.
constexpr FlagArgument EffectEnabled{.Name = "enabled", .Sentence = "On or off.", .Default = true};
// Each effect's colour is "color"; the glow's default differs.
constexpr ColourArgument EffectColour{.Name = "color", .Sentence = "Default black."};
// The defaults named in these sentences are those of a fresh effect; an existing effect keeps its
// own blend when none is given.
constexpr BlendArgument ShadowBlend{.Sentence = "Default multiply."};
constexpr BlendArgument GlowBlend{.Sentence = "Default screen."};
// Accepts "centre" as another spelling of StrokePosition::Center.
constexpr WordArgument<StrokePosition>::Alias StrokePositionAliases[] = {{"centre", StrokePosition::Center}};
constexpr WordArgument<StrokePosition> StrokePositionArgument{
    .Name = "position", .Sentence = "Default outside.", .Aliases = StrokePositionAliases};

// The colour's red, green and blue as fractions (its alpha is not used).
template <class Effect>
void TakeColour(Effect& effect, const ToolArguments& arguments) {
    // Channels arrive as 0–255 and are stored as fractions, so a red of 128 becomes 128 / 255 ≈
    // 0.502. Without a colour the effect keeps its own.
    if (const std::optional<Rgba> colour = EffectColour.Given(arguments)) {
        effect.Red = colour->R / 255.0;
        effect.Green = colour->G / 255.0;
        effect.Blue = colour->B / 255.0;
    }
}

// Every field is read with the effect's current value as the fallback, so only the fields given
// change. Enabled is the exception: it is read without a fallback, so an object without "enabled"
// switches a disabled shadow back on.
ShadowEffect MergedShadow(ShadowEffect shadow, const ToolArguments& arguments) {
    TakeColour(shadow, arguments);
    shadow.Opacity = EffectOpacity.Read(arguments, shadow.Opacity);
    shadow.Angle = ShadowAngle.Read(arguments, shadow.Angle);
    shadow.Distance = ShadowDistance.Read(arguments, shadow.Distance);
    shadow.Size = ShadowSize.Read(arguments, shadow.Size);
    shadow.Spread = Spread.Read(arguments, shadow.Spread);
    shadow.Blend = ShadowBlend.Given(arguments).value_or(shadow.Blend);
    shadow.Enabled = EffectEnabled.Read(arguments);
    return shadow;
}

// Merged like the shadow: given fields replace, others stay, and Enabled defaults to on.
GlowEffect MergedGlow(GlowEffect glow, const ToolArguments& arguments) {
    TakeColour(glow, arguments);
    glow.Opacity = EffectOpacity.Read(arguments, glow.Opacity);
    glow.Size = GlowSize.Read(arguments, glow.Size);
    glow.Spread = Spread.Read(arguments, glow.Spread);
    glow.Blend = GlowBlend.Given(arguments).value_or(glow.Blend);
    glow.Enabled = EffectEnabled.Read(arguments);
    return glow;
}

// The stroke has no blend or spread; size, opacity and position fall back to its current values.
StrokeEffect MergedStroke(StrokeEffect stroke, const ToolArguments& arguments) {
    TakeColour(stroke, arguments);
    stroke.Size = StrokeSize.Read(arguments, stroke.Size);
    stroke.Opacity = StrokeOpacity.Read(arguments, stroke.Opacity);
    stroke.Position = StrokePositionArgument.Read(arguments, stroke.Position);
    stroke.Enabled = EffectEnabled.Read(arguments);
    return stroke;
}

// One effect: removed by false, merged from an object into what the layer has (or the defaults), left
// alone by anything else.
template <class Effect, class Merge>
void Apply(std::optional<Effect>& effect, const ToolArguments& arguments, const char* name, Merge merge) {
    // The removal check comes first, so false always removes. A missing effect merges into a
    // default-constructed one. Any value that is neither false nor an object leaves the effect as
    // it was.
    if (AdjustmentArguments::Removed(arguments, name)) effect.reset();
    else if (std::optional<ToolArguments> given = arguments.Object(name)) effect = merge(effect.value_or(Effect{}), *given);
}

// Builds the new effects away from the document and changes it only once they are settled, so a
// refused setting leaves the document untouched.
ToolResult SetEffects(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const ImageLayerPtr layer = EditorSession::Layer(*open.Document, arguments.String("layer"));
    // Starts from the layer's effects, or an empty set when it has none.
    LayerEffects effects = layer->Effects.value_or(LayerEffects{});
    Apply(effects.Shadow, arguments, "drop_shadow", MergedShadow);
    Apply(effects.Glow, arguments, "outer_glow", MergedGlow);
    Apply(effects.Stroke, arguments, "stroke", MergedStroke);
    std::optional<LayerEffects> result;
    // When all three effects are gone, the result stays empty and the layer ends with no effects
    // at all rather than an empty set. Validity is checked only when something remains.
    if (effects.Shadow || effects.Glow || effects.Stroke) {
        if (!effects.IsValid()) throw ToolException("Those effect settings are out of range.");
        result = effects;
    }
    // One edit, labelled "Layer Style", replaces the layer with a copy carrying the new effects.
    // It is made even when nothing changed.
    session.Edit(open, "Layer Style", [&](const CanvasDocumentPtr& document) {
        return std::make_shared<const CanvasDocument>(document->Replacing(layer->WithEffects(result)));
    });
    // The answer says which of the two outcomes happened, using the layer's name.
    return ToolResult::Text(result ? "Effects set on '" + layer->Name + "'." : "'" + layer->Name + "' has no effects.");
}

// ---- adjustments

LayerAdjustment ValidAdjustment(const std::optional<std::string>& kind, const ToolArguments& arguments,
                                const std::optional<LayerAdjustment>& existing) {
    // Builds the adjustment from the kind, the arguments and any existing settings, then refuses
    // it if IsValid fails.
    LayerAdjustment adjustment = AdjustmentArguments::Adjustment(kind, arguments, existing);
    if (!adjustment.IsValid()) throw ToolException(kAdjustmentRange);
    return adjustment;
}

// The kind is required. Adjustments are checked before any layer is built, so a bad setting
// changes nothing.
ToolResult AddAdjustment(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const std::string kind = arguments.Required("kind");
    const LayerAdjustment adjustment = ValidAdjustment(kind, arguments, std::nullopt);
    // A new layer whose title comes from the kind and whose transform covers the canvas.
    ImageLayer layer;
    layer.Name = AdjustmentArguments::Title(adjustment.Kind);
    layer.Transform = LayerPlacement::Canvas(*open.Document);
    layer.Adjustment = adjustment;
    // The id is taken now because the layer is moved into AddLayer below and is found again only
    // by this id.
    const Guid id = layer.Id;
    // Whether the clip can be made is settled on the document the layer would land in, before anything
    // changes: a refused clip must not leave the layer behind.
    const bool clip = Clip.Read(arguments);
    if (clip) {
        // A trial insert into a copy of the document. It may land already clipped, for example
        // inside an existing clip; otherwise toggling is tried, and an empty result means clipping
        // is refused there.
        const CanvasDocumentPtr placed = PlacementArguments::Insert(*open.Document, layer, arguments);
        if (!LayerCommands::IsClipped(*placed, id) && !LayerCommands::ToggleClipping(placed, id))
            throw ToolException("It cannot be clipped to what is below.");
    }
    // The real insert is one edit; the clip, when still needed, follows as a second, separate edit
    // labelled "Clipping Mask".
    ToolResult result = PlacementArguments::AddLayer(session, open, arguments, "Adjustment Layer", std::move(layer), "adjustment");
    if (clip && !LayerCommands::IsClipped(*open.Document, id))
        session.Edit(open, "Clipping Mask",
                     [&](const CanvasDocumentPtr& document) { return LayerCommands::ToggleClipping(document, id); });
    return result;
}

// Edits only a non-group layer that already holds an adjustment.
ToolResult EditAdjustment(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const ImageLayerPtr layer = EditorSession::Layer(*open.Document, arguments.String("layer"));
    if (!layer->Adjustment || layer->IsGroup) throw ToolException("'" + layer->Name + "' is not an adjustment layer.");
    // Without 'kind', the layer's own kind name is used, so the settings are merged into the
    // existing adjustment.
    const std::optional<std::string> kind =
        arguments.Has("kind") ? arguments.String("kind") : ToolVocabulary::AdjustmentName(layer->Adjustment->Kind);
    // The existing adjustment is passed in so settings left out keep their values.
    const LayerAdjustment adjustment = ValidAdjustment(kind, arguments, layer->Adjustment);
    session.Edit(open, "Adjustment", [&](const CanvasDocumentPtr& document) {
        return std::make_shared<const CanvasDocument>(document->Replacing(layer->WithAdjustment(adjustment)));
    });
    // The answer reports the kind and summary of what was stored, e.g. a changed kind shows the
    // new one.
    return ToolResult::Text("'" + layer->Name + "' is now " + ToolVocabulary::AdjustmentName(adjustment.Kind) + ": " +
                            DocumentDescription::AdjustmentSummary(adjustment) + ".");
}

// ---- filters

// The settings of the pixel filters. Ranges the filters themselves hold (an angle, a wavelength) are
// left to them; these are the ones the tool holds before. The sentences come from the filter table.
constexpr NumberArgument FilterRadius{.Name = "radius", .Min = 0.1, .Default = 4};
// No default here: motion_blur reads it with 0 and twirl with 50 (Filtered).
constexpr NumberArgument FilterAngle{.Name = "angle"};
// The minimum of 1 keeps the distance from being zero.
constexpr NumberArgument FilterDistance{.Name = "distance", .Min = 1, .Default = 10};
constexpr NumberArgument FilterAmount{.Name = "amount", .Min = 0, .Max = 400, .Default = 10};
// Positional: the name, then the sentence; these two flags keep the default.
constexpr FlagArgument FilterGaussian{"gaussian", "add_noise: gaussian rather than uniform."};
constexpr FlagArgument FilterMonochromatic{"monochromatic", "add_noise: grey noise."};
constexpr NumberArgument FilterDistortion{.Name = "distortion"};
constexpr NumberArgument FilterStrength{.Name = "strength", .Default = 50};
constexpr NumberArgument FilterWavelength{.Name = "wavelength", .Default = 120};
constexpr NumberArgument FilterAmplitude{.Name = "amplitude", .Default = 10};
// The third positional value makes the default true, so polar_coordinates converts to polar unless
// told otherwise.
constexpr FlagArgument FilterToPolar{"to_polar", "polar_coordinates: rectangular to polar (default) or back.", true};

// What a filter argument sets, from the filter table: a clause per filter that reads it ("motion_blur:
// degrees, -90–90"), filters whose clauses read alike sharing one ("pinch, spherize: -100–100"), then
// `more` (clauses of the argument's other uses), joined by "; " and closed with a full stop.
std::string FilterSentence(const NumberArgument& argument, std::string_view more = {}) {
    // Pairs of a filter list, e.g. "pinch, spherize", and the words they share.
    std::vector<std::pair<std::string, std::string>> clauses;  // filters, words
    for (const FilterDescription& filter : FilterTable()) {
        for (const FilterParameter& number : filter.Parameters) {
            if (number.Argument != argument.Name) continue;
            std::string words(number.Words);
            // The 7 is the length of "{range}", which is replaced by the parameter's Low and High
            // joined with an en dash.
            if (const size_t at = words.find("{range}"); at != std::string::npos)
                words.replace(at, 7, FormatFixed(number.Low, 0, 0) + "\u2013" + FormatFixed(number.High, 0, 0));
            const std::string_view name = SnakeCaseNames<FilterKind>[static_cast<size_t>(filter.Kind)];
            // Only the clause just before is compared, so filters share a clause only when they
            // sit next to each other in the table with identical words.
            if (!clauses.empty() && clauses.back().second == words) clauses.back().first += ", " + std::string(name);
            else clauses.emplace_back(std::string(name), std::move(words));
        }
    }
    std::string sentence;
    // With two clauses this gives "a: x; b: y", then any `more` after a "; ", then the full stop.
    for (const auto& [filters, words] : clauses) sentence += (sentence.empty() ? "" : "; ") + filters + ": " + words;
    if (!more.empty()) sentence += "; " + std::string(more);
    return sentence + ".";
}

// The argument's own sentence is replaced by the one built from the filter table before it becomes
// a schema property.
ToolSchema::Property FilterProperty(const NumberArgument& argument, std::string_view more = {}) {
    return argument.Described(FilterSentence(argument, more)).Property();
}

// A non-negative 32-bit seed from the process's shared, locked generator.
uint32_t FreshSeed() { return static_cast<uint32_t>(Guid::NewGuid().Hash()) & 0x7FFFFFFFu; }

// Mixes the filtered copy back by the selection and makes the layer; takes over `filtered`.
ImageLayer Confined(const EditorSession::Open& open, const ImageLayer& layer, PixelBufferRef filtered) {
    // The layer's original pixels stay untouched; they are only read as the "before" side of the
    // blend.
    const PixelBufferPtr& pixels = layer.Image;
    // Coverage levels come back only when a selection applies to this layer's placement; without
    // them the filtered copy is used whole.
    if (std::optional<std::vector<uint8_t>> levels =
            SelectionCoverage::Over(open, layer.Transform, pixels->Width(), pixels->Height()))
        PixelFilters::Confine(*pixels, *filtered, *levels);
    // Detach hands the filtered buffer to the new layer. The shape is dropped, so a text layer
    // comes back as plain pixels.
    return layer.WithImage(filtered.Detach()).WithShape(std::nullopt);
}

// The accepted names joined with ", ", for the message on an unknown filter.
std::string FilterList() {
    std::string list;
    for (const std::string& name : *FilterNames()) list += (list.empty() ? "" : ", ") + name;
    return list;
}

// Only layers with an image can be filtered; the filter name is required.
ToolResult ApplyFilter(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const ImageLayerPtr layer = EditorSession::Layer(*open.Document, arguments.String("layer"));
    if (!layer->Image) throw ToolException("'" + layer->Name + "' has no pixels to filter.");
    const std::string filter = arguments.Required("filter");
    ImageLayer filtered = EffectTools::Filtered(open, *layer, filter, arguments);
    // Held by the ref until the edit succeeds, so a throw from Edit releases the buffer.
    PixelBufferRef image = PixelBufferRef::Adopt(filtered.Image);
    session.Edit(open, "Filter", [&](const CanvasDocumentPtr& document) {
        return std::make_shared<const CanvasDocument>(document->Replacing(filtered));
    });
    static_cast<void>(image.Detach());  // the document and its history hold it now
    // The layer is looked up again by id in the edited document for its current name; the filtered
    // copy's name is used if it is not found.
    const ImageLayerPtr now = open.Document->Layer(filtered.Id);
    // " inside the selection" is added whenever a selection is open, feathered or not.
    return ToolResult::Text("Filtered '" + (now ? now->Name : filtered.Name) + "' with " + filter +
                            (open.Selection ? " inside the selection" : "") + ".");
}

// ---- background removal and generated pictures

ToolResult RemoveBackground(const EditorSession& session, const EditorSession::Open& open, const ToolArguments& arguments) {
    // The layer must exist and have pixels, but the tool then always throws, with the reason the
    // services give; it never edits.
    const ImageLayerPtr layer = EditorSession::Layer(*open.Document, arguments.String("layer"));
    if (!layer->Image) throw ToolException("'" + layer->Name + "' has no pixels.");
    throw ToolException("Background removal is not available: " + session.Services().BackgroundRemovalReason());
}

// The sizes a generator is asked for.
constexpr IntegerArgument GeneratedWidth{
    .Name = "width", .Sentence = "Wanted width. Default 1024.", .Min = 64, .Max = 4096, .Default = 1024};
// Both sides are held to 64–4096 and default to 1024.
constexpr IntegerArgument GeneratedHeight{
    .Name = "height", .Sentence = "Wanted height. Default 1024.", .Min = 64, .Max = 4096, .Default = 1024};

// Does not go through the shared bind, because it can run with no current document and then makes
// a new one.
ToolResult GenerateImage(McpTools& tools, const ToolArguments& arguments) {
    EditorSession& session = tools.Session();
    const std::shared_ptr<IImageGenerator> generator = session.Services().ImageGenerator();
    if (!generator) throw ToolException(kNoGenerator);
    const int32_t width = GeneratedWidth.Read(arguments), height = GeneratedHeight.Read(arguments);
    const std::optional<std::string> given = arguments.String("prompt");
    // The prompt is unescaped first; one that is absent, or empty after unescaping, is refused.
    const std::string prompt = given ? ToolArguments::Unescape(*given) : std::string();
    if (prompt.empty()) throw ToolException("'prompt' is required.");

    // Refused before minutes (and perhaps money) of generating, not after: an empty path names no file,
    // just as a blank one does.
    const std::optional<std::string> saveTo = arguments.Path("save_to");
    if (saveTo && saveTo->empty()) throw ToolException("'save_to' should be a full path; '' is not one.");

    // The generator's bytes are saved exactly as returned, before any decoding.
    const std::vector<uint8_t> bytes = generator->Generate(prompt, width, height);
    std::string saved;
    if (saveTo) {
        SessionFiles::WriteFile(session, *saveTo, bytes);
        saved = " Saved to " + *saveTo + ".";
    }
    const std::string made = "Generated with " + generator->Name();
    // Only an explicit false skips placing; when "add_layer" is absent the picture is placed.
    if (arguments.Bool("add_layer") == false) return ToolResult::Text(made + "." + saved);

    PixelBufferRef picture = session.Services().DecodeImage(bytes);
    // With a current document the picture becomes a layer in the document Doc picks; otherwise it
    // opens as a document of its own.
    if (session.Current()) {
        EditorSession::OpenPtr open = tools.Doc(arguments);
        ImageLayer layer = LayerTools::Placed(*open->Document, picture.Get(), "Generated", arguments, false);
        ToolResult result = PlacementArguments::AddLayer(session, *open, arguments, "Generate Image", std::move(layer), "generated image");
        static_cast<void>(picture.Detach());  // the document and its history hold it now
        // The generator summary goes first, ahead of whatever AddLayer answered.
        result.Content.insert(result.Content.begin(), ToolContent::OfText(made + "." + saved));
        return result;
    }
    // The picture ref still owns the buffer here; it is detached only after Add succeeds.
    CanvasDocumentPtr document = SessionFiles::FromImage(picture.Get(), "Generated");
    // Handed over only once the session holds the document: a failure before that releases it here.
    EditorSession::OpenPtr open = session.Add(std::move(document), "Generated", std::nullopt);
    static_cast<void>(picture.Detach());
    // A generated picture cannot be made again alike: kept in no file ("save_to"), it reads unsaved from
    // the start, so closing it asks. With "save_to" it is that file's picture, as one opened from it.
    if (!saveTo) open->History->MarkUnsaved();
    return DocumentDescription::Described(*open, made + " as a new document " + open->Id + "." + saved);
}

}  // namespace

// The public filter step; it returns the changed layer and leaves editing the document to the
// caller.
ImageLayer EffectTools::Filtered(const EditorSession::Open& open, const ImageLayer& layer, const std::string& filter,
                                 const ToolArguments& arguments) {
    const PixelBufferPtr& pixels = layer.Image;
    // Invert needs no settings and always goes through Confined, feathered selection or not.
    if (filter == "invert") return Confined(open, layer, PixelCommands::Inverted(pixels));

    FilterSettings settings;
    // A new seed each call, so noise filters give a different pattern every time.
    settings.Seed = FreshSeed();
    FilterKind kind;
    const auto& kinds = ToolVocabulary::AdjustmentKinds;
    // Adjustment kinds are checked first, so such a name always means an adjustment baked into the
    // pixels. The word naming FilterKind::Adjustment itself is refused as a filter name.
    if (std::find(kinds.begin(), kinds.end(), filter) != kinds.end()) {
        settings.Adjustment = ValidAdjustment(filter, arguments, std::nullopt);
        kind = FilterKind::Adjustment;
    } else {
        const std::optional<FilterKind> found = EnumFromSnakeCaseName<FilterKind>(filter);
        if (!found || *found == FilterKind::Adjustment) throw ToolException("'filter' is " + FilterList() + ".");
        kind = *found;
        // All settings are read whatever the filter; each filter uses only its own.
        settings.Radius = FilterRadius.Read(arguments);
        // The same 'angle' argument defaults to 0 for motion_blur and 50 for twirl, and fills a
        // different field for each.
        if (kind == FilterKind::MotionBlur) settings.Angle = FilterAngle.Read(arguments, 0);
        if (kind == FilterKind::Twirl) settings.TwirlAngle = FilterAngle.Read(arguments, 50);
        settings.Distance = FilterDistance.Read(arguments);
        settings.Amount = FilterAmount.Read(arguments);
        settings.Gaussian = FilterGaussian.Read(arguments);
        settings.Monochromatic = FilterMonochromatic.Read(arguments);
        settings.Distortion = FilterDistortion.Read(arguments);
        settings.Strength = FilterStrength.Read(arguments);
        settings.Wavelength = FilterWavelength.Read(arguments);
        settings.Amplitude = FilterAmplitude.Read(arguments);
        settings.ToPolar = FilterToPolar.Read(arguments);
    }

    // Without feathering (Feather not above zero, NaN included) the filter applies through
    // LayerFilters with any selection. A feathered selection instead runs over the whole buffer
    // and blends back by coverage in Confined.
    if (!(open.Feather > 0)) {
        std::optional<DocumentSelection> selection;
        if (open.Selection) selection = *open.Selection;
        return LayerFilters::Apply(layer, kind, settings, selection);
    }
    return Confined(open, layer, PixelFilters::Run(pixels, kind, settings, 1, std::nullopt));
}

void EffectTools::Register(McpTools& tools) {
    // Adapts a handler to the tool signature: each call looks up its document with Doc and keeps
    // the OpenPtr alive while the handler runs.
    const auto bind = [&tools](ToolResult (*handler)(EditorSession&, EditorSession::Open&, const ToolArguments&)) {
        return [&tools, handler](const ToolArguments& arguments) {
            EditorSession::OpenPtr open = tools.Doc(arguments);
            return handler(tools.Session(), *open, arguments);
        };
    };
    // Each effect is a nested object whose properties come from the same descriptors the Merged
    // functions read.
    tools.Add(ToolDefinition::Make(
        "set_effects",
        "Set a layer's effects \u2014 drop shadow, outer glow, stroke \u2014 which follow the layer wherever it goes. Give "
        "an object to set or change an effect (only the fields given change), or false to remove it.",
        ToolSchema::Build({
            ToolVocabulary::LayerProperty(),
            ToolSchema::Nested("drop_shadow", "Or false to remove.",
                   {EffectColour.Property(),
                    EffectOpacity.Property(),
                    ShadowAngle.Property(), ShadowDistance.Property(), ShadowSize.Property(),
                    Spread.Property(), ShadowBlend.Property(),
                    EffectEnabled.Described("Switch it off without losing it.").Property()}),
            ToolSchema::Nested("outer_glow", "Or false to remove.",
                   {EffectColour.Described("Default pale yellow.").Property(),
                    EffectOpacity.Property(),
                    GlowSize.Property(), Spread.Property(),
                    GlowBlend.Property(), EffectEnabled.Property()}),
            ToolSchema::Nested("stroke", "An outline round the layer's shape. Or false to remove.",
                   {EffectColour.Property(),
                    StrokeSize.Property(),
                    StrokeOpacity.Property(),
                    StrokePositionArgument.Property(),
                    EffectEnabled.Property()}),
            ToolVocabulary::DocumentProperty(),
        }),
        bind(SetEffects)));

    // 'kind' is required here, then the shared adjustment settings, then 'clip'; With adds the
    // placement arguments around them.
    std::vector<ToolSchema::Property> added = {
        AdjustmentArguments::Kind.Property(true)};
    for (ToolSchema::Property& p : AdjustmentArguments::Properties()) added.push_back(std::move(p));
    added.push_back(Clip.Property());
    tools.Add(ToolDefinition::Make(
        "add_adjustment",
        "Add an adjustment layer, which changes how everything below it looks without changing those layers: levels, "
        "curves, hue_saturation (saturation -100 makes black and white), exposure, gradient_map (maps dark to "
        "'shadows' and light to 'highlights' \u2014 a duotone) or grain. Levels and curves take the composite and, in "
        "red/green/blue (levels) or red_points/green_points/blue_points (curves), each colour channel; hue_saturation "
        "takes the master values and, in 'ranges', the reds, yellows, greens, cyans, blues or magentas alone. 'clip' "
        "limits it to the layer directly below. Change one later with edit_adjustment.",
        ToolSchema::Build(PlacementArguments::With(std::move(added))), bind(AddAdjustment)));

    // 'kind' is optional here; when left out, EditAdjustment keeps the layer's own kind.
    std::vector<ToolSchema::Property> edited = {ToolVocabulary::LayerProperty(),
                                                AdjustmentArguments::Kind.Described("Change it to another kind.").Property()};
    for (ToolSchema::Property& p : AdjustmentArguments::Properties()) edited.push_back(std::move(p));
    edited.push_back(ToolVocabulary::DocumentProperty());
    tools.Add(ToolDefinition::Make(
        "edit_adjustment",
        "Change an adjustment layer's settings. Anything left out stays as it is (get_document shows the current "
        "values); a different 'kind' starts that kind from its defaults.",
        ToolSchema::Build(edited), bind(EditAdjustment)));

    std::vector<ToolSchema::Property> filter = {
        ToolVocabulary::LayerProperty(),
        WithValues(ToolSchema::Of("filter", "string", "Which filter.", true), FilterNames()),
        FilterProperty(FilterRadius),
        FilterProperty(FilterAngle),
        FilterProperty(FilterDistance),
        FilterProperty(FilterAmount, "grain: 0\u2013100"),
        FilterGaussian.Property(),
        FilterMonochromatic.Property(),
        FilterProperty(FilterDistortion),
        FilterProperty(FilterStrength),
        FilterProperty(FilterWavelength),
        FilterProperty(FilterAmplitude),
        FilterToPolar.Property(),
    };
    // The adjustments' own 'amount' is skipped, since FilterAmount already supplies 'amount', with
    // grain's range added to its sentence.
    for (ToolSchema::Property& p : AdjustmentArguments::Properties())
        if (p.Name != "amount") filter.push_back(std::move(p));
    filter.push_back(ToolVocabulary::DocumentProperty());
    tools.Add(ToolDefinition::Make(
        "apply_filter",
        "Change a layer's pixels with a filter, for good (undo takes it back): gaussian_blur (radius), motion_blur "
        "(angle, distance), add_noise (amount, gaussian, monochromatic), lens_correction (distortion), pinch or "
        "spherize (strength), twirl (angle), wave (wavelength, amplitude), polar_coordinates (to_polar), invert, or an "
        "adjustment baked into the pixels \u2014 levels, curves, hue_saturation, exposure, gradient_map, grain, with "
        "add_adjustment's settings. Keeps to the selection. A text layer becomes pixels.",
        ToolSchema::Build(filter), bind(ApplyFilter)));

    // Registered with its schema, although its handler always refuses, giving the services'
    // reason.
    tools.Add(ToolDefinition::Make(
        "remove_background",
        "Find the subject of a photo layer with the AI model and hide everything else with a layer mask (the pixels are kept).",
        ToolSchema::Build({ToolVocabulary::LayerProperty(), ToolVocabulary::DocumentProperty()}),
        [&tools](const ToolArguments& arguments) {
            EditorSession::OpenPtr open = tools.Doc(arguments);
            return RemoveBackground(tools.Session(), *open, arguments);
        }));

    // Unlike the others, this handler receives McpTools itself, since it may need Session and Doc
    // separately.
    tools.Add(ToolDefinition::Make(
        "generate_image",
        "Make a picture from a description \u2014 a photograph of a person, a texture \u2014 with the image generator this "
        "machine has set up (Codex's $imagegen, OpenAI's image API, or a configured command), and place it as a layer.",
        ToolSchema::Build(PlacementArguments::With({
            ToolSchema::Of("prompt", "string", "What the picture shows, in detail: subject, lighting, style, background.", true),
            GeneratedWidth.Property(),
            GeneratedHeight.Property(),
            ToolSchema::Of("save_to", "string", "Also keep the picture as a file here."),
            ToolSchema::Of("add_layer", "boolean", "Place it in the current document (default), or only save it."),
            LayerTools::Fit.Described("Size to the canvas.").Property(),
            ToolSchema::Of("x", "number", "Left."),
            ToolSchema::Of("y", "number", "Top."),
        })),
        [&tools](const ToolArguments& arguments) { return GenerateImage(tools, arguments); }));
}

}  // namespace ormolite
