#include "core/project/DocumentFiles.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "core/base/Ascii.h"
#include "core/base/Errors.h"
#include "core/model/DocumentHistory.h"
#include "core/project/AtomicFile.h"
#include "core/project/ProjectMapping.h"
#include "core/project/ProjectStore.h"

namespace ormolite {

namespace fs = std::filesystem;

namespace {

// Every buffer of the snapshot's maps, each once.
std::vector<PixelBufferPtr> BuffersOf(const ProjectSnapshot& snapshot) {
    std::vector<PixelBufferPtr> buffers;
    for (const LayerBufferMapPtr& map : {snapshot.Images, snapshot.Masks})
        if (map)
            for (const auto& entry : *map)
                if (entry.second && std::find(buffers.begin(), buffers.end(), entry.second) == buffers.end())
                    buffers.push_back(entry.second);
    return buffers;
}

}  // namespace

fs::path DocumentFiles::PathOf(std::string_view utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string DocumentFiles::Extension(std::string_view path) {
    std::string extension = PathText(PathOf(path).extension());
    for (char& c : extension) c = AsciiLower(c);
    return extension;
}

std::string DocumentFiles::Stem(std::string_view path) { return PathText(PathOf(path).stem()); }

// A loaded snapshot owns one reference of every buffer it decoded; those the document does not use (and
// all of them when mapping fails) are released here, so nothing is left owned by no one.
CanvasDocumentPtr DocumentFiles::OpenProject(const fs::path& path) {
    ProjectSnapshot snapshot = ProjectStore::Load(path);
    std::vector<PixelBufferPtr> loaded = BuffersOf(snapshot);
    CanvasDocumentPtr document;
    try {
        document = ProjectMapping::ToDocument(snapshot);
    } catch (...) {
        for (const PixelBufferPtr& buffer : loaded) buffer->Release();
        throw;
    }
    std::vector<PixelBufferPtr> used = DocumentHistory::BuffersOf(document.get());
    for (const PixelBufferPtr& buffer : loaded)
        if (std::find(used.begin(), used.end(), buffer) == used.end()) buffer->Release();
    return document;
}

void DocumentFiles::SaveProject(const CanvasDocument& document, const std::optional<Guid>& activeLayer,
                                const fs::path& path) {
    EnsureFolder(path);
    ProjectStore::Save(ProjectMapping::ToSnapshot(document, activeLayer, ProjectVersion), path);
}

std::vector<uint8_t> DocumentFiles::ReadImage(const fs::path& path) {
    const std::string shown = PathText(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw IoError("Could not read " + shown + ".");
    std::vector<uint8_t> bytes;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0) bytes.resize(static_cast<size_t>(size));
    if (size < 0 || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        throw IoError("Could not read " + shown + ".");
    return bytes;
}

void DocumentFiles::Export(const fs::path& path, std::span<const uint8_t> bytes) {
    EnsureFolder(path);
    AtomicFile::Write(path, bytes);
}

void DocumentFiles::EnsureFolder(const fs::path& path) {
    std::error_code error;
    fs::path folder = fs::absolute(path, error).parent_path();
    if (!error && !folder.empty()) fs::create_directories(folder, error);
    if (error) throw IoError("Could not make the folder of " + PathText(path) + ": " + error.message() + ".");
}

}  // namespace ormolite
