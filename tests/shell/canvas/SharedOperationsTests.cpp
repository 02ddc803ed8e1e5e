// The edits the window and the automation tools both make, run through each road on the same document:
// the canvas view as the person drives it, and the tools as an assistant calls them. Each case compares
// the two documents (layers, folders, clipping, transforms, pixels, masks, adjustments), the step each
// road records, and the documents again after undo and after redo, so the roads cannot drift apart.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/automation/McpTools.h"
#include "core/edit/LayerCommands.h"
#include "core/project/JsonValue.h"
#include "core/workspace/BasicEditorServices.h"
#include "core/workspace/EditorSession.h"
#include "shell/canvas/FilterCommand.h"
#include "tests/shell/canvas/CanvasTestSupport.h"

namespace ormolite::shell::testing {
namespace {

// Fixed ids, so that both roads get the same document and the tool calls can name its layers.
struct Ids {
    Guid Base = Guid::NewGuid(), Clip = Guid::NewGuid(), Folder = Guid::NewGuid(), Inside = Guid::NewGuid(),
         Top = Guid::NewGuid();
};

// A pixel buffer whose left half is half transparent with colours above their alpha (bytes that are not
// validly premultiplied, as files and put_pixels may bring them), the right half opaque.
PixelBufferPtr Pattern(int32_t width, int32_t height, uint8_t blue) {
    PixelBufferRef buffer = PixelBuffer::Allocate(width, height);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = buffer->Row(y).data();
        for (int32_t x = 0; x < width; ++x, p += 4) {
            p[0] = uint8_t(x * 5);
            p[1] = uint8_t(y * 5);
            p[2] = blue;
            p[3] = x < width / 2 ? 128 : 255;
        }
    }
    return buffer.Detach();
}

// Base with Clip clipped to it, a folder holding Inside, and Top with an unlinked mask (a ramp), on a
// 40 x 30 canvas. Each call makes new buffers: each road takes over the references of its own copy.
CanvasDocumentPtr Recipe(const Ids& ids) {
    auto layer = [](const Guid& id, const char* name) {
        ImageLayer made;
        made.Id = id;
        made.Name = name;
        made.Transform = LayerTransform{Point{0, 0}, Size{40, 30}}.WithSampling(LayerSampling::High);
        return made;
    };
    ImageLayer base = layer(ids.Base, "Base");
    base.Image = Pattern(40, 30, 200);
    ImageLayer clip = layer(ids.Clip, "Clip");
    clip.Image = Filled(20, 10, 0, 90, 0, 255).Detach();
    clip.Transform = LayerTransform{Point{5, 5}, Size{20, 10}};
    clip.MaskSourceId = ids.Base;
    ImageLayer folder = layer(ids.Folder, "Folder");
    folder.IsGroup = true;
    ImageLayer inside = layer(ids.Inside, "Inside");
    inside.Image = Filled(40, 30, 0, 0, 60, 60).Detach();
    inside.ParentId = ids.Folder;
    ImageLayer top = layer(ids.Top, "Top");
    top.Image = Pattern(40, 30, 30);
    top.Opacity = 0.5;
    PixelBufferRef ramp = PixelBuffer::Allocate(40, 30);
    for (int32_t y = 0; y < 30; ++y) {
        uint8_t* p = ramp->Row(y).data();
        for (int32_t x = 0; x < 40; ++x, p += 4) p[0] = p[1] = p[2] = uint8_t(x * 6), p[3] = 255;
    }
    top.Mask = LayerMask{}.WithCoverage(ramp.Detach()).WithIsLinked(false);
    std::vector<ImageLayerPtr> layers;
    for (ImageLayer& l : std::vector<ImageLayer>{base, clip, folder, inside, top})
        layers.push_back(std::make_shared<const ImageLayer>(std::move(l)));
    return MakeDocument(40, 30, std::move(layers));
}

std::string Bytes(const PixelBufferPtr& pixels) {
    if (!pixels) return "none";
    uint64_t hash = 1469598103934665603ull;
    for (int32_t y = 0; y < pixels->Height(); ++y)
        for (uint8_t byte : pixels->Row(y)) hash = (hash ^ byte) * 1099511628211ull;
    std::ostringstream out;
    out << pixels->Width() << "x" << pixels->Height() << "#" << std::hex << hash;
    return out.str();
}

// The document as both roads must leave it, one line per layer, bottom to top. Layers are named by their
// place in the list, so copies and merged layers (new random ids on each road) compare too.
std::string Described(const CanvasDocument& document) {
    auto place = [&](const std::optional<Guid>& id) {
        return id ? std::to_string(document.IndexOf(*id)) : std::string("-");
    };
    std::ostringstream out;
    out << document.Width << "x" << document.Height << "\n";
    for (const ImageLayerPtr& layer : document.Layers) {
        out << layer->Name << " | parent " << place(layer->ParentId) << " | clipped to " << place(layer->MaskSourceId)
            << (layer->IsGroup ? " | folder" : "") << (layer->IsVisible ? "" : " | hidden") << " | opacity "
            << layer->Opacity << " | blend " << static_cast<int>(layer->BlendMode) << " | "
            << layer->Transform.ToString() << " | image " << Bytes(layer->Image);
        if (layer->Mask)
            out << " | mask " << Bytes(layer->Mask->Coverage) << (layer->Mask->IsEnabled ? " on" : " off")
                << (layer->Mask->IsLinked ? " linked" : " unlinked") << " "
                << (layer->Mask->Placement ? layer->Mask->Placement->ToString() : "on the layer");
        if (layer->Adjustment) out << " | " << layer->Adjustment->ToString();
        if (layer->Shape || layer->Text || layer->Effects) out << " | styled";
        out << "\n";
    }
    return out.str();
}

// Both roads over the same document: the canvas view, and a headless session with the whole tool set.
class Roads : public ::testing::Test {
protected:
    ormolite::testing::EmptyCacheBufferCheck live_;  // first: judges after both roads are gone
    ScriptedPlatform Platform;
    FakeGlyphSource Glyphs;
    std::unique_ptr<CanvasView> View =
        std::make_unique<CanvasView>(std::make_unique<SoftwareRenderBackend>(), Glyphs, Platform);
    BasicEditorServices Services;
    EditorSession Session{Services, true};
    McpTools Tools{Session};
    Ids Layers;

    void SetUp() override {
        ASSERT_TRUE(View->Open(Recipe(Layers), std::nullopt, std::nullopt, false));
        View->Resize(400, 300, 1);
        Session.Add(Recipe(Layers), "Shared", std::nullopt);
    }
    void TearDown() override {
        View.reset();
        Session.Dispose();
    }

    void Call(const std::string& name, const std::string& arguments) {
        JsonValue value = JsonValue::Parse(arguments);
        const ToolResult result = Tools.Call(name, ToolArguments(&value));
        ASSERT_FALSE(result.IsError) << name << " " << arguments << ": "
                                     << (result.Content.empty() || !result.Content[0].Text ? ""
                                                                                           : *result.Content[0].Text);
    }
    CanvasDocumentPtr ToolDocument() const { return Session.Current()->Document; }
    std::string ToolUndoName() const { return Session.Current()->History->UndoName(); }
};

class SharedOperations;

struct SharedCase {
    const char* Name;
    std::optional<Rect> Selection;  // made on both roads before the operation
    std::function<void(SharedOperations&, CanvasView&, const Ids&)> Window;
    std::vector<std::pair<const char*, std::string (*)(const Ids&)>> Tools;  // tool name, arguments
    const char* WindowStep;
    const char* ToolStep;  // the tools name their steps after the tool; the window after its command
};

void PrintTo(const SharedCase& c, std::ostream* out) { *out << c.Name; }

class SharedOperations : public Roads, public ::testing::WithParamInterface<SharedCase> {};

std::string Quoted(const Guid& id) { return "\"" + id.ToString() + "\""; }

TEST_P(SharedOperations, BothRoadsMakeTheSameDocument) {
    const SharedCase& c = GetParam();
    const std::string before = Described(*View->Document());
    ASSERT_EQ(Described(*ToolDocument()), before);

    if (c.Selection) {
        View->Combine(std::make_shared<const DocumentSelection>(DocumentSelection::Rectangle(*c.Selection)), false, false);
        std::ostringstream select;
        select << R"({"shape": "rectangle", "x": )" << c.Selection->X << R"(, "y": )" << c.Selection->Y
               << R"(, "width": )" << c.Selection->Width << R"(, "height": )" << c.Selection->Height << "}";
        Call("select", select.str());
    }
    c.Window(*this, *View, Layers);
    for (const auto& [tool, arguments] : c.Tools) Call(tool, arguments(Layers));

    const std::string window = Described(*View->Document());
    EXPECT_NE(window, before) << "the operation changed nothing";
    EXPECT_EQ(window, Described(*ToolDocument()));
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);
    EXPECT_EQ(Session.Current()->History->UndoEntries().size(), 1u);
    EXPECT_EQ(View->UndoName(), c.WindowStep);
    EXPECT_EQ(ToolUndoName(), c.ToolStep);

    View->Undo();
    Call("undo", "{}");
    EXPECT_EQ(Described(*View->Document()), before);
    EXPECT_EQ(Described(*ToolDocument()), before);
    View->Redo();
    Call("redo", "{}");
    EXPECT_EQ(Described(*View->Document()), window);
    EXPECT_EQ(Described(*ToolDocument()), window);
}

using S = SharedOperations;
using V = CanvasView;
const Rect Part{10, 4, 20, 12};

INSTANTIATE_TEST_SUITE_P(
    Operations, SharedOperations,
    ::testing::Values(
        // New layers: above the chosen layer, named for "above"; into a folder. (Inside a clipping run the
        // roads part: NewLayersFollowEachRoadsRule.)
        SharedCase{"NewLayer", std::nullopt, [](S&, V& v, const Ids& i) { v.Choose(i.Top); v.AddLayer(); },
                   {{"add_layer", [](const Ids& i) { return R"({"above": )" + Quoted(i.Top) + "}"; }}},
                   "New Layer", "New Layer"},
        SharedCase{"NewLayerIntoAFolder", std::nullopt, [](S&, V& v, const Ids& i) { v.Choose(i.Folder); v.AddLayer(); },
                   {{"add_layer", [](const Ids& i) { return R"({"into": )" + Quoted(i.Folder) + "}"; }}},
                   "New Layer", "New Layer"},
        // Moves: one place among siblings; a base moved over its mask and a mask moved under its base keep
        // the mask clipped to its base on both roads.
        SharedCase{"MoveDown", std::nullopt, [](S&, V& v, const Ids& i) { v.Choose(i.Top); v.MoveLayer(-1); },
                   {{"arrange_layer", [](const Ids& i) { return R"({"layer": )" + Quoted(i.Top) + R"(, "to": "down"})"; }}},
                   "Send Backward", "Arrange"},
        SharedCase{"MoveABaseAboveItsMask", std::nullopt, [](S&, V& v, const Ids& i) { v.Choose(i.Base); v.MoveLayer(1); },
                   {{"arrange_layer", [](const Ids& i) { return R"({"layer": )" + Quoted(i.Base) + R"(, "to": "up"})"; }}},
                   "Bring Forward", "Arrange"},
        SharedCase{"MoveAMaskBelowItsBase", std::nullopt, [](S&, V& v, const Ids& i) { v.Choose(i.Clip); v.MoveLayer(-1); },
                   {{"arrange_layer", [](const Ids& i) { return R"({"layer": )" + Quoted(i.Clip) + R"(, "to": "down"})"; }}},
                   "Send Backward", "Arrange"},
        SharedCase{"DeleteABase", std::nullopt, [](S&, V& v, const Ids& i) { v.Choose(i.Base); v.DeleteLayers(); },
                   {{"delete_layers", [](const Ids& i) { return R"({"layers": [)" + Quoted(i.Base) + "]}"; }}},
                   "Delete Layer", "Delete Layer"},
        // The window copies to the top of the stack and the tool directly above the layer
        // (LayerCommands::DuplicatedOnTop beside CopyTo); for the topmost layer both are the same place.
        SharedCase{"DuplicateTheTopLayer", std::nullopt, [](S&, V& v, const Ids& i) { v.Choose(i.Top); v.LayerViaCopy(); },
                   {{"duplicate_layer", [](const Ids& i) { return R"({"layer": )" + Quoted(i.Top) + "}"; }}},
                   "Duplicate Layer", "Duplicate Layer"},
        SharedCase{"MergeTwoChosenLayers", std::nullopt,
                   [](S&, V& v, const Ids& i) {
                       v.Choose(i.Base);
                       v.ClickLayer(i.Clip, true, false, {});
                       v.Merge();
                   },
                   {{"merge_layers", [](const Ids& i) { return R"({"layers": [)" + Quoted(i.Base) + ", " + Quoted(i.Clip) + "]}"; }}},
                   "Merge Layers", "Merge Layers"},
        SharedCase{"MergeDown", std::nullopt, [](S&, V& v, const Ids& i) { v.Choose(i.Clip); v.Merge(); },
                   {{"merge_layers", [](const Ids& i) { return R"({"layers": [)" + Quoted(i.Clip) + "]}"; }}},
                   "Merge Down", "Merge Layers"},
        // Invert: one kernel, also over bytes that are not validly premultiplied.
        SharedCase{"Invert", std::nullopt, [](S&, V& v, const Ids& i) { v.Choose(i.Base); v.Invert(); },
                   {{"apply_filter", [](const Ids& i) { return R"({"layer": )" + Quoted(i.Base) + R"(, "filter": "invert"})"; }}},
                   "Invert", "Filter"},
        SharedCase{"InvertTheSelection", Part, [](S&, V& v, const Ids& i) { v.Choose(i.Top); v.Invert(); },
                   {{"apply_filter", [](const Ids& i) { return R"({"layer": )" + Quoted(i.Top) + R"(, "filter": "invert"})"; }}},
                   "Invert", "Filter"},
        SharedCase{"FillTheSelection", Part,
                   [](S&, V& v, const Ids& i) {
                       v.SetForegroundColor(Rgba{250, 20, 90, 255});
                       v.Choose(i.Base);
                       v.Fill(true);
                   },
                   {{"fill_selection", [](const Ids& i) { return R"({"layer": )" + Quoted(i.Base) + R"(, "color": "#fa145a"})"; }}},
                   "Fill with Foreground Color", "Fill"},
        // Over a selection with whole-pixel edges both content-aware rules rebuild the same pixels.
        SharedCase{"ContentAwareFill", Part, [](S&, V& v, const Ids& i) { v.Choose(i.Top); v.ContentAwareFill(); },
                   {{"fill_selection", [](const Ids& i) { return R"({"layer": )" + Quoted(i.Top) + R"(, "content_aware": true})"; }}},
                   "Content-Aware Fill", "Content-Aware Fill"},
        // Masks: added (whole or from the selection, showing or hiding it), inverted, switched off, deleted.
        SharedCase{"AddMask", std::nullopt, [](S&, V& v, const Ids& i) { v.Choose(i.Base); v.AddMask(); },
                   {{"set_mask", [](const Ids& i) { return R"({"layer": )" + Quoted(i.Base) + R"(, "shape": "reveal_all"})"; }}},
                   "Add Layer Mask", "Layer Mask"},
        SharedCase{"AddHideAllMask", std::nullopt, [](S&, V& v, const Ids& i) { v.Choose(i.Base); v.AddHideMask(); },
                   {{"set_mask", [](const Ids& i) { return R"({"layer": )" + Quoted(i.Base) + R"(, "shape": "hide_all"})"; }}},
                   "Add Hide-All Mask", "Layer Mask"},
        SharedCase{"AddMaskFromTheSelection", Part, [](S&, V& v, const Ids& i) { v.Choose(i.Base); v.AddMask(); },
                   {{"set_mask", [](const Ids& i) { return R"({"layer": )" + Quoted(i.Base) + R"(, "shape": "selection"})"; }}},
                   "Add Layer Mask", "Layer Mask"},
        SharedCase{"AddMaskHidingTheSelection", Part, [](S&, V& v, const Ids& i) { v.Choose(i.Base); v.AddHideMask(); },
                   {{"set_mask",
                     [](const Ids& i) { return R"({"layer": )" + Quoted(i.Base) + R"(, "shape": "selection", "invert": true})"; }}},
                   "Add Hide-All Mask", "Layer Mask"},
        SharedCase{"InvertMask", std::nullopt, [](S&, V& v, const Ids& i) { v.ClickMask(i.Top); v.Invert(); },
                   {{"set_mask", [](const Ids& i) { return R"({"layer": )" + Quoted(i.Top) + R"(, "invert": true})"; }}},
                   "Invert Mask", "Layer Mask"},
        SharedCase{"DisableMask", std::nullopt, [](S&, V& v, const Ids& i) { v.Choose(i.Top); v.ToggleMask(); },
                   {{"set_mask", [](const Ids& i) { return R"({"layer": )" + Quoted(i.Top) + R"(, "enabled": false})"; }}},
                   "Disable Layer Mask", "Layer Mask"},
        SharedCase{"DeleteMask", std::nullopt, [](S&, V& v, const Ids& i) { v.Choose(i.Top); v.DeleteMask(); },
                   {{"set_mask", [](const Ids& i) { return R"({"layer": )" + Quoted(i.Top) + R"(, "shape": "none"})"; }}},
                   "Delete Layer Mask", "Layer Mask"},
        // Transform: an unlinked mask stays where it is on the canvas on both roads.
        SharedCase{"MoveALayerWithAnUnlinkedMask", std::nullopt,
                   [](S&, V& v, const Ids& i) {
                       v.Choose(i.Top);
                       v.ChangeTransform([](const LayerTransform& t) { return t.WithOrigin({t.Origin.X + 7, t.Origin.Y - 3}); });
                   },
                   {{"update_layer", [](const Ids& i) { return R"({"layer": )" + Quoted(i.Top) + R"(, "x": 7, "y": -3})"; }}},
                   "Transform", "Layer Properties"},
        SharedCase{"GroupTwoLayers", std::nullopt,
                   [](S&, V& v, const Ids& i) {
                       v.Choose(i.Base);
                       v.ClickLayer(i.Top, true, false, {});
                       v.GroupLayers();
                   },
                   {{"group_layers", [](const Ids& i) { return R"({"layers": [)" + Quoted(i.Base) + ", " + Quoted(i.Top) + "]}"; }}},
                   "Group Layers", "Group Layers"},
        SharedCase{"MoveOutOfGroup", std::nullopt, [](S&, V& v, const Ids& i) { v.Choose(i.Inside); v.MoveOutOfGroup(); },
                   {{"arrange_layer", [](const Ids& i) { return R"({"layer": )" + Quoted(i.Inside) + R"(, "to": "out_of_group"})"; }}},
                   "Move Out of Group", "Arrange"},
        SharedCase{"HideLayer", std::nullopt, [](S&, V& v, const Ids& i) { v.Choose(i.Base); v.ToggleVisibility(); },
                   {{"update_layer", [](const Ids& i) { return R"({"layer": )" + Quoted(i.Base) + R"(, "visible": false})"; }}},
                   "Hide Layer", "Layer Properties"},
        // Layers from the selection: above their source. The tool names its layer after the source unless
        // told; here it is told the window's name.
        SharedCase{"LayerViaCopy", Part, [](S&, V& v, const Ids& i) { v.Choose(i.Top); v.LayerViaCopy(); },
                   {{"copy_to_layer", [](const Ids& i) { return R"({"layer": )" + Quoted(i.Top) + R"(, "name": "Layer 1"})"; }}},
                   "Layer via Copy", "Layer via Copy"},
        SharedCase{"LayerViaCut", Part, [](S&, V& v, const Ids& i) { v.Choose(i.Top); v.LayerViaCut(); },
                   {{"copy_to_layer",
                     [](const Ids& i) { return R"({"layer": )" + Quoted(i.Top) + R"(, "name": "Layer 1", "cut": true})"; }}},
                   "Layer via Cut", "Layer via Cut"},
        SharedCase{"ClearTheSelection", Part, [](S&, V& v, const Ids& i) { v.Choose(i.Base); v.Clear(); },
                   {{"fill_selection", [](const Ids& i) { return R"({"layer": )" + Quoted(i.Base) + R"(, "color": "transparent"})"; }}},
                   "Clear", "Fill"},
        SharedCase{"ReleaseClipping", std::nullopt, [](S&, V& v, const Ids& i) { v.Choose(i.Clip); v.ToggleClipping(); },
                   {{"set_clipping", [](const Ids& i) { return R"({"layer": )" + Quoted(i.Clip) + R"(, "clipped": false})"; }}},
                   "Release Clipping Mask", "Clipping Mask"}),
    [](const ::testing::TestParamInfo<SharedCase>& info) { return info.param.Name; });

std::string Names(const CanvasDocument& document) {
    std::string text;
    for (const ImageLayerPtr& layer : document.Layers)
        text += (text.empty() ? "" : " ") + layer->Name + (layer->MaskSourceId ? "~" : "");
    return text;
}

// A new layer made inside a clipping run (above a base with a mask over it) is where the roads' insertion
// rules part: the window's joins no run and leaves the mask above it clipped to its base; the tools' joins
// the run. Each of New Layer, a new adjustment layer and Layer via Copy against its tool.
TEST_F(Roads, NewLayersFollowEachRoadsRule) {
    const struct {
        const char* name;
        std::function<void(CanvasView&)> window;
        const char* tool;
        std::string arguments;
    } cases[] = {
        {"New Layer", [](CanvasView& v) { v.AddLayer(); }, "add_layer", R"({"above": )" + Quoted(Layers.Base) + "}"},
        {"New Levels Layer",
         [](CanvasView& v) {
             v.StartFilter(FilterCommand::Levels, true);
             v.FinishFilter(true);
         },
         "add_adjustment", R"({"kind": "levels", "above": )" + Quoted(Layers.Base) + "}"},
        {"Layer via Copy",
         [](CanvasView& v) {
             v.Combine(std::make_shared<const DocumentSelection>(DocumentSelection::Rectangle(Part)), false, false);
             v.LayerViaCopy();
         },
         "copy_to_layer", R"({"layer": )" + Quoted(Layers.Base) + "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        View->Choose(Layers.Base);
        c.window(*View);
        Call(c.tool, c.arguments);
        for (const CanvasDocumentPtr& document : {View->Document(), ToolDocument()}) {
            ASSERT_EQ(document->Layers.Count(), 6);
            EXPECT_EQ(document->Layers[0]->Id, Layers.Base);
            EXPECT_EQ(document->Layers[2]->Id, Layers.Clip);
            EXPECT_EQ(document->Layers[2]->MaskSourceId, Layers.Base);  // the mask keeps its base on both
        }
        EXPECT_FALSE(View->Document()->Layers[1]->MaskSourceId) << Names(*View->Document());
        EXPECT_EQ(ToolDocument()->Layers[1]->MaskSourceId, Layers.Base) << Names(*ToolDocument());
        View->Undo();
        Call("undo", "{}");
    }
}

// Bring Forward, Send Backward and arrange_layer repair no clipping: a mask moved below its base stays
// clipped to it on both roads, and so does one arrange_layer takes to the top.
TEST_F(Roads, MovesKeepClipping) {
    View->Choose(Layers.Clip);
    View->MoveLayer(-1);
    Call("arrange_layer", R"({"layer": )" + Quoted(Layers.Clip) + R"(, "to": "down"})");
    for (const CanvasDocumentPtr& document : {View->Document(), ToolDocument()}) {
        EXPECT_EQ(Names(*document), "Clip~ Base Folder Inside Top");
        EXPECT_EQ(document->Layer(Layers.Clip)->MaskSourceId, Layers.Base);
    }
    Call("arrange_layer", R"({"layer": )" + Quoted(Layers.Clip) + R"(, "to": "top"})");
    EXPECT_EQ(Names(*ToolDocument()), "Base Folder Top Inside Clip~");
    EXPECT_EQ(ToolDocument()->Layer(Layers.Clip)->MaskSourceId, Layers.Base);
}

// Duplicating a layer below the top is where the two roads' rules part: the window's copy goes to the top
// of the stack (so an Alt-drag carries it above everything), the tool's directly above its source. Both
// copies are released from a base they no longer stand on.
TEST_F(Roads, DuplicateFollowsEachRoadsRule) {
    View->Choose(Layers.Clip);
    View->LayerViaCopy();
    Call("duplicate_layer", R"({"layer": )" + Quoted(Layers.Clip) + "}");
    EXPECT_EQ(Names(*View->Document()), "Base Clip~ Folder Inside Top Clip copy");
    EXPECT_EQ(Names(*ToolDocument()), "Base Clip~ Clip copy Folder Inside Top");
}

}  // namespace
}  // namespace ormolite::shell::testing
