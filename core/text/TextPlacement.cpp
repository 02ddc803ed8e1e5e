/*
 * Renders the text, then places the new image so that the rendering's anchor lands on a target
 * point. The target is either the caller's point under a fresh transform, or the old anchor's
 * document position, keeping the old rendering's scale per pixel.
 */
#include "core/text/TextPlacement.h"

#include "core/model/LayerTransform.h"
#include "core/text/TextRendering.h"

namespace ormolite {

ImageLayer TextPlacement::Set(const ImageLayer& layer, const LayerText& text, IGlyphSource& glyphs,
                              std::optional<Point> at) {
    RenderedText rendered = TextRendering::Render(text, glyphs);
    PixelBufferRef pixels = std::move(rendered.Pixels);
    const int32_t pw = pixels->Width(), ph = pixels->Height();

    LayerTransform t = layer.Transform;
    Point target = t.Origin;
    double sx = 1, sy = 1;
    if (at) {
        t = LayerTransform{}.WithSampling(layer.Transform.Sampling);
        target = *at;
    } else if (layer.Image && layer.Text) {
        const int32_t w = layer.Image->Width(), h = layer.Image->Height();
        // This is the old display size per image pixel. For example, width 200 over a 100-pixel
        // image gives sx 2, so a new 150-pixel rendering shows 300 wide.
        sx = t.Size.Width / w;
        sy = t.Size.Height / h;
        target = LayerGeometry::ToDocument(t, {layer.Text->AnchorX, layer.Text->AnchorY}, w, h);
    }
    const LayerTransform boxAtOrigin = t.WithOrigin({0, 0}).WithSize({pw * sx, ph * sy});
    // This is where the anchor falls with the box at the origin. Moving the origin by target minus
    // p puts it exactly on target.
    const Point p = LayerGeometry::ToDocument(boxAtOrigin, rendered.Anchor, pw, ph);
    const LayerTransform placed = boxAtOrigin.WithOrigin({target.X - p.X, target.Y - p.Y});

    ImageLayer result = layer.WithTransform(placed)
                            .WithText(text.WithAnchorX(rendered.Anchor.X)
                                          .WithAnchorY(rendered.Anchor.Y)
                                          .WithRendered(pixels.Get()))
                            .WithShape(std::nullopt);
    // Detach passes the buffer's one reference to the returned layer.
    result.Image = pixels.Detach();
    return result;
}

}  // namespace ormolite
