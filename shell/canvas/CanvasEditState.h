#pragma once
// The records of the two edits that outlive a pointer release: pixels lifted off a layer that float above
// it until they are merged back (or put back), and a gradient placed on a layer that is shown but not yet
// part of the document. CanvasView keeps one of each at most; see CanvasFloating.cpp and
// CanvasGradient.cpp for how they begin and end.
#include <memory>
#include <string>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/Guid.h"
#include "core/base/PixelBuffer.h"
#include "core/model/CanvasDocument.h"
#include "core/model/DocumentSelection.h"
#include "core/model/LayerTransform.h"

namespace ormolite::shell {

// An open floating session. Everything needed to put the document back exactly as it was (Before,
// ChosenBefore, Selection) and to merge the pixels into the layer they came from (Source, Layer).
struct Floating {
    Guid Source;                     // the layer the pixels were lifted from; the merge target
    Guid Layer;                      // the floating layer
    CanvasDocumentPtr Before;        // the document before the lift
    std::vector<Guid> ChosenBefore;  // the chosen layers before the lift, in their order
    LayerTransform Original;         // where the lifted pixels stood when they were lifted
    PixelBufferPtr Lifted;           // the lifted pixels (the floating layer's image until it is distorted)
    std::shared_ptr<const DocumentSelection> Selection;  // the selection at the lift

    // Field by field in the order above; documents, buffers and selections by identity.
    friend bool operator==(const Floating& a, const Floating& b) {
        return a.Source == b.Source && a.Layer == b.Layer && a.Before == b.Before &&
               a.ChosenBefore == b.ChosenBefore && a.Original == b.Original && a.Lifted == b.Lifted &&
               a.Selection == b.Selection;
    }
    std::string ToString() const;
};

// A placed gradient: its two ends in document points and the layer it paints.
struct GradientLine {
    Point Start;
    Point End;
    Guid Layer;

    friend bool operator==(const GradientLine& a, const GradientLine& b) {
        return a.Start == b.Start && a.End == b.End && a.Layer == b.Layer;
    }
    std::string ToString() const;
};

}  // namespace ormolite::shell
