#pragma once
// McpTools: the automation tool set, the tools an assistant sees in tools/list and calls with
// tools/call, in their fixed order. The list is built once at construction, group by group
// (document, layer, effect, selection, pixel, batch, reference tools), and never changes afterwards.
// It also holds the vocabularies and argument descriptions that several tools share.
//
// Not thread-safe: one tool set serves one session on one thread. The vocabularies are constants.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/automation/EditorSession.h"
#include "core/automation/ToolArguments.h"
#include "core/automation/ToolDefinition.h"
#include "core/model/LayerAdjustment.h"
#include "core/model/LayerBlendMode.h"
#include "core/model/LayerText.h"

namespace ormolite {

class McpTools {
public:
    // The full tool set over a session, which outlives it.
    explicit McpTools(EditorSession& session);
    // A tool set holding exactly these definitions over the session (tests of the server and the hosts).
    McpTools(EditorSession& session, std::vector<ToolDefinition> tools);

    // The session every tool acts on.
    EditorSession& Session() const noexcept { return *session_; }
    // True while a batch call runs.
    bool InBatch() const noexcept { return inBatch_; }

    // The definitions in tools/list order.
    const std::vector<ToolDefinition>& Tools() const noexcept { return tools_; }
    // Runs the first tool of that name (exact, case-sensitive); "No tool '" + name + "'." when none.
    // Failures of the handler pass through unchanged.
    ToolResult Call(std::string_view name, const ToolArguments& arguments) const;

    // The document a tool acts on: its "document" argument (an id such as "doc2", or a title) resolved
    // by the session, the current document when it is absent or blank; the session's refusals otherwise.
    EditorSession::OpenPtr Doc(const ToolArguments& arguments) const;

    // Shared vocabularies; where a position is meaningful the comment says so.
    // Position = the layer blend mode's value (0 to 12).
    static constexpr std::array<std::string_view, LayerBlendModeCount> BlendModeNames =
        SnakeCaseNames<LayerBlendMode>;
    // The "kind" vocabulary of the adjustment tools, in its own order (not the adjustment kind values).
    static constexpr std::array<std::string_view, 6> AdjustmentKinds{"levels",   "curves",       "hue_saturation",
                                                                     "exposure", "gradient_map", "grain"};
    static constexpr std::array<std::string_view, 10> FilterNames{
        "gaussian_blur", "motion_blur", "add_noise", "lens_correction",   "pinch",
        "spherize",      "twirl",       "wave",      "polar_coordinates", "invert"};
    // Position + 1 = the colour range's value (reds 1 to magentas 6).
    static constexpr std::array<std::string_view, ColorRangeCount - 1> HueRanges = [] {
        std::array<std::string_view, ColorRangeCount - 1> names{};
        for (size_t i = 0; i < names.size(); ++i) names[i] = SnakeCaseNames<ColorRange>[i + 1];
        return names;
    }();
    static constexpr std::array<std::string_view, 3> GuideTopics{"reproduce", "design", "retouch"};
    // Position = the text warp style's value (0 to 15).
    static constexpr std::array<std::string_view, EnumCount<TextWarpStyle>> WarpStyleNames =
        SnakeCaseNames<TextWarpStyle>;

    // The document answer of the tools that change or show a whole document: the summary, a line feed
    // and the description of get_document; the description alone when the summary is empty.
    static ToolResult Described(const EditorSession::Open& open, std::string_view summary);
    // The description of get_document (DocumentDescription).
    static std::string Describe(const EditorSession::Open& open);
    // A new document of the image's size, resolution 72, whose one layer holds the image (named `name`,
    // or "Image" when it is blank). The document takes over the caller's reference; an image larger
    // than a canvas may be is refused with the new_document size message and stays the caller's.
    static CanvasDocumentPtr FromImage(const PixelBufferPtr& image, std::string_view name);
    // The whole document composited on a private software backend: a new premultiplied buffer of the
    // document's size whose one reference the caller owns.
    static PixelBufferPtr Flatten(const CanvasDocument& document);
    // The render tool over an open document: the summary line and the PNG picture (AssistantRendering).
    static ToolResult Render(const EditorSession::Open& open, const ToolArguments& arguments);
    // Undoes (or redoes) up to max(steps, 1) steps of the open document's history, stopping when there is
    // nothing more; answers "Nothing to undo." / "Nothing to redo." or the document answer.
    static ToolResult Step(EditorSession::Open& open, int32_t steps, bool undo);

    // Shared argument descriptions, made once.
    static const ToolSchema::Property& DocumentProperty();
    static const ToolSchema::Property& LayerProperty();
    static const ToolSchema::Property& PointsProperty();
    static const ToolSchema::Property& StrokesProperty();
    static const ToolSchema::Property& WarpProperty();

    // A blend-mode name: trimmed, lower-cased, blanks and "-" read as "_" ("Color Dodge", "color-burn");
    // a ToolException listing the 13 names otherwise.
    static LayerBlendMode Blend(std::string_view name);
    // The "kind" word of an adjustment kind ("hue_saturation" for Hsv).
    static std::string AdjustmentName(AdjustmentKind kind);
    // The snake_case word of a warp style, from its member name ("ArcLower" gives "arc_lower").
    static std::string WarpName(TextWarpStyle style);
    // A colour fraction as a byte: times 255, halves to even, clamped to 0..255 (NaN gives 0).
    static uint8_t Channel(double fraction);
    // An opaque colour from fractions as "#RRGGBB".
    static std::string Hex(double red, double green, double blue);

private:
    void DefineDocumentTools();
    void DefineLayerTools();
    void DefineEffectTools();
    void DefineSelectionTools();
    void DefinePixelTools();
    void DefineBatchTool();
    void DefineReferenceTools();

    EditorSession* session_;
    std::vector<ToolDefinition> tools_;
    bool inBatch_ = false;
};

}  // namespace ormolite
