#include "core/project/ProjectStore.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"
#include "core/project/ManifestValidator.h"
#include "core/project/Png.h"
#include "core/project/ProjectException.h"

namespace ormolite {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view ManifestEntry = "manifest.json";
constexpr std::string_view ImagesFolder = "images/";

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }


// ---- sizes --------------------------------------------------------------------------------------

// Accepts an image or mask of this size while the running total stays within the limit, and adds it.
void CheckSize(int64_t width, int64_t height, int64_t& total) {
    if (width >= 1 && width <= ProjectStore::MaxSide && height >= 1 && height <= ProjectStore::MaxSide &&
        width * height <= ProjectStore::MaxPixels - total) {
        total += width * height;
        return;
    }
    throw ProjectException::TooLarge(std::to_string(width) + "\u00D7" + std::to_string(height) + " past " +
                                     std::to_string(ProjectStore::MaxPixels) + " pixels");
}

// The snapshot's buffer for a record that names an image or mask file; a null buffer counts as none.
PixelBuffer& Require(const LayerBufferMapPtr& map, const Guid& id, const char* kind) {
    if (map) {
        auto found = map->find(id);
        if (found != map->end() && found->second) return *found->second;
    }
    throw ProjectException::MissingImage("layer " + id.ToString() + " declares a " + kind + " but none was given");
}

// ---- reading packages ---------------------------------------------------------------------------

// One package being read: an entry's bytes, or none when the package has no such entry.
class IProjectContainer {
public:
    virtual ~IProjectContainer() = default;
    virtual std::optional<std::vector<uint8_t>> Read(std::string_view name, uint64_t maximum) = 0;
    // The length of an entry this container can hand out piece by piece (ReadPieces); none when there
    // is no such entry or the container reads entries whole.
    virtual std::optional<uint64_t> PiecewiseSize(std::string_view name) { (void)name; return std::nullopt; }
    virtual void ReadPieces(std::string_view name, uint64_t size, const std::function<void(std::span<const uint8_t>)>& piece) {
        (void)name, (void)size, (void)piece;
        throw InvalidOperationError("this container reads entries whole");
    }
};

[[noreturn]] void TooLong(std::string_view name, uint64_t length) {
    throw ProjectException::TooLarge(std::string(name) + " is " + std::to_string(length) + " bytes");
}

class ZipContainer final : public IProjectContainer {
public:
    explicit ZipContainer(std::unique_ptr<ZipReader> archive) : archive_(std::move(archive)) {}

    std::optional<std::vector<uint8_t>> Read(std::string_view name, uint64_t maximum) override {
        std::optional<uint64_t> length = archive_->EntrySize(name);
        if (!length) return std::nullopt;
        if (*length > maximum) TooLong(name, *length);
        return archive_->Read(name, *length);
    }
    std::optional<uint64_t> PiecewiseSize(std::string_view name) override { return archive_->EntrySize(name); }
    void ReadPieces(std::string_view name, uint64_t size, const std::function<void(std::span<const uint8_t>)>& piece) override {
        archive_->ReadPieces(name, size, piece);
    }

private:
    std::unique_ptr<ZipReader> archive_;
};

bool StartsWith(const fs::path::string_type& text, const fs::path::string_type& prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

// A package folder. Its root is the folder's resolved path (links followed, no trailing separator), so a
// root given with a trailing separator works and every entry is compared with the real folder.
class DirectoryContainer final : public IProjectContainer {
public:
    explicit DirectoryContainer(const fs::path& folder) {
        std::error_code error;
        fs::path root = fs::canonical(folder, error);
        if (error) ThrowFileError("The folder '" + PathText(folder) + "' could not be opened", error);
        prefix_ = root.native();
        if (prefix_.empty() || prefix_.back() != fs::path::preferred_separator) prefix_ += fs::path::preferred_separator;
        root_ = std::move(root);
    }

    std::optional<std::vector<uint8_t>> Read(std::string_view name, uint64_t maximum) override {
        fs::path relative = fs::path(std::u8string(name.begin(), name.end())).make_preferred();
        fs::path full = (root_ / relative).lexically_normal();
        if (!StartsWith(full.native(), prefix_)) throw ProjectException::Invalid(Quoted(name) + " points outside the project");

        std::error_code error;
        fs::file_status own = fs::symlink_status(full, error);
        if (!fs::exists(own)) return std::nullopt;
        if (fs::is_symlink(own)) throw ProjectException::Invalid(Quoted(name) + " is a link");
        // A folder on the way may itself be a link: what counts is where the entry really is.
        fs::path real = fs::canonical(full, error);
        if (error) return std::nullopt;
        if (!StartsWith(real.native(), prefix_)) throw ProjectException::Invalid(Quoted(name) + " points outside the project");
        // Folders, pipes and devices are no entries (a pipe would block the read for ever).
        if (!fs::is_regular_file(fs::status(real, error))) return std::nullopt;

        uint64_t length = fs::file_size(real, error);
        if (error) ThrowFileError("The file '" + PathText(real) + "' could not be read", error);
        if (length > maximum) TooLong(name, length);

        std::filebuf file;
        errno = 0;
        if (!file.open(real, std::ios::in | std::ios::binary))
            ThrowFileError("The file '" + PathText(real) + "' could not be opened", LastFileError());
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        std::streamsize got = length ? file.sgetn(reinterpret_cast<char*>(bytes.data()), std::streamsize(length)) : 0;
        if (got != std::streamsize(length) || file.sgetc() != std::char_traits<char>::eof())
            throw IoError("The file '" + PathText(real) + "' changed while it was read.");
        return bytes;
    }

private:
    fs::path root_;
    fs::path::string_type prefix_;
};

// One image or mask read from the package and checked, waiting to be decoded.
struct PendingAsset {
    Guid Id;
    bool IsMask = false;
    std::string File;
    std::vector<uint8_t> Bytes;
    PixelBufferRef Decoded;
    std::exception_ptr Failure;
};

// A damaged image (its PNG structure, its zlib data or its archive entry) is a missing image.
[[noreturn]] void RethrowAsMissingImage(std::exception_ptr failure, const std::string& file) {
    try {
        std::rethrow_exception(failure);
    } catch (const FormatError&) {
        throw ProjectException::MissingImage(file + " is damaged");
    }
}

PendingAsset ReadAsset(IProjectContainer& container, const Guid& id, const std::string& file, int64_t& total,
                       bool isMask) {
    PendingAsset asset{id, isMask, file, {}, {}, nullptr};
    std::optional<std::vector<uint8_t>> bytes;
    try {
        bytes = container.Read(std::string(ImagesFolder) + file, ProjectStore::MaxAssetBytes);
    } catch (const FormatError&) {
        RethrowAsMissingImage(std::current_exception(), file);
    }
    if (!bytes) throw ProjectException::MissingImage(file);
    Png::Header header = Png::ReadHeader(*bytes);
    if (isMask && header.Channels != 1) throw ProjectException::Invalid(file + " is not an 8-bit greyscale mask");
    CheckSize(header.Width, header.Height, total);
    asset.Bytes = std::move(*bytes);
    return asset;
}

// From this many bytes of PNG an image is decoded as its entry is read, on the calling thread, instead
// of being read whole and decoded beside others: its file is then never held beside its pixels.
constexpr uint64_t PiecewiseAssetBytes = uint64_t(64) << 20;

// An image or mask decoded piece by piece as its entry is read. Failures come in the order reading
// the whole entry and then decoding it gives: the entry's own (damaged, short, checksum), then the
// header's, the mask and size checks, then the PNG's.
PixelBufferRef StreamAsset(IProjectContainer& container, const std::string& file, uint64_t size, int64_t& total,
                           bool isMask) {
    Png::StreamDecoder png;
    bool checked = false;
    std::exception_ptr refused;
    try {
        container.ReadPieces(std::string(ImagesFolder) + file, size, [&](std::span<const uint8_t> piece) {
            if (refused) return;
            png.Feed(piece);
            if (checked || !png.KnownHeader()) return;
            checked = true;
            try {
                const Png::Header& header = *png.KnownHeader();
                if (isMask && header.Channels != 1) throw ProjectException::Invalid(file + " is not an 8-bit greyscale mask");
                CheckSize(header.Width, header.Height, total);
            } catch (...) {
                refused = std::current_exception();
            }
        });
    } catch (const FormatError&) {
        RethrowAsMissingImage(std::current_exception(), file);
    }
    if (refused) std::rethrow_exception(refused);
    try {
        return png.Finish();
    } catch (const FormatError&) {
        RethrowAsMissingImage(std::current_exception(), file);
    }
}

// Decodes images a few at a time on the worker pool. Decoding is mostly inflation, which runs on one
// thread per image, so images are decoded side by side; the PNG bytes waiting at once stay below
// about one entry's limit. Failures are reported exactly as reading and decoding one image after the
// other would: the first in manifest order wins.
class AssetDecoder {
public:
    AssetDecoder(LayerBufferMap& images, LayerBufferMap& masks) : images_(images), masks_(masks) {}
    // Releases everything decoded unless Finish handed it on.
    ~AssetDecoder() = default;

    void Add(PendingAsset asset) {
        bytes_ += asset.Bytes.size();
        pending_.push_back(std::move(asset));
        if (pending_.size() >= size_t(std::max(1, Parallelism())) || bytes_ >= ProjectStore::MaxAssetBytes / 2) Flush();
    }

    void Flush() {
        ParallelFor(0, int64_t(pending_.size()), [&](int64_t i) {
            PendingAsset& asset = pending_[size_t(i)];
            try {
                asset.Decoded = Png::Decode(asset.Bytes);
            } catch (...) {
                asset.Failure = std::current_exception();
            }
            asset.Bytes = {};
        });
        std::vector<PendingAsset> done = std::move(pending_);
        pending_.clear();
        bytes_ = 0;
        for (PendingAsset& asset : done)
            if (asset.Failure) RethrowAsMissingImage(asset.Failure, asset.File);
        for (PendingAsset& asset : done) (asset.IsMask ? masks_ : images_)[asset.Id] = owned_.Add(std::move(asset.Decoded));
    }

    // An image decoded elsewhere, in manifest order: everything waiting before it is decoded first.
    void AddDecoded(const Guid& id, bool isMask, PixelBufferRef image) {
        (isMask ? masks_ : images_)[id] = owned_.Add(std::move(image));
    }

    // The decoded buffers now belong to the snapshot.
    void Finish() {
        Flush();
        owned_.Detach();
    }

private:
    LayerBufferMap& images_;
    LayerBufferMap& masks_;
    std::vector<PendingAsset> pending_;
    uint64_t bytes_ = 0;
    PixelBufferSet owned_;
};

ProjectSnapshot ReadPackage(IProjectContainer& container) {
    std::optional<std::vector<uint8_t>> bytes = container.Read(ManifestEntry, ProjectStore::MaxManifestBytes);
    if (!bytes) throw ProjectException::Invalid("no manifest.json");
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    ProjectHeader header = ProjectHeader::Parse(text);
    if (header.Format != std::optional<std::string>(std::string(ProjectFormatId)))
        throw ProjectException::Invalid("format is " + Quoted(header.Format.value_or("")));
    if (header.Version < ProjectException::MinimumVersion || header.Version > ProjectException::MaximumVersion)
        throw ProjectException::UnsupportedVersion(header.Version);

    ProjectManifest manifest = ProjectManifest::Parse(text);
    bytes.reset();
    ManifestValidator::Validate(manifest);

    auto images = std::make_shared<LayerBufferMap>();
    auto masks = std::make_shared<LayerBufferMap>();
    AssetDecoder decoder(*images, *masks);
    int64_t imageTotal = 0, maskTotal = 0;
    for (const ProjectLayerRecord& record : manifest.Layers) {
        for (bool isMask : {false, true}) {
            const std::optional<std::string>& file = isMask ? record.MaskFile : record.ImageFile;
            if (!file) continue;
            PendingAsset asset;
            try {
                const std::optional<uint64_t> size = container.PiecewiseSize(std::string(ImagesFolder) + *file);
                if (size && *size >= PiecewiseAssetBytes && *size <= ProjectStore::MaxAssetBytes) {
                    decoder.Flush();
                    decoder.AddDecoded(record.Id, isMask,
                                       StreamAsset(container, *file, *size, isMask ? maskTotal : imageTotal, isMask));
                    continue;
                }
                asset = ReadAsset(container, record.Id, *file, isMask ? maskTotal : imageTotal, isMask);
            } catch (...) {
                // An image before this one may turn out damaged: that failure comes first.
                std::exception_ptr failure = std::current_exception();
                decoder.Flush();
                std::rethrow_exception(failure);
            }
            decoder.Add(std::move(asset));
        }
    }
    decoder.Finish();
    return ProjectSnapshot{std::move(manifest), std::move(images), std::move(masks)};
}

// From about this size an image's own encoding spreads over the whole worker pool (it compresses
// 1 MiB slices of rows in parallel: 2 megapixels are 8 slices).
constexpr int64_t LargeImagePixels = 2'000'000;

// One image or mask of a save.
struct SavedAsset {
    std::string File;
    PixelBuffer* Buffer = nullptr;
    bool IsMask = false;
    std::vector<uint8_t> Png;
};

}  // namespace

// ---- ProjectStore -------------------------------------------------------------------------------

void ProjectStore::Save(const ProjectSnapshot& snapshot, const fs::path& path) {
    Save(snapshot, path, IFileSystem::Default());
}

void ProjectStore::Save(const ProjectSnapshot& snapshot, const fs::path& path, IFileSystem& files) {
    const ProjectManifest& manifest = snapshot.Manifest;
    ManifestValidator::Validate(manifest);

    std::vector<SavedAsset> assets;
    int64_t imageTotal = 0, maskTotal = 0;
    for (const ProjectLayerRecord& record : manifest.Layers) {
        if (record.ImageFile) {
            PixelBuffer& image = Require(snapshot.Images, record.Id, "image");
            CheckSize(image.Width(), image.Height(), imageTotal);
            assets.push_back({*record.ImageFile, &image, false, {}});
        }
        if (record.MaskFile) {
            PixelBuffer& mask = Require(snapshot.Masks, record.Id, "mask");
            CheckSize(mask.Width(), mask.Height(), maskTotal);
            assets.push_back({*record.MaskFile, &mask, true, {}});
        }
    }
    // A large image keeps the whole worker pool busy with its own slices, so large images are encoded
    // one after another; small ones gain little inside and are encoded side by side instead.
    auto encode = [](SavedAsset& asset) {
        asset.Png = asset.IsMask ? Png::EncodeMask(*asset.Buffer) : Png::Encode(*asset.Buffer);
    };
    std::vector<SavedAsset*> small;
    for (SavedAsset& asset : assets) {
        if (int64_t(asset.Buffer->Width()) * asset.Buffer->Height() >= LargeImagePixels)
            encode(asset);
        else
            small.push_back(&asset);
    }
    ParallelFor(0, int64_t(small.size()), [&](int64_t i) { encode(*small[size_t(i)]); });

    const std::string json = manifest.ToJson();
    if (json.size() > MaxManifestBytes) throw ProjectException::TooLarge("the manifest is " + std::to_string(json.size()) + " bytes");
    for (const SavedAsset& asset : assets)
        if (asset.Png.size() > MaxAssetBytes) TooLong(asset.File, asset.Png.size());

    AtomicFile::Write(
        path,
        [&](IOutputFile& output) {
            ZipWriter archive(output);
            archive.Add(ManifestEntry, {reinterpret_cast<const uint8_t*>(json.data()), json.size()});
            for (const SavedAsset& asset : assets) archive.Add(std::string(ImagesFolder) + asset.File, asset.Png);
            archive.Finish();
        },
        files);
}

ProjectSnapshot ProjectStore::Load(const fs::path& path) {
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status)) {
        DirectoryContainer folder(path);
        return ReadPackage(folder);
    }
    if (fs::exists(status)) {
        // A pipe or device is no archive (and opening a pipe would wait for a writer for ever).
        if (!fs::is_regular_file(status)) throw ProjectException::Invalid("not a Ormolite project");
        std::unique_ptr<ZipReader> archive = ZipReader::Open(path);
        if (!archive) throw ProjectException::Invalid("not a Ormolite project");
        ZipContainer container(std::move(archive));
        return ReadPackage(container);
    }
    if (error && status.type() == fs::file_type::none && error != std::errc::no_such_file_or_directory &&
        error != std::errc::not_a_directory)
        ThrowFileError("The path '" + PathText(path) + "' could not be looked at", error);
    throw ProjectException::Invalid("there is nothing at " + PathText(path));
}

}  // namespace ormolite
