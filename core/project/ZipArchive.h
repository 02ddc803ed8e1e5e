#pragma once
// The one place that knows the ZIP library: writing a new archive entry by entry into a seekable
// output, and reading entries of an existing archive file by exact name.
//
// Both sides do their own file access (the library never sees a path), so files are opened the way the
// rest of the program opens them (wide paths on Windows) and a caller can hand the writer any output,
// a failing one included. An exception thrown by the output travels through the library as a plain
// write error and is rethrown unchanged to the caller of Finish.
//
// The Windows core build has no ZIP library yet: there ZipArchive.cpp is left out of the core library
// (see cmake/OrmoliteCore.cmake) and whatever calls into it fails to link, not to run.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/project/AtomicFile.h"

namespace ormolite {

// A new archive. Entries are kept as given (the bytes must stay alive until Finish) and written, each
// deflated at the fastest level, when Finish writes the archive and its central directory. Finish
// deflates the entries side by side on the worker pool, large ones in 1 MiB pieces, and holds them all
// compressed in memory until they are written, in the order they were added.
class ZipWriter {
public:
    explicit ZipWriter(IOutputFile& output);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void Add(std::string_view name, std::span<const uint8_t> bytes);
    // Writes everything to the output (it does not close the output). After a failure the writer is
    // spent; the output holds an incomplete archive.
    void Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// An archive file opened for reading; holds the file open until destroyed.
class ZipReader {
public:
    // None when the file is not a ZIP archive (no end of central directory, an inconsistent directory,
    // an empty file). A file that cannot be opened or read throws IoError (AccessDeniedError when
    // permission is refused).
    static std::unique_ptr<ZipReader> Open(const std::filesystem::path& path);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // The uncompressed length that the central directory declares for the entry of exactly this name
    // (case-sensitive, "/" separators), or none when there is no such entry.
    std::optional<uint64_t> EntrySize(std::string_view name);
    // Exactly `size` decompressed bytes of the entry (the size EntrySize answered). Damaged compressed
    // data, a checksum mismatch or an entry that ends early throw FormatError; a failing read of the
    // file throws IoError. Nothing past `size` is decompressed.
    std::vector<uint8_t> Read(std::string_view name, uint64_t size);
    // The same bytes with the same checks, handed to `piece` as they are decompressed, a piece of at
    // most 1 MiB at a time, so that a large entry need not be held whole. The checksum is known only
    // at the end: a damaged entry has handed out its pieces before it fails.
    void ReadPieces(std::string_view name, uint64_t size, const std::function<void(std::span<const uint8_t>)>& piece);

private:
    struct State;
    // Read and ReadPieces in one loop: with `into`, the bytes are decompressed straight into it (no
    // piece buffer, no copy); otherwise each piece goes to `piece`.
    void ReadEntry(std::string_view name, uint64_t size, uint8_t* into,
                   const std::function<void(std::span<const uint8_t>)>* piece);
    explicit ZipReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace ormolite
