// Any bytes as a project package file: opening must give a snapshot or one of the store's documented
// failures (the project error, or the platform's I/O and format errors), never crash, read out of
// bounds, leak, or let another kind of error out. A snapshot that opens must also become a document,
// and every buffer it decoded is released again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/Errors.h"
#include "core/project/ProjectException.h"
#include "core/project/ProjectMapping.h"
#include "core/project/ProjectStore.h"

using namespace ormolite;

namespace {

// One scratch file per process, in memory where the system has such a folder.
const std::filesystem::path& ScratchFile() {
    static const std::filesystem::path path = [] {
        std::error_code error;
        std::filesystem::path folder = std::filesystem::is_directory("/dev/shm", error)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
        return folder / ("ormolite-package-fuzz-" + Guid::NewGuid().ToString() + ".orml");
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path& path = ScratchFile();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out) std::abort();
    }
    const int32_t liveBefore = PixelBuffer::LiveCount();
    try {
        ProjectSnapshot snapshot = ProjectStore::Load(path);
        try {
            ProjectMapping::ToDocument(snapshot);
        } catch (const ProjectException&) {
            std::abort();  // the store has checked that every named image is there
        }
        for (const auto* map : {snapshot.Images.get(), snapshot.Masks.get()})
            for (const auto& [id, buffer] : *map) buffer->Release();
    } catch (const ProjectException&) {
    } catch (const IoError&) {
    } catch (const FormatError&) {
    }
    if (PixelBuffer::LiveCount() != liveBefore) std::abort();
    return 0;
}
