#pragma once
// A real canvas view (software backend) under a chrome with its panels, drawn by the recording painter
// and measured by the fixed metrics, with scripted pointer, keys and popup answers.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/chrome/Chrome.h"
#include "shell/chrome/Panels.h"
#include "tests/shell/canvas/CanvasTestSupport.h"
#include "tests/shell/chrome/ChromeFakes.h"

namespace ormolite::shell::testing {

class PanelsFixture : public CanvasFixture {
protected:
    FixedMeasure Measure;
    FakeHost Host;
    FakeView Facts;
    RecordingPainter Painter;
    std::vector<int32_t> Ran;
    std::unique_ptr<Chrome> Frame_;
    std::unique_ptr<Panels> Parts;

    void SetUp() override {
        CanvasFixture::SetUp();
        Frame_ = std::make_unique<Chrome>(Facts, Host, Measure, [] {}, [this](int32_t id) {
            Ran.push_back(id);
            return true;
        });
        Parts = std::make_unique<Panels>(*View, *Frame_);
        Frame_->SetPanels(Parts->Callbacks());
    }
    void TearDown() override {
        Parts.reset();
        Frame_.reset();
        CanvasFixture::TearDown();
    }

    Chrome& TheChrome() { return *Frame_; }
    void Draw(int32_t w = 1280, int32_t h = 800, double s = 1) {
        Painter.Clear();
        Facts.document = View->Document() ? std::optional<DocumentFacts>(DocumentFacts{View->Document()->Width,
                                                                                       View->Document()->Height, 72, 1, "x", {}})
                                          : std::nullopt;
        Frame_->Draw(Painter, w, h, s);
    }
    void Click(const Point& p) {
        Frame_->PointerDown(p, false);
        Frame_->PointerUp(p);
    }
    void DoubleClick(const Point& p) {
        Frame_->PointerDown(p, true);
        Frame_->PointerUp(p);
    }
    void Drag(const Point& from, const Point& to) {
        Frame_->PointerDown(from, false);
        Frame_->PointerMoved(to);
        Frame_->PointerUp(to);
    }
    // The area of the frozen region under a point (the one drawn last).
    std::optional<std::string> TooltipAt(const Point& p) const {
        const auto hit = Frame_->Toolkit().HitAt(p);
        return hit ? hit->Tooltip : std::nullopt;
    }
    bool Drawn(std::string_view text) const { return Painter.TextCall(text) != nullptr; }
    // Types into the field under p and commits it with Enter.
    void Type(const Point& p, const std::string& text) {
        Click(p);
        for (const char c : text) Frame_->Char(static_cast<char16_t>(c));
        Frame_->KeyDown(0x0D, false, false, false);
    }
};

}  // namespace ormolite::shell::testing
