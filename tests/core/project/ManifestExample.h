/*
 * Builds one fixed manifest, with a background, a folder and a masked, stroked text layer inside
 * that folder, together with the exact text it is stored as. ExampleManifest sets each record
 * field by field using fixed identifiers, so the file names and the text are the same on every
 * run. ExampleManifestText holds the matching indented JSON, written with LF line ends and
 * converted to CR LF by WithCrLf. WithRunsOf prepares a manifest that was read back so that it can
 * be compared by value with ExampleManifest().
 */
#pragma once
// A small document as a manifest: a background, a folder and, inside it, a live text layer with a mask
// and a stroke, saved with the text layer chosen; and its stored text, byte for byte.
#include <string>

#include "core/project/ManifestValidator.h"
#include "core/project/ProjectManifest.h"

namespace ormolite::testing {

// Parses a fixed text, so every call returns the same identifier, and the image and mask names
// derived from it are stable.
inline Guid FixedId(const char* text) { return Guid::Parse(text); }

inline ProjectManifest ExampleManifest() {
    const Guid background = FixedId("1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D");
    const Guid group = FixedId("2B3C4D5E-6F7A-4B8C-9D0E-1F2A3B4C5D6E");
    const Guid sale = FixedId("3C4D5E6F-7A8B-4C9D-8E0F-2A3B4C5D6E7F");
    // The first pair is the origin and the second is the size: canvas covers the whole 800×600
    // document, and box sits at (220, 240) with size 360×120. Rotation, flips and sampling are
    // left unset and appear in the text as 0, false, false and "High".
    const LayerTransform canvas{{0, 0}, {800, 600}};
    const LayerTransform box{{220, 240}, {360, 120}};

    ProjectLayerRecord first;
    first.Id = background;
    first.Name = "Background";
    first.IsVisible = true;
    first.Transform = canvas;
    // The file name is derived from the id, giving the uppercase "<id>.png" form shown under
    // "imageFile".
    first.ImageFile = ManifestValidator::ImageFileName(background);
    first.Opacity = 1;
    first.BlendMode = LayerBlendMode::Normal;

    // The folder has no image file, and the text accordingly has no "imageFile" key for it: unset
    // optional fields are left out of the output.
    ProjectLayerRecord folder;
    folder.Id = group;
    folder.Name = "Group 1";
    folder.IsVisible = true;
    folder.Transform = canvas;
    folder.IsGroup = true;
    folder.Opacity = 1;
    folder.BlendMode = LayerBlendMode::Normal;

    LayerText text;
    text.Text = "Sale";
    text.Font = "Malgun Gothic";
    text.Size = 72;
    text.Weight = 700;
    // The chained assignment sets all three channels to 1.
    text.Red = text.Green = text.Blue = 1;
    text.Align = TextAlign::Center;
    text.Leading = 1.2;
    // The four values appear in the text as style, bend, horizontal and vertical.
    text.Warp = TextWarp{TextWarpStyle::Arc, 50, 0, 0};
    // A single run covering the first 2 characters at weight 400; its start is left at the default
    // and is written as 0. The list is shared and const, and WithRunsOf below depends on that.
    text.Runs = std::make_shared<const std::vector<TextRun>>(std::vector<TextRun>{TextRun{}.WithLength(2).WithWeight(400)});
    text.AnchorX = 400;
    text.AnchorY = 300;

    ProjectLayerRecord textLayer;
    textLayer.Id = sale;
    textLayer.Name = "Sale";
    textLayer.IsVisible = true;
    textLayer.Transform = box;
    textLayer.ImageFile = ManifestValidator::ImageFileName(sale);
    textLayer.ParentId = group;
    // Written as "0.8", the shortest text that reads back as the same double.
    textLayer.Opacity = 0.8;
    textLayer.BlendMode = LayerBlendMode::Multiply;
    // The mask name is the image name with ".mask.png" in place of ".png".
    textLayer.MaskFile = ManifestValidator::MaskFileName(sale);
    textLayer.MaskEnabled = true;
    textLayer.MaskPlacement = box;
    textLayer.MaskLinked = true;
    textLayer.Text = text;
    // The stroke values appear in the text in this order: enabled, red, green, blue, opacity,
    // size, position.
    textLayer.Effects = LayerEffects{}.WithStroke(StrokeEffect{true, 0, 0, 0, 1, 3, StrokePosition::Outside});

    // Format, version and colour space are not set here, so the text shows ProjectManifest's
    // defaults for them.
    ProjectManifest manifest;
    manifest.Resolution = 72;
    manifest.DocumentId = FixedId("5B2E8C41-0D7A-4F39-B6E2-9A1C3D4E5F60");
    manifest.Width = 800;
    manifest.Height = 600;
    manifest.ActiveLayerId = sale;
    // The list order is the order in the file; the folder precedes the layer that names it as
    // parent.
    manifest.Layers = EquatableList<ProjectLayerRecord>{first, folder, textLayer};
    return manifest;
}

// Line ends as written: CR LF, and none after the closing brace.
inline std::string WithCrLf(const std::string& text) {
    // A CR is added before each LF only. A CR that is already in the text is copied as it is, so
    // input that already holds CR LF would gain a second CR.
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

inline std::string ExampleManifestText() {
    // Keys appear only for fields that are set, so the background has no parentID, mask, text or
    // effects. "italic" and "tracking" are written from LayerText defaults even though they are
    // never assigned.
    return WithCrLf(R"({
  "format": "com.ormolite.project",
  "version": 7,
  "colorSpace": "sRGB",
  "resolution": 72,
  "documentID": "5B2E8C41-0D7A-4F39-B6E2-9A1C3D4E5F60",
  "width": 800,
  "height": 600,
  "activeLayerID": "3C4D5E6F-7A8B-4C9D-8E0F-2A3B4C5D6E7F",
  "layers": [
    {
      "id": "1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D",
      "name": "Background",
      "isVisible": true,
      "transform": {
        "origin": {
          "x": 0,
          "y": 0
        },
        "size": {
          "width": 800,
          "height": 600
        },
        "rotation": 0,
        "flipX": false,
        "flipY": false,
        "sampling": "High"
      },
      "imageFile": "1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D.png",
      "opacity": 1,
      "blendMode": "Normal"
    },
    {
      "id": "2B3C4D5E-6F7A-4B8C-9D0E-1F2A3B4C5D6E",
      "name": "Group 1",
      "isVisible": true,
      "transform": {
        "origin": {
          "x": 0,
          "y": 0
        },
        "size": {
          "width": 800,
          "height": 600
        },
        "rotation": 0,
        "flipX": false,
        "flipY": false,
        "sampling": "High"
      },
      "isGroup": true,
      "opacity": 1,
      "blendMode": "Normal"
    },
    {
      "id": "3C4D5E6F-7A8B-4C9D-8E0F-2A3B4C5D6E7F",
      "name": "Sale",
      "isVisible": true,
      "transform": {
        "origin": {
          "x": 220,
          "y": 240
        },
        "size": {
          "width": 360,
          "height": 120
        },
        "rotation": 0,
        "flipX": false,
        "flipY": false,
        "sampling": "High"
      },
      "imageFile": "3C4D5E6F-7A8B-4C9D-8E0F-2A3B4C5D6E7F.png",
      "parentID": "2B3C4D5E-6F7A-4B8C-9D0E-1F2A3B4C5D6E",
      "opacity": 0.8,
      "blendMode": "Multiply",
      "maskFile": "3C4D5E6F-7A8B-4C9D-8E0F-2A3B4C5D6E7F.mask.png",
      "maskEnabled": true,
      "maskPlacement": {
        "origin": {
          "x": 220,
          "y": 240
        },
        "size": {
          "width": 360,
          "height": 120
        },
        "rotation": 0,
        "flipX": false,
        "flipY": false,
        "sampling": "High"
      },
      "maskLinked": true,
      "text": {
        "text": "Sale",
        "font": "Malgun Gothic",
        "size": 72,
        "weight": 700,
        "italic": false,
        "red": 1,
        "green": 1,
        "blue": 1,
        "align": "Center",
        "tracking": 0,
        "leading": 1.2,
        "warp": {
          "style": "Arc",
          "bend": 50,
          "horizontal": 0,
          "vertical": 0
        },
        "runs": [
          {
            "start": 0,
            "length": 2,
            "weight": 400
          }
        ],
        "anchorX": 400,
        "anchorY": 300
      },
      "effects": {
        "stroke": {
          "enabled": true,
          "red": 0,
          "green": 0,
          "blue": 0,
          "opacity": 1,
          "size": 3,
          "position": "Outside"
        }
      }
    }
  ]
})");
}

// Layer records compare their text runs by list identity; reading makes new lists. Compares the runs
// by content and gives `read` the runs of `expected` so that the rest compares by value.
inline ProjectManifest WithRunsOf(const ProjectManifest& read, const ProjectManifest& expected) {
    // When the counts differ, read is returned unchanged, so the caller's value comparison reports
    // the mismatch.
    if (read.Layers.Count() != expected.Layers.Count()) return read;
    std::vector<ProjectLayerRecord> layers(read.Layers.begin(), read.Layers.end());
    for (size_t i = 0; i < layers.size(); ++i) {
        auto& text = layers[i].Text;
        const auto& want = expected.Layers[static_cast<int32_t>(i)].Text;
        // A layer where either side lacks text or runs is left alone, so any difference there
        // still shows in the later value comparison.
        if (!text || !want || !text->Runs || !want->Runs) continue;
        // The runs are compared by content here, because the later comparison by list identity
        // could never match a list that was newly read.
        EXPECT_EQ(*text->Runs, *want->Runs);
        // WithRuns returns a copy that holds expected's shared list, so the identity comparison of
        // the runs succeeds afterwards.
        text = text->WithRuns(want->Runs);
    }
    // The layer list is rebuilt into a new manifest, because read is const and its records cannot
    // be changed in place.
    return read.WithLayers(EquatableList<ProjectLayerRecord>(std::move(layers)));
}

}  // namespace ormolite::testing
