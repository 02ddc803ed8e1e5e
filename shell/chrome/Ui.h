#pragma once
// Ui: the immediate-mode widget toolkit the chrome draws every in-window control with.
//
// Nothing persists between frames except a little interaction state. Each frame the chrome calls Begin,
// draws panels and widgets back to front, then End. Every call that makes something clickable appends a
// hit region; End freezes the frame's list, and pointer events that arrive before the next frame are
// resolved against the frozen list, the region drawn last winning. So a press always acts on what the
// person saw, never on a half-built frame. Editable fields register an entry every frame; keyboard focus
// is the id of one such field plus the text being typed.
//
// Units: rectangles and points the toolkit receives are window pixels. Lengths it adds itself are DIPs
// times the frame's scale (window DPI / 96), the product taken in single precision; P gives callers the
// same product.
//
// A focused field that has not been typed into shows its current value every frame, and committing it
// changes nothing: Tab focuses the next field before any frame shows what the previous commit did.
//
// Fields belong to a group (0 outside dialog sheets; the chrome gives each open sheet its own). Tab moves
// only between fields of the focused field's group, so focus never wanders from a sheet to the panels
// behind it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/Geometry.h"
#include "core/model/TextTable.h"
#include "shell/chrome/ChromeHost.h"
#include "shell/chrome/ChromePainter.h"

namespace ormolite::shell {

class Ui {
public:
    enum class TextSize : int32_t { Normal = 0, Small = 1, Strong = 2 };
    // The five text formats, in the order they are built.
    enum class FormatKind : int32_t { Normal = 0, NormalCentred = 1, Small = 2, Strong = 3, Paragraph = 4 };

    // The palette: the only colours of the chrome besides the few literals below.
    static constexpr Colour Well{0.14f, 0.14f, 0.145f, 1};
    static constexpr Colour Panel{0.17f, 0.17f, 0.175f, 1};
    static constexpr Colour Control{0.22f, 0.22f, 0.23f, 1};
    static constexpr Colour Hover{0.27f, 0.27f, 0.28f, 1};
    static constexpr Colour Deep{0.08f, 0.08f, 0.085f, 1};
    static constexpr Colour Ink{0.90f, 0.90f, 0.91f, 1};
    static constexpr Colour Muted{0.60f, 0.60f, 0.62f, 1};
    static constexpr Colour Accent{0.20f, 0.48f, 0.96f, 1};
    static constexpr Colour AccentDim{0.16f, 0.30f, 0.55f, 1};
    static constexpr Colour PrimaryHover{0.28f, 0.56f, 1.0f, 1.0f};
    static constexpr Colour TooltipFill{0.08f, 0.08f, 0.09f, 0.96f};
    static constexpr Colour Shadow{0, 0, 0, 0.12f};
    static constexpr Colour Warning{1.0f, 0.62f, 0.2f, 1.0f};

    using Action = std::function<void()>;
    using DragAction = std::function<void(Point, bool finished)>;

    // A clickable region of one frame. Regions are new objects every frame and are held by shared
    // pointer: the toolkit tells "the same region" by identity and "the same place" by Area.
    struct Hit {
        Rect Area;
        Action Click;
        DragAction Drag;
        std::optional<std::string> Tooltip;
        Action DoubleClick;
        std::optional<std::string> Field;

        // Actions print as present or not; they have no value of their own.
        std::string ToString() const;
    };
    using HitPtr = std::shared_ptr<const Hit>;

    struct FieldEntry {
        std::string Id;
        std::string Shown;
        std::function<void(const std::string&)> Commit;
        std::function<bool(char16_t)> Takes;
        int64_t Group = 0;

        std::string ToString() const;
    };

    // A field holds at most this many UTF-16 code units.
    static constexpr int32_t MaxFieldLength = 12;
    static constexpr int64_t TooltipDelayMs = 500;

    Ui(ITextMeasure& measure, IChromeHost& host);
    Ui(const Ui&) = delete;
    Ui& operator=(const Ui&) = delete;

    // ---- Frame ----
    void Begin(IChromePainter& painter, double scale);
    void End();
    double Scale() const { return scale_; }
    float P(double dips) const { return static_cast<float>(dips * scale_); }
    // Every non-empty text drawn this frame without the untracked flag, in drawing order.
    const std::vector<std::string>& Texts() const { return texts_; }
    // The format each of Texts() was drawn in, in the same order.
    const std::vector<FormatKind>& TextKinds() const { return textKinds_; }
    // The tooltip of every enabled button drawn this frame (a tooltip shows in the Small format).
    const std::vector<std::string>& Tooltips() const { return tooltips_; }
    // The measurer the toolkit lays its texts out with (the one the device draws them with).
    ITextMeasure& Measurer() const { return measure_; }
    // The painter of the current frame (icons and custom rows draw through it).
    IChromePainter& Painter() const;
    bool InFrame() const { return painter_ != nullptr; }

    // ---- Text formats ----
    // The format of a kind for a language and scale: Korean "Malgun Gothic" / "ko-kr", otherwise
    // "Segoe UI" / "en-us".
    static TextFormat MakeFormat(FormatKind kind, Language language, double scale);
    static constexpr FormatKind KindOf(TextSize size, bool centred) noexcept {
        if (size == TextSize::Small) return FormatKind::Small;
        if (size == TextSize::Strong) return FormatKind::Strong;
        return centred ? FormatKind::NormalCentred : FormatKind::Normal;
    }
    // The format of the current frame (built when the language or the scale changed).
    const TextFormat& Format(FormatKind kind) const { return formats_[static_cast<size_t>(kind)]; }
    // How many times the formats were built (they are rebuilt only for a new language or scale).
    int32_t FormatBuilds() const { return formatBuilds_; }

    // ---- Drawing primitives ----
    void Fill(const Rect& area, const Colour& colour);
    // Strokes inside the bounds: the rectangle is inset by width / 2 first.
    void Frame(const Rect& area, const Colour& colour, float width);
    static Rect Inset(const Rect& area, double d);
    void Line(const Point& from, const Point& to, const Colour& colour, float width);
    void Text(std::string_view text, const Rect& box, const Colour& colour, TextSize size = TextSize::Normal,
              bool centred = false, bool untracked = false, bool rightAligned = false);
    void Paragraph(std::string_view text, const Rect& box, const Colour& colour);
    float ParagraphHeight(std::string_view text, double width);
    float Measure(std::string_view text, TextSize size);

    // ---- Hit regions ----
    void AddHit(Hit hit);
    // The frozen region under p, the one drawn last winning; none outside every region.
    HitPtr HitAt(const Point& p) const;
    // True while a press on a region with a drag action has not been released.
    bool DragActive() const { return dragged_ != nullptr; }
    // The area of the region whose Click is running (popup lists drop below it).
    const std::optional<Rect>& AnchorArea() const { return anchor_; }
    const Point& Pointer() const { return pointer_; }

    // ---- Input ----
    bool PointerDown(const Point& p, bool doubleClick);
    bool PointerMoved(const Point& p);
    bool PointerUp(const Point& p);
    bool TooltipPending() const;
    bool Key(int32_t virtualKey, bool shift);
    bool Char(char16_t c);

    // ---- Focus ----
    void Focus(const std::string& id, const std::string& shown);
    // Focuses the first field of `group` as of the last frame (the last with `last`); false when the
    // group has none.
    bool FocusEdgeField(int64_t group, bool last);
    // Forgets the focus, then hands the edit text to the frozen field of that id, if any, when the
    // person typed into the field (a field still fresh commits nothing).
    void CommitFocus();
    // Forgets the focus without committing.
    void DropFocus();
    const std::optional<std::string>& FocusedId() const { return focus_; }
    const std::string& EditText() const { return edit_; }
    bool Fresh() const { return fresh_; }
    // The group new field entries join (the chrome sets it while it draws a sheet).
    void SetFieldGroup(int64_t group) { group_ = group; }
    int64_t FieldGroup() const { return group_; }
    // The group of the focused field as of the last frame; none without a focus or a frozen entry.
    std::optional<int64_t> FocusedGroup() const;

    // ---- Fields ----
    void TextField(const Rect& box, const std::string& id, const std::string& shown,
                   std::function<void(const std::string&)> commit, std::function<bool(char16_t)> takes);
    void Field(const Rect& box, const std::string& id, double value, int32_t digits, std::function<void(double)> commit);
    // The value rounded to `digits` (0 to 15) decimals, ties to even, printed with "." and without
    // trailing zeros or grouping.
    static std::string FormatNumber(double value, int32_t digits);
    // A typed number: "," read as ".", white space at the ends allowed; none unless finite.
    static std::optional<double> ParseNumber(std::string_view text);
    static bool IsNumeric(std::string_view text);

    // ---- Widgets ----
    void Button(const Rect& area, Action click, std::optional<std::string> tooltip, bool selected, bool enabled,
                const std::function<void(const Rect&)>& draw, std::optional<std::string> label, bool primary);
    void Track(const Rect& area, double fraction, std::function<void(double)> set, Action begin, Action end);
    void Slider(const Rect& area, std::string_view label, double fraction, std::string_view valueText,
                std::function<void(double)> set, Action begin, Action end, float labelWidth);
    struct Option {
        std::string Label;
        bool Selected = false;
        Action Click;
    };
    void Choice(const Rect& area, std::span<const Option> options);
    void Check(const Rect& area, std::string_view label, bool on, Action toggle);
    void Sheet(const Rect& area);
    void Dot(const Point& centre, double radius, const Colour& fill, const Colour& ring);
    void Gradient(const Rect& area, bool vertical, std::span<const Colour> colours);
    void Triangle(const Point& apex, double width, double height, const Colour& fill, const Colour& outline);

    // Rectangle containment as the toolkit uses it: left and top edges inside, right and bottom outside.
    static bool Contains(const Rect& r, const Point& p) {
        return r.X <= p.X && p.X < r.X + r.Width && r.Y <= p.Y && p.Y < r.Y + r.Height;
    }

private:
    void Tooltip(const std::string& text, const Point& at);
    const FieldEntry* FrozenEntry(const std::string& id) const;

    ITextMeasure& measure_;
    IChromeHost& host_;
    IChromePainter* painter_ = nullptr;
    double scale_ = 1.0;
    TextFormat formats_[5];
    std::optional<Language> formatLanguage_;
    double formatScale_ = 0;
    int32_t formatBuilds_ = 0;

    std::vector<HitPtr> hits_;
    std::vector<FieldEntry> fields_;
    std::vector<std::string> texts_;
    std::vector<FormatKind> textKinds_;
    std::vector<std::string> tooltips_;
    std::vector<HitPtr> frozenHits_;
    std::vector<FieldEntry> frozenFields_;
    HitPtr dragged_;
    HitPtr hovered_;
    int64_t hoverSince_ = 0;
    Point pointer_;
    std::optional<Rect> anchor_;
    std::optional<std::string> focus_;
    std::string edit_;
    bool fresh_ = false;
    int64_t group_ = 0;
};

}  // namespace ormolite::shell
