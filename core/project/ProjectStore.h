#pragma once
// ProjectStore: writes and reads project packages (".orml"): "manifest.json" and one PNG per layer
// image ("images/<ID>.png") and mask ("images/<ID>.mask.png"), as a ZIP archive or, for reading, a
// folder of the same layout.
//
// Everything a package may make the store allocate is checked first against a declared size: the
// manifest entry is at most 4 MiB and each image entry at most 512 MiB (from the archive directory or
// the file system, before reading), and every image is 1 to MaxSide pixels a side with at most
// MaxPixels pixels over all images and, apart, over all masks (from the PNG header, before any
// pixel data is inflated). The same limits hold on saving.
//
// Saving writes nothing until the manifest is valid and every PNG is encoded and within the limits;
// then the archive is written through AtomicFile: on any failure the target keeps its old content, and
// nothing new remains.
//
// Opening a folder never reads outside it: each entry's path, with every link on the way resolved, must
// lie inside the folder's own resolved path, and an entry that is itself a link is refused.
//
// Failures are ProjectException for what the package says (see the table of details with each check in
// ProjectStore.cpp) and the platform's own errors (IoError, AccessDeniedError, FormatError for a damaged
// manifest entry) for the rest. A damaged image or mask, whether its PNG or its archive entry is at
// fault, is ProjectException::MissingImage. A failed load releases every buffer it decoded.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "core/base/Limits.h"
#include "core/project/AtomicFile.h"
#include "core/project/ProjectManifest.h"
#include "core/project/ZipArchive.h"

namespace ormolite {

class ProjectStore {
public:
    static constexpr uint64_t MaxManifestBytes = 4'194'304;
    static constexpr uint64_t MaxAssetBytes = 536'870'912;
    static constexpr int32_t MaxSide = Limits::MaxSide;
    static constexpr int64_t MaxPixels = Limits::MaxPixels;

    // Validates the snapshot and writes it as a ZIP package at `path`, replacing any file there. Buffers
    // are read only (neither retained nor released).
    static void Save(const ProjectSnapshot& snapshot, const std::filesystem::path& path);
    static void Save(const ProjectSnapshot& snapshot, const std::filesystem::path& path, IFileSystem& files);

    // Reads the package at `path`, a ZIP file or a folder. The snapshot's buffers (one reference each)
    // belong to the caller.
    static ProjectSnapshot Load(const std::filesystem::path& path);
};

}  // namespace ormolite
