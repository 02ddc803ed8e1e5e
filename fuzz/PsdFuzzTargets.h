#pragma once
// What the PSD fuzzers check for one input, shared with the test that replays kept inputs.
//
// Each check answers empty when the input behaves, otherwise what went wrong; any error other than the
// documented one escapes (the fuzzer reports it as a crash, the replaying test as a failure).
#include <span>
#include <string>

#include "core/project/ProjectException.h"
#include "core/psd/EngineData.h"
#include "core/psd/PsdAdjustments.h"
#include "core/psd/PsdColour.h"
#include "core/psd/PsdDescriptor.h"
#include "core/psd/PsdEffects.h"
#include "core/psd/PsdFile.h"

namespace ormolite::fuzzing {

// Any bytes as a descriptor: it reads or fails with the project error. One that reads and can be written
// (it holds no 64-bit integer) writes bytes that read back completely; from the second generation on, the
// bytes are a fixed point (the first write may still drop what reading normalises away, such as the
// trailing zeros of a class id read as text).
inline std::string CheckDescriptorBytes(std::span<const uint8_t> bytes) {
    PsdDescriptor descriptor;
    try {
        PsdReader reader(bytes);
        descriptor = PsdDescriptor::Read(reader);
    } catch (const ProjectException&) {
        return {};
    }
    std::vector<uint8_t> generations[3];
    for (auto& written : generations) {
        PsdMemorySink sink;
        try {
            PsdWriter writer(sink);
            descriptor.Write(writer);
        } catch (const ArgumentError&) {
            return {};  // a "comp" item, which is read but never written
        }
        written = sink.Take();
        PsdReader again(written);
        descriptor = PsdDescriptor::Read(again);
        if (again.Remaining() != 0) return "a written descriptor has bytes left over";
    }
    if (generations[1] != generations[2]) return "a written descriptor does not write itself again";
    return {};
}

// Any bytes as engine data: parsing answers a value or none, and the two entry points agree.
inline std::string CheckEngineDataBytes(std::span<const uint8_t> bytes) {
    const auto parsed = EngineData::Parse(bytes);
    bool threw = false;
    try {
        EngineData::ParseOrThrow(bytes);
    } catch (const FormatError&) {
        threw = true;
    }
    if (threw == parsed.has_value()) return "Parse and ParseOrThrow disagree";
    return {};
}

// The part of a layer's or mask's plane that lies on the canvas, in the plane's own coordinates.
inline PsdWindow OnCanvas(const PsdFile& file, const PsdRect& rect) {
    const int64_t left = std::max<int64_t>(rect.Left, 0), top = std::max<int64_t>(rect.Top, 0);
    const int64_t right = std::min<int64_t>(int64_t{rect.Left} + rect.Width(), file.Width);
    const int64_t bottom = std::min<int64_t>(int64_t{rect.Top} + rect.Height(), file.Height);
    if (right <= left || bottom <= top) return {};
    return {left - rect.Left, top - rect.Top, right - left, bottom - top};
}

// Everything an import reads of a parsed file: each layer's colour, transparency and mask planes inside
// the canvas, its effects and adjustment blocks, and the composite when `composite` is set. Returns the
// bytes of the planes kept; format errors escape to the caller.
inline int64_t ReadEverything(const PsdFile& file, PsdNotes& notes, bool composite) {
    int64_t kept = 0;
    auto note = notes.Sink();
    for (const auto& layer : file.Layers) {
        const PsdWindow window = OnCanvas(file, layer.Rect);
        for (const auto& channel : layer.Channels) {
            if (channel.Id < -1) continue;
            auto plane = file.Plane(&channel, layer.Rect.Width(), layer.Rect.Height(), channel.Id >= 0, window);
            if (plane) kept += static_cast<int64_t>(plane->size());
        }
        if (layer.Mask) {
            const PsdRect& rect = layer.Mask->Rect;
            auto plane = file.Plane(layer.Channel(-2), rect.Width(), rect.Height(), false, OnCanvas(file, rect));
            if (plane) kept += static_cast<int64_t>(plane->size());
        }
        PsdEffects::Read(file, layer, note);
        PsdAdjustments::Read(file, layer, note);
    }
    if (composite) {
        PixelBufferRef flat = PsdColour::Flattened(file);
        kept += int64_t{flat->Width()} * flat->Height() * 4;
    }
    return kept;
}

// Any bytes as a whole file: it reads or fails with the project error, and so does everything an import
// reads of it. Composites past four million pixels are left out to keep the fuzzer quick.
inline std::string CheckPsdBytes(std::span<const uint8_t> bytes) {
    try {
        PsdFile file = PsdFile::Read(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        PsdNotes notes;
        ReadEverything(file, notes, int64_t{file.Width} * file.Height <= 4000000);
    } catch (const ProjectException&) {
    }
    return {};
}

}  // namespace ormolite::fuzzing
