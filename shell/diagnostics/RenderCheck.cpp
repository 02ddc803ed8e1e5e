/*
 * Compares a candidate render backend with the software reference on fixed 128 by 128 test
 * documents. MakeScene builds blend-mode blobs and masked, grouped, separately masked and clipped
 * layers; PlacementOnly holds one resampled checkerboard; Adjusted adds adjustment layers;
 * Previewed draws a live filter and distort preview. Compare renders a document on both backends,
 * can write both pictures as PNGs into a folder, and returns the channel difference, turning a
 * candidate exception into CandidateFailure. Run records that failure as unmeasured when the
 * device is known to lack effects and rethrows it otherwise, and Judge turns the recorded
 * differences into failure messages against fixed limits.
 */
#include "shell/diagnostics/RenderCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <filesystem>

#include "core/base/Errors.h"
#include "core/base/Numeric.h"
#include "core/edit/FilterPreview.h"
#include "core/edit/QuadWarp.h"
#include "core/project/AtomicFile.h"
#include "core/project/DocumentFiles.h"
#include "core/project/Png.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"

namespace ormolite::shell {

namespace {

// A pixel maker's loop: `pixel` gives the premultiplied bytes of (x, y).
template <class F>
PixelBufferRef Make(int32_t width, int32_t height, F&& pixel) {
    // Every byte of the new buffer is written below, so nothing depends on what Allocate leaves in
    // it.
    PixelBufferRef buffer = PixelBuffer::Allocate(width, height);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = buffer->Row(y).data();
        for (int32_t x = 0; x < width; ++x) {
            const std::array<int, 4> p = pixel(x, y);
            // Values are cast to uint8_t unchecked, so each maker keeps its channels in 0 to 255
            // with colour no greater than alpha.
            for (int c = 0; c < 4; ++c) row[size_t(x) * 4 + c] = static_cast<uint8_t>(p[size_t(c)]);
        }
    }
    return buffer;
}

// Fields not set here keep their defaults: normal blending, full opacity, no mask and no parent.
ImageLayer Layer(std::string name, const PixelBufferPtr& image, const LayerTransform& place) {
    ImageLayer layer;
    layer.Name = std::move(name);
    layer.Image = image;
    layer.Transform = place;
    return layer;
}

LayerMask Mask(const PixelBufferPtr& coverage) {
    LayerMask mask;
    mask.Coverage = coverage;
    return mask;
}

// All check documents are 128 by 128 at 72, matching the surfaces and frames requested elsewhere
// in this file.
CanvasDocument Document(std::vector<ImageLayerPtr> layers) {
    CanvasDocument document;
    document.Width = 128;
    document.Height = 128;
    document.Resolution = 72;
    document.Layers = EquatableList<ImageLayerPtr>(std::move(layers));
    return document;
}

// The candidate backend could not render a scene (the reference could, and its picture was written).
class CandidateFailure : public Error {
public:
    using Error::Error;
    const char* KindName() const noexcept override { return "InvalidOperationException"; }
};

// Layers are held as shared const values, the form CanvasDocument's list takes.
ImageLayerPtr Held(ImageLayer layer) { return std::make_shared<const ImageLayer>(std::move(layer)); }

// The PNG is encoded in memory first and then written through AtomicFile into the folder.
void WritePng(const std::string& folder, const std::string& file, PixelBuffer& pixels) {
    const std::vector<uint8_t> bytes = Png::Encode(pixels);
    AtomicFile::Write(DocumentFiles::PathOf(folder) / file, bytes);
}

// Example: {"exact", "adjusted"} gives "exact, adjusted"; an empty list gives "".
std::string Join(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

// Gives one line such as "max 3, mean 0.05, flat max 1, edge mean 0.40 over 16384 pixels", the
// form Judge's messages and ToString use.
std::string RenderCheck::Printed(const Difference& d) {
    return "max " + std::to_string(d.Max) + ", mean " + FormatFixed(d.Mean, 2, 2) + ", flat max " +
           std::to_string(d.FlatMax) + ", edge mean " + FormatFixed(d.EdgeMean, 2, 2) + " over " +
           std::to_string(d.Pixels) + " pixels";
}

// A difference that was not measured is nullopt and fails nothing, and Resampled is recorded but
// has no limit here.
std::vector<std::string> RenderCheck::Judge(const Result& r) {
    std::vector<std::string> failures;
    if (r.Exact && (r.Exact->Max > 8 || r.Exact->Mean > 0.2))
        failures.push_back("Direct2D differs from the reference by " + Printed(*r.Exact) + " at 1:1");
    // Placement is judged only on FlatMax with a limit of 2, looser limits being left to the other
    // scenes.
    if (r.Placement && r.Placement->FlatMax > 2)
        failures.push_back("Direct2D is placed differently from the reference: " + Printed(*r.Placement));
    // Adjustment layers get twice the limits of the exact scene: 16 for the maximum and 0.5 for
    // the mean.
    if (r.Adjusted && (r.Adjusted->Max > 16 || r.Adjusted->Mean > 0.5))
        failures.push_back("adjustment layers differ between the backends by " + Printed(*r.Adjusted));
    if (r.Previewed && (r.Previewed->Max > 8 || r.Previewed->Mean > 0.2))
        failures.push_back("a live preview draws differently on the two backends: " + Printed(*r.Previewed));
    return failures;
}

std::string RenderCheck::Result::ToString() const {
    // An unmeasured difference prints as an empty field.
    auto printed = [](const std::optional<Difference>& d) { return d ? Printed(*d) : std::string(); };
    return RecordPrinter("Result")
        .Field("Exact", printed(Exact))
        .Field("Placement", printed(Placement))
        .Field("Resampled", printed(Resampled))
        .Field("Adjusted", printed(Adjusted))
        .Field("Previewed", printed(Previewed))
        .Field("BackendName", BackendName)
        .Field("Unmeasured", Unmeasured)
        .Finish();
}

PixelBufferRef RenderCheck::Solid(int32_t width, int32_t height, int red, int green, int blue, int alpha) {
    return Make(width, height, [&](int32_t, int32_t) {
        // Colour is premultiplied by integer division: red 255 at alpha 128 gives 255 * 128 / 255
        // = 128, and green 64 gives 8192 / 255 = 32.
        return std::array<int, 4>{red * alpha / 255, green * alpha / 255, blue * alpha / 255, alpha};
    });
}

PixelBufferRef RenderCheck::Checkerboard(int32_t width, int32_t height) {
    return Make(width, height, [&](int32_t x, int32_t y) {
        // Squares of 8 pixels alternate red 40 and blue 200 with red 210 and blue 60, while green
        // ramps across the width; max(1, width - 1) keeps a width of 1 from dividing by zero, and
        // at width 128 column 127 gets green 255.
        const bool even = (x / 8 + y / 8) % 2 == 0;
        return std::array<int, 4>{even ? 40 : 210, x * 255 / std::max(1, width - 1), even ? 200 : 60, 255};
    });
}

PixelBufferRef RenderCheck::Blob(int32_t width, int32_t height, int tint) {
    // Alpha falls linearly from the centre to zero at the inner circle's radius: for 16 by 16,
    // pixel (7, 7) lies 0.707 from the centre, so d is about 0.088 and alpha about 232.
    const double cx = width * 0.5, cy = height * 0.5, r = std::min(cx, cy);
    return Make(width, height, [&](int32_t x, int32_t y) {
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        const double d = std::sqrt(dx * dx + dy * dy) / r;
        const int a = static_cast<int>(std::clamp((1 - d) * 255, 0.0, 255.0));
        return std::array<int, 4>{tint * a / 255, (255 - tint) * a / 255, 128 * a / 255, a};
    });
}

PixelBufferRef RenderCheck::Stripes(int32_t width, int32_t height) {
    return Make(width, height, [](int32_t x, int32_t) {
        // Columns 4 pixels wide alternate opaque yellow and opaque blue, a pattern that shows any
        // horizontal shift or blur.
        return (x / 4) % 2 == 0 ? std::array<int, 4>{250, 250, 0, 255} : std::array<int, 4>{10, 10, 250, 255};
    });
}

PixelBufferRef RenderCheck::Ramp(int32_t width, int32_t height) {
    return Make(width, height, [&](int32_t x, int32_t) {
        // A grey ramp from 0 at the left to 255 at the right; as a mask it gives coverage rising
        // across the layer.
        const int v = x * 255 / std::max(1, width - 1);
        return std::array<int, 4>{v, v, v, 255};
    });
}

// Unresampled places draw with nearest sampling at full size; resampled ones keep the origin but
// use High sampling, 0.7 of the size and a rotation of 11, so a 16 by 16 blob covers 11.2 by 11.2.
LayerTransform RenderCheck::Place(double x, double y, double width, double height, bool resampled) {
    LayerTransform place;
    place.Origin = {x, y};
    place.Size = {width, height};
    place.Sampling = LayerSampling::Nearest;
    if (resampled) {
        place.Sampling = LayerSampling::High;
        place.Size = {0.7 * width, 0.7 * height};
        place.Rotation = 11;
    }
    return place;
}

RenderCheck::Scene RenderCheck::MakeScene(bool resampled) {
    Scene scene;
    // The scene's set holds every buffer made for it, so the layers' images last as long as the
    // scene.
    PixelBufferSet& made = scene.Buffers;
    std::vector<ImageLayerPtr> layers;
    layers.push_back(Held(Layer("Backdrop", made.Add(Checkerboard(128, 128)), Place(0, 0, 128, 128, resampled))));
    constexpr std::array<LayerBlendMode, 8> modes{LayerBlendMode::Multiply, LayerBlendMode::Screen,
                                                  LayerBlendMode::Overlay, LayerBlendMode::Darken,
                                                  LayerBlendMode::Lighten, LayerBlendMode::Difference,
                                                  LayerBlendMode::ColorDodge, LayerBlendMode::ColorBurn};
    // Eight 16-pixel blobs sit side by side at x = 0, 16 and on to 112, one per blend mode, with
    // tints 30, 58 and on to 226 and opacity 0.8 so each mode is seen over the checkerboard.
    for (int i = 0; i < 8; ++i) {
        ImageLayer blob = Layer(std::string(ToString(modes[size_t(i)])), made.Add(Blob(16, 16, 30 + 28 * i)),
                                Place(16 * i, 8, 16, 16, resampled));
        blob.BlendMode = modes[size_t(i)];
        blob.Opacity = 0.8;
        layers.push_back(Held(std::move(blob)));
    }
    ImageLayer masked = Layer("Masked", made.Add(Solid(48, 32, 255, 64, 0, 255)), Place(8, 48, 48, 32, resampled));
    masked.Mask = Mask(made.Add(Ramp(48, 32)));
    layers.push_back(Held(std::move(masked)));

    // The group layer has no image of its own; its ramp mask covers the whole canvas and the child
    // joins it through ParentId.
    ImageLayer folder = Layer("Folder", nullptr, Place(0, 0, 128, 128, resampled));
    folder.IsGroup = true;
    folder.Mask = Mask(made.Add(Ramp(128, 128)));
    // The id is read before the layer is moved into the list, as the child's ParentId needs it;
    // the clip base below is handled the same way.
    const Guid folderId = folder.Id;
    layers.push_back(Held(std::move(folder)));
    ImageLayer inFolder = Layer("In folder", made.Add(Solid(40, 24, 0, 200, 255, 255)), Place(64, 48, 40, 24, resampled));
    inFolder.ParentId = folderId;
    layers.push_back(Held(std::move(inFolder)));

    ImageLayer apart = Layer("Mask apart", made.Add(Solid(40, 24, 120, 0, 220, 255)), Place(84, 88, 40, 24, resampled));
    // This mask is unlinked and has its own placement, so its ramp sits at (96, 92) instead of
    // following the layer.
    apart.Mask = Mask(made.Add(Ramp(24, 16))).WithIsLinked(false).WithPlacement(Place(96, 92, 24, 16, resampled));
    layers.push_back(Held(std::move(apart)));

    ImageLayer base = Layer("Clip base", made.Add(Blob(56, 40, 200)), Place(16, 84, 56, 40, resampled));
    const Guid baseId = base.Id;
    layers.push_back(Held(std::move(base)));
    ImageLayer clipped = Layer("Clipped", made.Add(Stripes(56, 40)), Place(16, 84, 56, 40, resampled));
    // MaskSourceId set to the base's id makes the stripes show only where the blob below them has
    // coverage.
    clipped.MaskSourceId = baseId;
    layers.push_back(Held(std::move(clipped)));

    scene.Document = Document(std::move(layers));
    return scene;
}

RenderCheck::Scene RenderCheck::PlacementOnly() {
    Scene scene;
    scene.Document = Document({Held(Layer("Placed", scene.Buffers.Add(Checkerboard(128, 128)), Place(0, 0, 128, 128, true)))});
    return scene;
}

RenderCheck::Scene RenderCheck::Adjusted() {
    // The adjustments are added over the unresampled scene, so the difference measured comes from
    // them and not from resampling.
    Scene scene = MakeScene(false);
    const PixelBufferPtr ramp = scene.Buffers.Add(Ramp(128, 128));
    // Each adjustment layer covers the whole canvas with High sampling and no image.
    auto adjustment = [](AdjustmentKind kind) {
        ImageLayer layer;
        layer.Name = std::string(ToString(kind));
        layer.Transform = LayerTransform{{0, 0}, {128, 128}};
        layer.Transform.Sampling = LayerSampling::High;
        layer.Adjustment = LayerAdjustment(kind);
        return layer;
    };
    std::vector<ImageLayerPtr> layers(scene.Document.Layers.begin(), scene.Document.Layers.end());

    ImageLayer hsv = adjustment(AdjustmentKind::Hsv);
    hsv.Adjustment->HsvSettings = HueSaturationSettings::From(90, 20, 0, false, ColorRange::Master);
    // The hue layer takes the clipped layer's MaskSourceId and goes right after it, so it is
    // clipped to the same base; "Clipped" is always in MakeScene's list.
    const auto clipped = std::find_if(layers.begin(), layers.end(), [](const ImageLayerPtr& l) { return l->Name == "Clipped"; });
    hsv.MaskSourceId = (*clipped)->MaskSourceId;
    layers.insert(clipped + 1, Held(std::move(hsv)));

    ImageLayer levels = adjustment(AdjustmentKind::Levels);
    // The ranges are copied into a vector, the first replaced, and the list rebuilt; this relies
    // on a default Levels adjustment holding at least one range.
    std::vector<LevelRange> ranges(levels.Adjustment->Levels.Ranges.begin(), levels.Adjustment->Levels.Ranges.end());
    ranges[0] = LevelRange{10, 1.2, 255, 0, 255};
    levels.Adjustment->Levels.Ranges = EquatableList<LevelRange>(std::move(ranges));
    layers.push_back(Held(std::move(levels)));

    ImageLayer exposure = adjustment(AdjustmentKind::Exposure);
    exposure.Adjustment->ExposureSettings = ExposureSettings{0.3, 0, 1};
    exposure.BlendMode = LayerBlendMode::Screen;
    exposure.Opacity = 0.7;
    layers.push_back(Held(std::move(exposure)));

    ImageLayer map = adjustment(AdjustmentKind::GradientMap);
    GradientMapSettings gradient;
    gradient.Shadows = AdjustmentColor{0.2, 0, 0.4};
    map.Adjustment->GradientMapSettings = gradient;
    map.Mask = Mask(ramp);
    map.Opacity = 0.6;
    layers.push_back(Held(std::move(map)));

    ImageLayer grain = adjustment(AdjustmentKind::Grain);
    grain.Adjustment->GrainSettings = GrainSettings{40, 2, 50, 9};
    layers.push_back(Held(std::move(grain)));

    // WithLayers gives a new document with the longer list, and the scene's buffer set, which also
    // holds the ramp, stays with it.
    scene.Document = scene.Document.WithLayers(EquatableList<ImageLayerPtr>(std::move(layers)));
    return scene;
}

PixelBufferRef RenderCheck::Render(const CanvasDocument& document, IRenderBackend& backend,
                                   const std::optional<LiveEdit>& live) {
    // Without a live edit the document is rendered the ordinary way; with one, a surface of the
    // document's size is cleared and drawn at the identity projection with the edit in place.
    if (!live) return LayerOrmolite::Render(document, backend);
    SurfaceGuard surface(backend.CreateSurface(document.Width, document.Height));
    surface->Clear();
    LayerOrmolite::Draw(document, *surface, backend, CanvasProjection::Identity(), live, std::nullopt);
    return surface->Read();
}

RenderCheck::Difference RenderCheck::Compare(const CanvasDocument& document, IRenderBackend& reference,
                                             IRenderBackend& candidate, const std::optional<std::string>& folder,
                                             const std::string& name, const LiveMaker& live) {
    // The reference renders first, and an exception from it leaves unchanged and not as
    // CandidateFailure, so Run's measure never swallows it.
    PixelBufferRef a = Render(document, reference, live ? live() : std::nullopt);
    if (folder) std::filesystem::create_directories(DocumentFiles::PathOf(*folder));
    PixelBufferRef b;
    try {
        // live() is called once per backend, so each render gets its own frame from the preview.
        b = Render(document, candidate, live ? live() : std::nullopt);
    } catch (const std::exception& error) {
        // The reference still goes beside the report: it shows what the candidate could not draw.
        if (folder) WritePng(*folder, name + "-software.png", *a);
        throw CandidateFailure(error.what());
    }
    if (folder) {
        // Both pictures go beside the report as "<name>-software.png" and "<name>-direct2d.png".
        WritePng(*folder, name + "-software.png", *a);
        WritePng(*folder, name + "-direct2d.png", *b);
    }
    return PictureComparison::CompareChannels(*a, *b);
}

RenderCheck::Difference RenderCheck::Previewed(IRenderBackend& reference, IRenderBackend& candidate,
                                               const std::optional<std::string>& folder) {
    PixelBufferSet made;
    const PixelBufferPtr checker = made.Add(Checkerboard(128, 128));
    const PixelBufferPtr ramp = made.Add(Ramp(56, 40));
    const PixelBufferPtr blob = made.Add(Blob(56, 40, 255));
    const PixelBufferPtr stripes = made.Add(Stripes(40, 32));
    // The blurred ramp is masked by a blob, so the preview must honour the layer's mask while it
    // blurs.
    ImageLayer filtered = Layer("Filtered", ramp, Place(12, 16, 56, 40, false));
    filtered.Mask = Mask(blob);
    const ImageLayer distorted = Layer("Distorted", stripes, Place(70, 70, 40, 32, false));
    const CanvasDocument document =
        Document({Held(Layer("Backdrop", checker, Place(0, 0, 128, 128, false))), Held(filtered), Held(distorted)});

    FilterPreview filter(filtered, FilterKind::GaussianBlur, FilterSettings().WithRadius(3), std::nullopt);
    DistortPreview distort(distorted);
    struct Disposal {
        FilterPreview& filter;
        DistortPreview& distort;
        // Both previews are disposed on every way out, the distort one first.
        ~Disposal() {
            distort.Dispose();
            filter.Dispose();
        }
    } disposal{filter, distort};

    // The distort preview is compared (and its pictures written) even when the filter's comparison
    // failed; the first failure is the one raised.
    std::optional<Difference> f;
    std::exception_ptr failure;
    try {
        // The filter frame is blurred with a radius of 3 and drawn at 128 by 128 at the identity
        // projection, like the document.
        f = Compare(document, reference, candidate, folder, "preview-filter", [&] {
            return std::optional<LiveEdit>(filter.Frame(CanvasProjection::Identity(), 128, 128));
        });
    } catch (...) {
        failure = std::current_exception();
    }
    // The four target corners skew the 40 by 32 stripes placed at (70, 70) into an uneven
    // quadrilateral.
    const std::array<Point, 4> corners{Point{66, 72}, Point{118, 64}, Point{122, 110}, Point{72, 100}};
    const Difference d = Compare(document, reference, candidate, folder, "preview-distort", [&] {
        return distort.Frame(corners, CanvasProjection::Identity(), 128, 128);
    });
    if (failure) std::rethrow_exception(failure);
    // The comparison with the larger Max is returned, the filter's on a tie.
    return f->Max >= d.Max ? *f : d;
}

RenderCheck::Result RenderCheck::Run(IRenderBackend& candidate, const std::string& missingEffects,
                                     const std::optional<std::string>& folder) {
    SoftwareRenderBackend reference;
    // Both backends are disposed when Run ends, also when a comparison throws.
    struct Disposal {
        IRenderBackend& candidate;
        SoftwareRenderBackend& reference;
        ~Disposal() {
            candidate.Dispose();
            reference.Dispose();
        }
    } disposal{candidate, reference};

    Result result;
    result.BackendName = candidate.Name();
    std::vector<std::string> unmeasured;
    // A comparison the device cannot draw for want of its effects is named, not judged.
    auto measure = [&](const std::string& name, auto&& compare) -> std::optional<Difference> {
        try {
            return compare();
        } catch (const CandidateFailure&) {
            // With no missing effects named, a candidate failure is a real failure and leaves Run.
            if (missingEffects.empty()) throw;
            unmeasured.push_back(name);
            return std::nullopt;
        }
    };
    // Taking a plain function pointer lets both the named makers and the captureless lambdas below
    // be passed.
    auto scene = [&](const std::string& name, Scene (*make)()) {
        return measure(name, [&] {
            Scene made = make();
            return Compare(made.Document, reference, candidate, folder, name, nullptr);
        });
    };
    // The scenes run in a fixed order, and a failure kept as unmeasured does not stop the later
    // ones.
    result.Exact = scene("exact", [] { return MakeScene(false); });
    result.Placement = scene("placement", &PlacementOnly);
    result.Resampled = scene("resampled", [] { return MakeScene(true); });
    result.Adjusted = scene("adjusted", &Adjusted);
    result.Previewed = measure("previewed", [&] { return Previewed(reference, candidate, folder); });
    // Example: "adjusted, previewed: " followed by the missing effects text.
    if (!unmeasured.empty()) result.Unmeasured = Join(unmeasured) + ": " + missingEffects;
    return result;
}

}  // namespace ormolite::shell
