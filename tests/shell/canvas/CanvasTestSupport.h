#pragma once
// The canvas view over the software backend, a scripted platform and the fake glyph source, with small
// builders of documents whose buffers the view takes over when they are opened.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/PixelBuffer.h"
#include "core/model/CanvasDocument.h"
#include "core/model/Localizer.h"
#include "core/render/SoftwareBackend.h"
#include "shell/canvas/CanvasView.h"
#include "tests/FakeGlyphSource.h"
#include "tests/TestSupport.h"
#include "tests/core/render/EmptyCacheBufferCheck.h"

namespace ormolite::shell::testing {

using ormolite::testing::FakeGlyphSource;
using ormolite::testing::Filled;
using ormolite::testing::LiveBufferCheck;

class ScriptedPlatform final : public ICanvasPlatform {
public:
    ModifierKeys Keys;
    bool Space = false;
    int64_t Clock = 0;
    int32_t Seed = 7;
    int Invalidations = 0;
    // Stands for the window's frame drawn at once (none: nothing is drawn).
    std::function<void()> OnDrawNow;

    ModifierKeys Modifiers() const override { return Keys; }
    bool SpaceHeld() const override { return Space; }
    int64_t Milliseconds() const override { return Clock; }
    int32_t RandomSeed() override { return Seed++; }
    void Invalidate() override { ++Invalidations; }
    void DrawNow() override {
        if (OnDrawNow) OnDrawNow();
    }
};

// Sets the interface language for one scope.
class LanguageScope {
public:
    explicit LanguageScope(Language language) : previous_(Localizer::Current()) { Localizer::SetCurrent(language); }
    ~LanguageScope() { Localizer::SetCurrent(previous_); }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

private:
    Language previous_;
};

// A pixel layer over a new buffer filled with one colour; the buffer's reference goes with the layer
// (to the document, and from there to the tab that opens it).
inline ImageLayerPtr PixelLayer(const std::string& name, int32_t width, int32_t height, Rgba colour = Rgba::Black(),
                                Point origin = {0, 0}) {
    ImageLayer layer;
    layer.Name = name;
    layer.Transform = LayerTransform{origin, Size{static_cast<double>(width), static_cast<double>(height)}};
    layer.Image = Filled(width, height, colour.R, colour.G, colour.B, colour.A).Detach();
    return std::make_shared<const ImageLayer>(std::move(layer));
}

// A layer without pixels covering the canvas (a folder when `group`).
inline ImageLayerPtr EmptyLayer(const std::string& name, int32_t width, int32_t height, bool group = false,
                                std::optional<Guid> parent = std::nullopt) {
    ImageLayer layer;
    layer.Name = name;
    layer.IsGroup = group;
    layer.ParentId = parent;
    layer.Transform = LayerTransform{Point{0, 0}, Size{static_cast<double>(width), static_cast<double>(height)}};
    return std::make_shared<const ImageLayer>(std::move(layer));
}

inline CanvasDocumentPtr MakeDocument(int32_t width, int32_t height, std::vector<ImageLayerPtr> layers) {
    CanvasDocument document;
    document.Width = width;
    document.Height = height;
    document.Layers = EquatableList<ImageLayerPtr>(std::move(layers));
    return std::make_shared<const CanvasDocument>(std::move(document));
}

// Everything a test looks at to tell that a command changed nothing.
struct ViewState {
    CanvasDocumentPtr Document;
    size_t UndoCount = 0;
    size_t RedoCount = 0;
    int32_t Depth = 0;
    DocumentSelectionPtr Selection;
    std::vector<Guid> Chosen;
    int32_t LiveCount = 0;
    int64_t LiveBytes = 0;

    static ViewState Of(const CanvasView& view) {
        return {view.Document(),
                view.History().UndoEntries().size(),
                view.History().RedoEntries().size(),
                view.History().Depth(),
                view.Selection(),
                view.Chosen().Members(),
                PixelBuffer::LiveCount(),
                PixelBuffer::LiveBytes()};
    }
    // Documents by value: a command may hand back an equal document, which counts as no change.
    friend bool operator==(const ViewState& a, const ViewState& b) {
        const bool sameDocument = a.Document == b.Document || (a.Document && b.Document && *a.Document == *b.Document);
        return sameDocument && a.UndoCount == b.UndoCount && a.RedoCount == b.RedoCount && a.Depth == b.Depth &&
               a.Selection == b.Selection && a.Chosen == b.Chosen && a.LiveCount == b.LiveCount &&
               a.LiveBytes == b.LiveBytes;
    }
};

inline std::ostream& operator<<(std::ostream& out, const ViewState& state) {
    return out << "{undo " << state.UndoCount << ", redo " << state.RedoCount << ", depth " << state.Depth << ", live "
               << state.LiveCount << "/" << state.LiveBytes << ", chosen " << state.Chosen.size() << "}";
}

// Stands in for an interaction a test does not need to run: while Open it holds the gate as that kind
// of interaction would, and with `keepsTool` it keeps the tool as a brush stroke or a filter does.
class HeldInteraction final : public CanvasInteraction {
public:
    HeldInteraction(CanvasView& view, InteractionKind kind, bool keepsTool = false)
        : CanvasInteraction(view.Edits(), kind), keepsTool_(keepsTool) {}
    bool Open = false;

    bool HoldsDocument() const override { return Open; }
    bool KeepsTool() const override { return Open && keepsTool_; }
    void Commit() override { Open = false; }
    void Cancel() override { Open = false; }

private:
    bool keepsTool_;
};

class CanvasFixture : public ::testing::Test {
    // Every buffer a test made is released once the view is gone: tabs closed, histories cleared.
    ormolite::testing::EmptyCacheBufferCheck live_;
    std::vector<std::unique_ptr<HeldInteraction>> holds_;

protected:
    ScriptedPlatform Platform;
    FakeGlyphSource Glyphs;
    std::unique_ptr<CanvasView> View =
        std::make_unique<CanvasView>(std::make_unique<SoftwareRenderBackend>(), Glyphs, Platform);

    void TearDown() override {
        holds_.clear();
        View.reset();
    }

public:
    // Holds the gate with a stand-in of that kind until Release (a stroke: one that keeps the tool).
    void Hold(InteractionKind kind, bool keepsTool = false) {
        holds_.push_back(std::make_unique<HeldInteraction>(*View, kind, keepsTool));
        holds_.back()->Open = true;
    }
    void Release() {
        for (const std::unique_ptr<HeldInteraction>& hold : holds_) hold->Open = false;
    }

protected:

    // Opens a width x height document holding `layers` and answers their ids bottom to top.
    std::vector<Guid> OpenDocument(int32_t width, int32_t height, std::vector<ImageLayerPtr> layers,
                                   std::optional<std::string> path = std::nullopt, bool psd = false) {
        std::vector<Guid> ids;
        for (const ImageLayerPtr& layer : layers) ids.push_back(layer->Id);
        EXPECT_TRUE(View->Open(MakeDocument(width, height, std::move(layers)), std::move(path), std::nullopt, psd));
        return ids;
    }

    ImageLayerPtr Layer(const Guid& id) const { return View->Document()->Layer(id); }
    std::string UndoName() const { return View->UndoName(); }
};

}  // namespace ormolite::shell::testing
