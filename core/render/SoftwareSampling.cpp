#include "core/render/SoftwareSampling.h"

namespace ormolite {

namespace SoftwareSampling {


void Read(const PixelBuffer& buffer, int32_t x, int32_t y, uint8_t* out) { ReadPixel(Raster::Of(buffer), x, y, out); }

void SampleBuffer(const PixelBuffer& buffer, double x, double y, bool nearest, uint8_t* out) {
    SampleRaster(Raster::Of(buffer), x, y, nearest, out);
}

double MaskLevel(const PixelBuffer& buffer, double x, double y, bool nearest) {
    return MaskLevelOf(Raster::Of(buffer), x, y, nearest);
}

double SampleCoverage(const PixelBuffer& mask, double su, double sv, bool nearest) {
    return MaskLevel(mask, su * mask.Width(), sv * mask.Height(), nearest);
}

double SampleClip(const MaskClip& clip, double x, double y, bool nearest) {
    clip.Coverage->EnsureMaterialized();
    const ClipData data{BoxMap::Of(clip.Placement), Raster::Of(*clip.Coverage), clip.Outside / 255.0};
    return data.At(x, y, nearest);
}


}  // namespace SoftwareSampling


SampledSource::SampledSource(const IPixelSource& source, DownsamplePyramid& pyramid,
                                                    int32_t level, const PixelRect& region,
                                                    const LayerTransform& placement) {
    sourceWidth_ = source.Width();
    sourceHeight_ = source.Height();
    const PixelRect part = LayerGeometry::SourceRegion(region, placement, sourceWidth_, sourceHeight_);
    const PixelRect snapped = LayerGeometry::Snap(part, int32_t(1) << level, sourceWidth_, sourceHeight_);
    const auto* plain = dynamic_cast<const BufferSource*>(&source);
    const bool inPlace = plain && plain->Buffer() && !plain->Buffer()->IsDeferred();
    if (snapped == PixelRect{0, 0, sourceWidth_, sourceHeight_} && inPlace) {
        auto [buffer, used] = pyramid.ReducedRetained(plain->Buffer(), level);
        buffer_ = std::move(buffer);
        level_ = used;
        owned_ = false;
        pixels_ = SoftwareSampling::Raster::Of(*buffer_);
    } else if (level <= 0 && inPlace && snapped.Width > 0 && snapped.Height > 0) {
        // Copying the part would only move bytes: the part is read where it lies, bounded to its
        // rectangle so that nothing outside it is ever read.
        buffer_ = PixelBufferRef::RetainOf(plain->Buffer());
        buffer_->EnsureMaterialized();
        level_ = 0;
        offsetX_ = snapped.X;
        offsetY_ = snapped.Y;
        owned_ = false;
        const SoftwareSampling::Raster whole = SoftwareSampling::Raster::Of(*buffer_);
        pixels_ = {whole.Data + int64_t(snapped.Y) * whole.Stride + int64_t(snapped.X) * 4, whole.Stride,
                   snapped.Width, snapped.Height};
    } else if (inPlace && level > 0 && snapped.Width > 0 && snapped.Height > 0 && snapped.X >= 0 && snapped.Y >= 0 &&
               snapped.Right() <= sourceWidth_ && snapped.Bottom() <= sourceHeight_) {
        // A part of a plain image drawn reduced: halved in bands straight from the image, never copied
        // whole at full size.
        int32_t done = level;
        buffer_ = DownsamplePyramid::HalvedPart(*plain->Buffer(), snapped, done);
        level_ = done;
        offsetX_ = snapped.X;
        offsetY_ = snapped.Y;
        owned_ = true;
        pixels_ = SoftwareSampling::Raster::Of(*buffer_);
    } else {
        PixelBufferRef q = source.Materialize(snapped);
        int32_t done = 0;
        while (done < level && (q->Width() > 1 || q->Height() > 1)) {
            q = DownsamplePyramid::Halve(q.Get());
            ++done;
        }
        buffer_ = std::move(q);
        level_ = done;
        offsetX_ = snapped.X;
        offsetY_ = snapped.Y;
        owned_ = true;
        buffer_->EnsureMaterialized();
        pixels_ = SoftwareSampling::Raster::Of(*buffer_);
    }
    buffer_->EnsureMaterialized();
}

void SampledSource::Sample(double su, double sv, bool nearest, uint8_t* out) const {
    const double f = double(int64_t(1) << level_);
    const double x = (su * sourceWidth_ - offsetX_) / f;
    const double y = (sv * sourceHeight_ - offsetY_) / f;
    SoftwareSampling::SampleRaster(pixels_, x, y, nearest, out);
}

}  // namespace ormolite
