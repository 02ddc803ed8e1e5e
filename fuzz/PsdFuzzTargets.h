#pragma once
// What the PSD fuzzers check for one input, shared with the test that replays kept inputs.
//
// Each check answers empty when the input behaves, otherwise what went wrong; any error other than the
// documented one escapes (the fuzzer reports it as a crash, the replaying test as a failure).
#include <span>
#include <string>

#include "core/project/ProjectException.h"
#include "core/psd/EngineData.h"
#include "core/psd/PsdDescriptor.h"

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

}  // namespace ormolite::fuzzing
