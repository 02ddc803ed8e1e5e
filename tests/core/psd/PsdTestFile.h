/*
 * Builds whole PSD and PSB byte images for the structure and plane tests, from plain descriptions.
 * TestFile holds the header fields, the colour mode data, the resources, the layers, the global
 * blocks and the composite, and TestLayer and TestChannel describe one layer record and its
 * channel bytes. BuildPsd writes the header and the sections in file order through PsdWriter. It
 * calls LayerInfo for the layer info body and either puts that body in place or moves it into a
 * leading "Lr16" block. Every length is 32 bits except where Version 2 makes a field wide.
 */
#pragma once
// Small PSD and PSB files built through the real writer, for the structure and plane tests.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/psd/PsdFile.h"
#include "core/psd/PsdWriter.h"
#include "tests/core/psd/PsdTestBytes.h"

namespace ormolite::testing {

struct TestChannel {
    int16_t Id = 0;
    std::vector<uint8_t> Data;  // the compression code included
};

struct TestLayer {
    PsdRect Rect{0, 0, 1, 1};
    std::vector<TestChannel> Channels;
    std::string Signature = "8BIM";
    std::string BlendKey = "norm";
    uint8_t Opacity = 255, Clipping = 0, Flags = 0;
    std::vector<uint8_t> MaskData;  // the body of the mask data
    std::string Name = "Layer";
    std::vector<std::pair<std::string, std::vector<uint8_t>>> Blocks;
};

struct TestFile {
    int Version = 1;
    int Channels = 3;
    uint32_t Width = 2, Height = 2;
    int Depth = 8;
    int Mode = 3;
    std::vector<uint8_t> ColourModeData;
    std::vector<uint8_t> Resources;  // the resource section's body
    std::vector<TestLayer> Layers;
    // When set, the layer count is written negated and nothing else about the records changes.
    bool NegativeCount = false;
    bool LayersInLr16 = false;  // the layer info inside an "Lr16" block instead of in place
    std::vector<std::pair<std::string, std::vector<uint8_t>>> GlobalBlocks;
    std::vector<uint8_t> ImageData;  // compression code and composite; raw zeros when empty

    bool Wide() const { return Version == 2; }
};

// Picks the field width for a length: 64 bits when wide, otherwise the length is cut to 32 bits.
inline void WriteLength(PsdWriter& w, bool wide, uint64_t length) {
    if (wide) w.U64(length);
    else w.U32(static_cast<uint32_t>(length));
}

// The result is every layer record in order, then every channel's bytes in the same layer and
// channel order. Each record's channel list carries the sizes that the reader later uses to split
// that trailing data.
inline std::vector<uint8_t> LayerInfo(const TestFile& f) {
    return Written([&](PsdWriter& w) {
        const int count = static_cast<int>(f.Layers.size());
        // The count is cast to 16 bits, so more than 32767 layers would wrap.
        w.I16(static_cast<int16_t>(f.NegativeCount ? -count : count));
        for (const auto& layer : f.Layers) {
            w.I32(layer.Rect.Top);
            w.I32(layer.Rect.Left);
            w.I32(layer.Rect.Bottom);
            w.I32(layer.Rect.Right);
            w.U16(static_cast<uint16_t>(layer.Channels.size()));
            for (const auto& channel : layer.Channels) {
                w.I16(channel.Id);
                WriteLength(w, f.Wide(), channel.Data.size());
            }
            w.Key(layer.Signature);
            w.Key(layer.BlendKey);
            w.U8(layer.Opacity);
            w.U8(layer.Clipping);
            w.U8(layer.Flags);
            w.U8(0);
            // Reserves the extra-data length, which EndLength fills in once the mask, the zero
            // section, the name and the blocks are written.
            const int64_t extra = w.BeginLength();
            w.U32(static_cast<uint32_t>(layer.MaskData.size()));
            w.Bytes(layer.MaskData);
            w.U32(0);
            w.Pascal(layer.Name, 4);
            for (const auto& [key, body] : layer.Blocks) {
                w.Key("8BIM");
                w.Key(key);
                // A throwaway PsdFile at the file's version answers which block keys take wide
                // lengths, so these records follow the same rule as the library.
                PsdFile probe;
                probe.Version = f.Version;
                WriteLength(w, probe.WideBlock(key), body.size());
                w.Bytes(body);
            }
            w.EndLength(extra, 1);
        }
        // Channel data comes only after all the records, matching the sizes listed in them.
        for (const auto& layer : f.Layers)
            for (const auto& channel : layer.Channels) w.Bytes(channel.Data);
    });
}

inline std::vector<uint8_t> BuildPsd(const TestFile& f) {
    return Written([&](PsdWriter& w) {
        w.Key("8BPS");
        w.U16(static_cast<uint16_t>(f.Version));
        // Six zero bytes between the version and the channel count.
        w.Zeros(6);
        w.U16(static_cast<uint16_t>(f.Channels));
        // Height is written before width.
        w.U32(f.Height);
        w.U32(f.Width);
        w.U16(static_cast<uint16_t>(f.Depth));
        w.U16(static_cast<uint16_t>(f.Mode));
        w.U32(static_cast<uint32_t>(f.ColourModeData.size()));
        w.Bytes(f.ColourModeData);
        w.U32(static_cast<uint32_t>(f.Resources.size()));
        w.Bytes(f.Resources);
        const auto info = LayerInfo(f);
        // The layer and mask section is built in its own buffer so that its total length can be
        // written in front of it.
        const auto section = Written([&](PsdWriter& s) {
            if (f.LayersInLr16) {
                // With LayersInLr16 the in-place layer info is empty (length 0), and the same
                // bytes become the first global block.
                WriteLength(s, f.Wide(), 0);
            } else {
                WriteLength(s, f.Wide(), info.size());
                s.Bytes(info);
            }
            s.U32(0);  // global layer mask
            auto blocks = f.GlobalBlocks;
            if (f.LayersInLr16) blocks.insert(blocks.begin(), {"Lr16", info});
            for (const auto& [key, body] : blocks) {
                s.Key("8BIM");
                s.Key(key);
                // Only these three keys get a 64-bit length in a version 2 file; every other
                // global block keeps 32 bits.
                WriteLength(s, f.Wide() && (key == "Lr16" || key == "Lr32" || key == "Layr"), body.size());
                s.Bytes(body);
            }
        });
        WriteLength(w, f.Wide(), section.size());
        w.Bytes(section);
        // An empty ImageData gives compression code 0 and zero bytes for channels × height × row
        // bytes, with each row rounded up to whole bytes. The default 2×2, depth 8, 3-channel file
        // gets 3 × 2 × ((16 + 7) / 8) = 12 bytes.
        if (f.ImageData.empty()) {
            w.U16(0);
            w.Zeros(int64_t{f.Channels} * f.Height * ((int64_t{f.Width} * f.Depth + 7) / 8));
        } else {
            w.Bytes(f.ImageData);
        }
    });
}

}  // namespace ormolite::testing
