/*
 * Holds the tools check's helpers and the harness its script runs on. Run builds a menu bar from
 * the command table when given a host and native menus, then drives a ToolsScript through the
 * photo, mask, navigation and editing groups in that order. The script maps document coordinates
 * to view points through the canvas viewport and sends pointer, key and menu input to the view.
 * Each Expect counts one check and keeps the message when it fails. An exception stops the
 * remaining groups and becomes one more error, and Finish moves the count and both lists into the
 * Result.
 */
#include "shell/diagnostics/ToolsCheck.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <limits>
#include <ostream>
#include <typeinfo>

#include "core/base/Utf16.h"
#include "core/model/LayerText.h"
#include "core/text/GlyphSource.h"
#include "core/workspace/SessionFiles.h"
#include "shell/canvas/CanvasView.h"
#include "shell/chrome/AppCommands.h"
#include "shell/chrome/MenuBar.h"
#include "shell/diagnostics/ToolsCheckScript.h"

namespace ormolite::shell {

std::string ToolsCheck::Result::ToString() const {
    return RecordPrinter(TypeName)
        .Field("Checks", Checks)
        .Field("Errors", Errors)
        .Field("Unmeasured", Unmeasured)
        .Field("Passed", Passed())
        .Finish();
}

namespace {
// Truncates toward zero, clamps to the int32_t range and maps NaN to 0, because converting an
// out-of-range double to int is undefined; 2.9 gives 2, and -1e12 gives the int32_t minimum.
int32_t Saturated(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::trunc(value));
}
}  // namespace

int32_t ToolsCheck::Level(const ImageLayer& layer, double fx, double fy) {
    if (!layer.Mask || !layer.Mask->Coverage) return -1;
    PixelBuffer& coverage = *layer.Mask->Coverage;
    const int32_t width = coverage.Width(), height = coverage.Height();
    if (width < 1 || height < 1) return -1;
    // Scaling then clamping maps a fraction to a pixel: fx = 0.5 on a mask 200 wide gives column
    // 100, and fx = 1.0 gives 200, which is clamped to 199. The value read is the pixel's first
    // byte, and -1 means there was no coverage to read.
    const int32_t column = std::clamp(Saturated(fx * width), 0, width - 1);
    const int32_t row = std::clamp(Saturated(fy * height), 0, height - 1);
    return coverage.Row(row)[static_cast<size_t>(column) * 4];
}

int32_t ToolsCheck::Opaque(PixelBuffer& buffer) {
    int32_t count = 0;
    for (int32_t y = 0; y < buffer.Height(); ++y) {
        const std::span<uint8_t> row = buffer.Row(y);
        // Any nonzero alpha counts, so a partly covered pixel counts as opaque.
        for (int32_t x = 0; x < buffer.Width(); ++x) count += row[static_cast<size_t>(x) * 4 + 3] > 0 ? 1 : 0;
    }
    return count;
}

std::string ToolsCheck::MissingTextFont(IGlyphSource& glyphs) {
    const std::string family = LayerText{}.Font;
    // Passes as soon as either a Latin 'A' or the first Hangul syllable gives a non-empty outline
    // at weight 400; the empty return means a font was found.
    for (const int32_t codePoint : {int32_t('A'), int32_t(0xAC00)}) {
        const GlyphShape shape = glyphs.Glyph(TextFace{family, 400, false}, codePoint);
        if (shape.Figures && !shape.Figures->empty()) return {};
    }
    return "no font on this system draws text layers (neither " + family + " nor its fallbacks)";
}

std::string ToolsCheck::EmptyGlyphs(IGlyphSource& glyphs, const LayerText& text) {
    std::u32string seen;
    std::string empty;
    for (const char32_t c : DecodeUtf8(text.Text)) {
        // Asks once for each distinct printable character, skipping white space and control
        // characters; the result lists, in text order, the characters whose glyph has no figures.
        if (IsWhiteSpace(c) || c < 0x20 || seen.find(c) != std::u32string::npos) continue;
        seen += c;
        const GlyphShape shape = glyphs.Glyph(text.Face(), int32_t(c));
        if (!shape.Figures || shape.Figures->empty()) AppendUtf8(empty, c);
    }
    return empty;
}

// ---- The script's harness ----

ToolsScript::ToolsScript(CanvasView& view, MenuBar& bar) : view_(view), bar_(bar) {}

void ToolsScript::Expect(bool condition, const std::string& message) {
    ++checks_;
    if (!condition) errors_.push_back(message);
}

void ToolsScript::ExpectDrawnText(bool condition, const std::string& message) {
    // The font probe runs once and its answer is cached. A failed text check becomes an unmeasured
    // entry only when the probe found no font; either way it is counted as a check.
    if (!missingTextFont_) missingTextFont_ = ToolsCheck::MissingTextFont(view_.Glyphs());
    if (condition || missingTextFont_->empty()) return Expect(condition, message);
    ++checks_;
    unmeasured_.push_back(message + ": " + *missingTextFont_);
}

Point ToolsScript::At(double x, double y) const {
    const CanvasDocumentPtr& document = view_.Document();
    // With no document open, a 1 x 1 size stands in, so the viewport still has a size to map
    // against.
    const ormolite::Size size = document ? ormolite::Size{static_cast<double>(document->Width), static_cast<double>(document->Height)}
                                         : ormolite::Size{1, 1};
    return view_.Viewport().ViewPoint(Point{x, y}, size);
}

// Fractions of the photo layer's size as OpenPhoto recorded it, so Corner(1, 1) is the photo's
// bottom-right.
Point ToolsScript::Corner(double fx, double fy) const { return At(fx * W, fy * H); }

void ToolsScript::Click(Point document) {
    view_.PointerDown(At(document.X, document.Y), false, false);
    view_.PointerUp();
}

void ToolsScript::PressMoveRelease(Point from, Point to) {
    view_.PointerDown(At(from.X, from.Y), false, false);
    view_.PointerMoved(At(to.X, to.Y), false, false, false);
    view_.PointerUp();
}

void ToolsScript::Drag(double x0, double x1, double y) {
    // Every point with the document the drag began on, as a person's hand would have moved.
    std::vector<Point> points;
    // Maps 21 points, both ends included, before the pointer goes down; x0 = 0 and x1 = 100 step
    // by 5.
    for (int32_t i = 0; i <= 20; ++i) points.push_back(At(x0 + i * (x1 - x0) / 20, y));
    view_.PointerDown(points[0], false, false);
    for (int32_t i = 1; i <= 20; ++i) view_.PointerMoved(points[static_cast<size_t>(i)], false, false, false);
    view_.PointerUp();
}

bool ToolsScript::Key(int32_t key) { return view_.Key(key, false, false, false); }
bool ToolsScript::ShiftKey(int32_t key) { return view_.Key(key, false, true, false); }
void ToolsScript::Command(int32_t id) { bar_.Run(id); }

ImageLayerPtr ToolsScript::Photo() const {
    return view_.Document() ? view_.Document()->Layer(PhotoId) : nullptr;
}

int32_t ToolsScript::LevelAt(double fx, double fy) const {
    const ImageLayerPtr layer = Photo();
    return layer ? ToolsCheck::Level(*layer, fx, fy) : -1;
}

void ToolsScript::ClickAlone(const Guid& id) {
    const Guid order[] = {id};
    // Clicks the layer with no modifier keys, passing an order that holds only that layer.
    view_.ClickLayer(id, false, false, order);
}

void ToolsScript::SetBrush(double diameter, double hardness, double opacity) {
    view_.ChangeSettings([&](ToolSettings& settings) {
        settings.Brush = settings.Brush.WithDiameter(diameter).WithHardness(hardness).WithOpacity(opacity);
    });
}

ToolsCheck::Result ToolsCheck::Run(CanvasView& view, ICommandHost& host, INativeMenus& menus,
                                   const PixelBufferPtr& image, const ImageDrop& drop, std::ostream& err) {
    // The command table and menu bar built here exist only for this run.
    CommandTable table = AppCommands::Create(view, host);
    MenuBar bar(menus, std::move(table.Commands), std::move(table.Menus));
    return Run(view, bar, image, drop, err);
}

ToolsCheck::Result ToolsCheck::Run(CanvasView& view, MenuBar& bar, const PixelBufferPtr& image, const ImageDrop& drop,
                                   std::ostream& err) {
    ToolsScript script(view, bar);
    try {
        script.Expect(view.Tool() == CanvasTool::Move, "a new canvas did not start with the Move tool");
        script.Expect(view.Settings().AutoSelect, "the Move tool's Auto Select option did not start on");
        script.OpenPhoto(image);
        script.MaskGroups();
        script.NavigationGroups(image, drop);
        script.EditingGroups();
    } catch (const std::exception& error) {
        script.Threw(error, err);
    }
    // Releases the script's Target reference before the result is built, after a normal end and
    // after an exception alike.
    script.Target = PixelBufferRef();
    return script.Finish();
}

void ToolsScript::Threw(const std::exception& error, std::ostream& err) {
    errors_.push_back(std::string("threw: ") + error.what());
    // The error list keeps only the message; the stream also gets the exception's runtime type
    // name, whose form depends on the compiler.
    err << "tools check: " << typeid(error).name() << ": " << error.what() << '\n';
}

ToolsCheck::Result ToolsScript::Finish() {
    ToolsCheck::Result result;
    result.Checks = checks_;
    result.Errors = EquatableList<std::string>(std::move(errors_));
    result.Unmeasured = EquatableList<std::string>(std::move(unmeasured_));
    return result;
}

void ToolsScript::OpenPhoto(const PixelBufferPtr& image) {
    // An empty or missing image ends the whole script through Run's catch, not as one failed
    // expectation.
    if (!image || image->Width() < 1 || image->Height() < 1) throw std::invalid_argument("the test image is empty");
    // The document gets its own copy of the pixels, so edits never reach the caller's image.
    PixelBufferRef copy = PixelRegion::Copy(image, PixelRect{0, 0, image->Width(), image->Height()});
    CanvasDocumentPtr document = SessionFiles::FromImage(copy.Get(), "photo");
    static_cast<void>(copy.Detach());  // the document holds the reference now
    view_.Open(document, std::nullopt, std::string("photo"), false);
    // W, H and Starting come from the active layer once the top image layer is chosen, so later
    // positions are fractions of the photo layer, not of the document.
    view_.ChooseTopImageLayer();
    const ImageLayerPtr layer = view_.ActiveLayer();
    if (!layer || !layer->Image) throw std::runtime_error("the photo document has no image layer");
    PhotoId = layer->Id;
    W = layer->Image->Width();
    H = layer->Image->Height();
    Starting = layer->Image;
}

}  // namespace ormolite::shell
