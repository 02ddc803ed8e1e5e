/*
 * Wraps the ZIP library and zlib behind two classes: a writer that turns a seekable output into a
 * new archive, and a reader that opens an archive file through its own file handle. The library
 * reaches the program only through function sources: the writer's State streams the archive to the
 * IOutputFile, each PendingEntry hands the library DEFLATE data it has already compressed, and the
 * reader's State serves reads and seeks of the file. Each callback turns a thrown exception into a
 * library failure kept in CallbackState, and the public call that drove the library rethrows it
 * before raising its own error. ZipWriter needs Add for each entry, then one Finish; after Finish,
 * or after any failure in it, the writer is spent.
 */
#include "core/project/ZipArchive.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <system_error>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"

namespace ormolite {
namespace {

// The library's sources are C callbacks: nothing may unwind through them. Each callback catches what
// its C++ side throws, keeps the first such error and answers the library with a plain failure; the
// public call that drove the library rethrows the kept error unchanged.
struct CallbackState {
    // The library's view of the last failure; ZIP_SOURCE_ERROR hands it back to the library.
    zip_error_t error;
    // Only the first thrown exception is kept, so a later failure that stems from it cannot hide
    // the cause.
    std::exception_ptr failure;

    CallbackState() { zip_error_init(&error); }
    ~CallbackState() { zip_error_fini(&error); }
    CallbackState(const CallbackState&) = delete;
    CallbackState& operator=(const CallbackState&) = delete;

    // Returns -1, which the library takes as failure of the command, after noting the code (and
    // system errno, if any) it will ask for next.
    zip_int64_t Fail(int code, int systemCode = 0) {
        zip_error_set(&error, code, systemCode);
        return -1;
    }
    // Keeps the exception and also fails the command, so the library stops and the public call can
    // rethrow what the output or file actually threw.
    zip_int64_t Keep(std::exception_ptr thrown, int code) {
        if (!failure) failure = std::move(thrown);
        return Fail(code);
    }
    // Called before a library error is turned into a program error, so a kept exception wins over
    // the library's generic read or write code.
    void RethrowKept() const {
        if (failure) std::rethrow_exception(failure);
    }
};

// zip_error_strerror may answer null; the fallback keeps the message text well formed.
std::string LibraryMessage(zip_error_t* error) {
    const char* text = zip_error_strerror(error);
    return text ? text : "unknown error";
}

// The library's failures sorted into the program's kinds: what the data says is FormatError, memory is
// OutOfMemoryError, the rest (reading, seeking) is IoError.
[[noreturn]] void ThrowLibraryError(zip_error_t* error, const std::string& what) {
    // [[noreturn]] lets callers call it as the last step of a failure branch with no return after
    // it.
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_MEMORY:
        throw OutOfMemoryError();
    case ZIP_ER_ZLIB:
    case ZIP_ER_CRC:
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_EOF:
    case ZIP_ER_INCONS:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        throw FormatError(what + " is damaged (" + LibraryMessage(error) + ").");
    // Every other code, including ZIP_ER_READ and ZIP_ER_SEEK that the reader's callback sets,
    // counts as a failing read.
    default:
        throw IoError(what + " could not be read (" + LibraryMessage(error) + ").");
    }
}

}  // namespace

// ---- writing ------------------------------------------------------------------------------------

namespace {

// Entries are deflated in pieces of this many bytes, side by side. Each piece but the last ends on a
// byte boundary (a sync flush) and starts with the 32 KiB before it as its dictionary, so the pieces
// joined are one DEFLATE stream that compresses about as well as deflating the entry in one go. The
// piece size is fixed, so the stored bytes never depend on the number of threads.
constexpr size_t PieceBytes = size_t(1) << 20;
// 32 KiB is DEFLATE's largest back-reference distance, so no dictionary longer than this can help.
constexpr size_t WindowBytes = size_t(1) << 15;
// The general-purpose flag bits 1 and 2 of a DEFLATE entry: "fast" (levels 1 and 2).
constexpr zip_uint16_t FastDeflateFlags = 0x0004;
// Only bits 1 and 2 of the entry's flags are taken from FastDeflateFlags; the library keeps the
// others.
constexpr zip_uint16_t DeflateFlagsMask = 0x0006;

// Raw DEFLATE (no zlib header) of whole[offset, offset + length) at the fastest level.
std::vector<uint8_t> DeflatePiece(std::span<const uint8_t> whole, size_t offset, size_t length, bool last) {
    z_stream stream{};
    // Level 1 agrees with the "fast" flag bits the entry declares; -MAX_WBITS asks for a raw
    // stream, since the ZIP entry carries no zlib header or trailer.
    if (deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw OutOfMemoryError();
    // Frees the zlib stream on every exit, thrown errors included.
    struct Ender {
        z_stream* stream;
        ~Ender() { deflateEnd(stream); }
    } ender{&stream};
    if (offset > 0) {
        // The first piece has no dictionary; a later one takes at most the 32 KiB just before it,
        // e.g. offset 1 MiB gives bytes [1 MiB - 32 KiB, 1 MiB).
        const size_t window = std::min(offset, WindowBytes);
        if (deflateSetDictionary(&stream, whole.data() + offset - window, uInt(window)) != Z_OK)
            throw InvalidOperationError("The DEFLATE dictionary could not be set.");
    }
    std::vector<uint8_t> out(deflateBound(&stream, uLong(length)) + 64);
    stream.next_in = const_cast<Bytef*>(whole.data() + offset);
    stream.avail_in = uInt(length);
    // Only the last piece ends the stream; the others end with a sync flush so that the next
    // piece's output can follow straight after them.
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        // Set again each round because resize may move the buffer; total_out says how much is
        // already written.
        stream.next_out = out.data() + stream.total_out;
        stream.avail_out = uInt(out.size() - stream.total_out);
        const int result = deflate(&stream, flush);
        if (result == Z_STREAM_ERROR) throw InvalidOperationError("DEFLATE compression failed.");
        // A sync flush is complete only once all input is consumed with output room left over,
        // since a full buffer may hide pending bytes.
        if (last ? result == Z_STREAM_END : (stream.avail_in == 0 && stream.avail_out != 0)) break;
        // Doubling keeps the number of retries logarithmic in any overshoot.
        out.resize(out.size() * 2);
    }
    out.resize(stream.total_out);
    // Releases the slack, since every piece of every entry stays in memory until the archive is
    // closed.
    out.shrink_to_fit();
    return out;
}

// One entry waiting for Finish: its bytes and place in the archive, then its compressed pieces, which
// the archive takes as they are (a source that declares its data DEFLATE-compressed is copied, not
// compressed again).
struct PendingEntry {
    std::string name;
    std::span<const uint8_t> bytes;
    // The index the placeholder got in Add, whose source Finish replaces.
    zip_uint64_t index = 0;
    // Taken when the entry is added and declared as its modification time.
    std::time_t added = 0;
    // One slot per 1 MiB piece, at least one, so an empty entry still gets a finished (empty)
    // DEFLATE stream.
    std::vector<std::vector<uint8_t>> pieces;
    // Each piece's CRC is taken on its own so workers need not wait for each other; Join combines
    // them.
    std::vector<uint32_t> pieceCrcs;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    // Where the library's next READ continues: a piece and an offset into it.
    size_t readPiece = 0, readOffset = 0;
    // Separate from CallbackState because this callback only reports argument errors, never thrown
    // ones.
    zip_error_t error;

    // E.g. 2.5 MiB of bytes gives ceil(2.5) = 3 pieces; 0 bytes gives 1.
    PendingEntry(std::string entryName, std::span<const uint8_t> entryBytes, zip_uint64_t entryIndex)
        : name(std::move(entryName)), bytes(entryBytes), index(entryIndex), added(std::time(nullptr)),
          pieces(std::max<size_t>(1, (entryBytes.size() + PieceBytes - 1) / PieceBytes)), pieceCrcs(pieces.size()) {
        zip_error_init(&error);
    }
    ~PendingEntry() { zip_error_fini(&error); }
    PendingEntry(const PendingEntry&) = delete;
    PendingEntry& operator=(const PendingEntry&) = delete;

    // Touches only its own slots of pieces and pieceCrcs, which is what lets Finish run pieces of
    // one entry on different workers.
    void Compress(size_t piece) {
        const size_t offset = piece * PieceBytes;
        const size_t length = std::min(PieceBytes, bytes.size() - offset);
        // Piece 2 of the 2.5 MiB entry starts at 2 MiB, is 0.5 MiB long and is the last, so it
        // finishes the stream.
        pieces[piece] = DeflatePiece(bytes, offset, length, piece + 1 == pieces.size());
        pieceCrcs[piece] = uint32_t(crc32(crc32(0L, Z_NULL, 0), bytes.data() + offset, uInt(length)));
    }

    void Join() {
        uLong whole = crc32(0L, Z_NULL, 0);
        compressedSize = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const size_t length = std::min(PieceBytes, bytes.size() - i * PieceBytes);
            // crc32_combine needs each piece's uncompressed length and must take the pieces in
            // order.
            whole = crc32_combine(whole, pieceCrcs[i], z_off_t(length));
            compressedSize += pieces[i].size();
        }
        crc = uint32_t(whole);
    }

    // Serves the finished pieces to the library as one already-compressed stream; it runs only
    // after Join.
    static zip_int64_t Callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t command) {
        auto& e = *static_cast<PendingEntry*>(user);
        switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
        case ZIP_SOURCE_OPEN:
            // Every OPEN restarts from the first byte, so the library can read the data more than
            // once.
            e.readPiece = e.readOffset = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            auto* out = static_cast<uint8_t*>(data);
            zip_uint64_t done = 0;
            // Fills the request across piece boundaries: asked for 100 bytes with 30 left in the
            // current piece, it copies those 30, moves to the next piece and copies 70 more; once
            // past the last piece it answers 0, the end of the data.
            while (done < len && e.readPiece < e.pieces.size()) {
                const std::vector<uint8_t>& piece = e.pieces[e.readPiece];
                const size_t n = size_t(std::min<zip_uint64_t>(len - done, piece.size() - e.readOffset));
                std::copy_n(piece.data() + e.readOffset, n, out + done);
                done += n;
                e.readOffset += n;
                if (e.readOffset == piece.size()) {
                    ++e.readPiece;
                    e.readOffset = 0;
                }
            }
            return zip_int64_t(done);
        }
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;  // the pieces belong to the writer
        // Declares sizes, CRC and method so the library can write the entry's header without
        // reading the data first.
        case ZIP_SOURCE_STAT: {
            auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &e.error);
            if (!stat) return -1;
            zip_stat_init(stat);
            stat->size = e.bytes.size();
            stat->comp_size = e.compressedSize;
            stat->comp_method = ZIP_CM_DEFLATE;
            stat->crc = e.crc;
            stat->mtime = e.added;
            stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
            auto* attributes = ZIP_SOURCE_GET_ARGS(zip_file_attributes_t, data, len, &e.error);
            if (!attributes) return -1;
            attributes->valid |= ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
            attributes->general_purpose_bit_flags = FastDeflateFlags;
            // Without this mask the library would not know which flag bits these attributes set.
            attributes->general_purpose_bit_mask = DeflateFlagsMask;
            return 0;
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&e.error, data, len);
        // Any command not announced under SUPPORTS fails as unsupported.
        default:
            zip_error_set(&e.error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

}  // namespace

// The writer's shared state: the output, the archive handle and the entries that must outlive it.
struct ZipWriter::State : CallbackState {
    IOutputFile& output;
    // Where the next write lands; seeks move it.
    uint64_t position = 0;
    // The furthest byte written so far, which seeks counted from the end use: writing 100 bytes,
    // seeking to 10 and writing 5 leaves position 15 and length 100.
    uint64_t length = 0;
    zip_t* archive = nullptr;
    // unique_ptr keeps each PendingEntry at one address, which its source callback holds as user
    // data.
    std::vector<std::unique_ptr<PendingEntry>> entries;

    explicit State(IOutputFile& out) : output(out) {}

    // The archive reads the entries' pieces until it is closed or discarded, so they go after it.
    void Release() {
        if (archive) zip_discard(archive);
        archive = nullptr;
        entries.clear();
    }

    // The archive's own source: a write-only, seekable file that does not exist yet.
    static zip_int64_t Callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t command) {
        // Any exception from the output is caught below, so none unwinds through the library.
        auto& s = *static_cast<State*>(user);
        try {
            switch (command) {
            case ZIP_SOURCE_SUPPORTS:
                return ZIP_SOURCE_SUPPORTS_WRITABLE;
            case ZIP_SOURCE_STAT:
                return s.Fail(ZIP_ER_READ, ENOENT);  // "no such file": the library starts a new archive
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&s.error, data, len);
            // A new write starts at the output's current start; position and length count from
            // there.
            case ZIP_SOURCE_BEGIN_WRITE:
                s.position = s.length = 0;
                return 0;
            case ZIP_SOURCE_WRITE:
                // A failure throws and is kept by the handler below as a write error.
                s.output.Write({static_cast<const uint8_t*>(data), size_t(len)});
                s.position += len;
                s.length = std::max(s.length, s.position);
                return zip_int64_t(len);
            case ZIP_SOURCE_SEEK_WRITE: {
                // The library computes the target from SEEK_SET, SEEK_CUR or SEEK_END against
                // position and length, and rejects a negative result.
                zip_int64_t target = zip_source_seek_compute_offset(s.position, s.length, data, len, &s.error);
                if (target < 0) return -1;
                s.output.Seek(uint64_t(target));
                s.position = uint64_t(target);
                return 0;
            }
            case ZIP_SOURCE_TELL_WRITE:
                return zip_int64_t(s.position);
            // Nothing to commit or delete: the bytes already went to the output as they were
            // written.
            case ZIP_SOURCE_COMMIT_WRITE:
            case ZIP_SOURCE_ROLLBACK_WRITE:
            case ZIP_SOURCE_REMOVE:
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_FREE:
                return 0;  // the output belongs to the caller, who closes or deletes it
            default:
                return s.Fail(ZIP_ER_OPNOTSUPP);
            }
        } catch (...) {
            // A throw during any command becomes ZIP_ER_WRITE for the library; Finish later
            // rethrows the kept exception.
            return s.Keep(std::current_exception(), ZIP_ER_WRITE);
        }
    }
};

// On success the archive owns the source; if opening fails, the source is still the caller's and
// is freed here.
ZipWriter::ZipWriter(IOutputFile& output) : state_(std::make_unique<State>(output)) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(&State::Callback, state_.get(), &error);
    if (source) {
        // ZIP_TRUNCATE with the failing STAT gives an empty new archive, whatever the output held.
        state_->archive = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!state_->archive) zip_source_free(source);
    }
    if (!state_->archive) {
        // The message is copied out before zip_error_fini releases the error.
        std::string message = LibraryMessage(&error);
        zip_error_fini(&error);
        throw IoError("The archive could not be started (" + message + ").");
    }
    zip_error_fini(&error);
}

// A writer dropped without Finish discards the archive, so no central directory is written.
ZipWriter::~ZipWriter() {
    if (state_) state_->Release();
}

void ZipWriter::Add(std::string_view name, std::span<const uint8_t> bytes) {
    zip_t* archive = state_->archive;
    if (!archive) throw InvalidOperationError("The archive has already been written.");
    // The entry takes its place (and its name is checked) now; its data comes in Finish.
    zip_source_t* source = zip_source_buffer(archive, nullptr, 0, 0);
    if (!source) throw OutOfMemoryError();
    std::string entry(name);
    // ZIP_FL_ENC_GUESS lets the library decide the name's encoding from its bytes; a failure here
    // (e.g. a duplicate name) leaves the source with this code, which frees it.
    zip_int64_t index = zip_file_add(archive, entry.c_str(), source, ZIP_FL_ENC_GUESS);
    if (index < 0) {
        zip_source_free(source);
        throw ArgumentError("The archive entry \"" + entry + "\" cannot be added (" +
                            LibraryMessage(zip_get_error(archive)) + ").", "name");
    }
    // A regular file readable by everyone and writable by its owner once unpacked (the library's default
    // is writable by everyone); the package file itself keeps whatever mode its folder gives it.
    if (zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(0100644) << 16) < 0)
        throw InvalidOperationError("The archive entry \"" + entry + "\" cannot be given its mode.");
    // Only the span is kept, so the caller's bytes must stay alive until Finish.
    state_->entries.push_back(std::make_unique<PendingEntry>(std::move(entry), bytes, zip_uint64_t(index)));
}

// Compresses everything, swaps each placeholder for its real data, then closes the archive, which
// writes it in one pass.
void ZipWriter::Finish() {
    State& s = *state_;
    zip_t* archive = s.archive;
    if (!archive) throw InvalidOperationError("The archive has already been written.");
    try {
        // Deflating is nearly all of the work: every piece of every entry is one task.
        std::vector<std::pair<PendingEntry*, size_t>> tasks;
        for (auto& entry : s.entries)
            for (size_t piece = 0; piece < entry->pieces.size(); ++piece) tasks.emplace_back(entry.get(), piece);
        // Every Compress call touches only its own entry's piece slots, so the tasks need no lock.
        ParallelFor(0, int64_t(tasks.size()), [&](int64_t i) { tasks[size_t(i)].first->Compress(tasks[size_t(i)].second); });
        for (auto& entry : s.entries) {
            // Joining waits for ParallelFor, so every piece of the entry is already compressed.
            entry->Join();
            zip_source_t* source = zip_source_function(archive, &PendingEntry::Callback, entry.get());
            if (!source) throw OutOfMemoryError();
            // On failure the replacement source stays with this code and is freed before throwing.
            if (zip_file_replace(archive, entry->index, source, 0) < 0) {
                zip_source_free(source);
                throw IoError("The archive entry \"" + entry->name + "\" could not be added (" +
                              LibraryMessage(zip_get_error(archive)) + ").");
            }
            // Asks for DEFLATE at level 1, matching what the pieces declare.
            if (zip_set_file_compression(archive, entry->index, ZIP_CM_DEFLATE, 1) < 0)
                throw InvalidOperationError("DEFLATE compression is not available.");
        }
    } catch (...) {
        // Any failure before closing spends the writer: the archive is discarded and the entries
        // freed.
        s.Release();
        throw;
    }
    // A successful zip_close frees the archive itself, so the handle is cleared before Release,
    // which would otherwise discard it again.
    if (zip_close(archive) == 0) {
        s.archive = nullptr;
        s.Release();
        return;
    }
    // Copied before Release, which discards the archive and with it this error.
    std::string message = LibraryMessage(zip_get_error(archive));
    s.Release();
    // An exception the output threw during closing reaches the caller unchanged; only without one
    // does the library's message become an IoError.
    s.RethrowKept();
    throw IoError("The archive could not be written (" + message + ").");
}

// ---- reading ------------------------------------------------------------------------------------

struct ZipReader::State : CallbackState {
    // The program's own handle on the archive file; the library only ever sees this buffer through
    // the callback.
    std::filebuf file;
    // Measured once in Open; reads and seeks are bounded by it.
    uint64_t size = 0;
    uint64_t position = 0;
    zip_t* archive = nullptr;

    // The archive was opened read-only, so discarding it writes nothing.
    ~State() {
        if (archive) zip_discard(archive);
    }

    // The archive file as a seekable, read-only source of known size; an empty file is no archive.
    static zip_int64_t Callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t command) {
        auto& s = *static_cast<State*>(user);
        try {
            switch (command) {
            // ACCEPT_EMPTY is announced so the library asks about an empty file, and the answer
            // below refuses it.
            case ZIP_SOURCE_SUPPORTS:
                return ZIP_SOURCE_SUPPORTS_SEEKABLE | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ACCEPT_EMPTY);
            case ZIP_SOURCE_ACCEPT_EMPTY:
                return 0;
            case ZIP_SOURCE_OPEN:
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_FREE:
                return 0;
            case ZIP_SOURCE_READ: {
                // Never reads past the measured size: with size 100, position 90 and len 50, 10
                // bytes are asked for; a position past the end gives 0 instead of an underflow.
                uint64_t wanted = std::min<uint64_t>(len, s.size - std::min(s.size, s.position));
                // sgetn takes a streamsize, which may be narrower than the library's 64-bit
                // length.
                wanted = std::min<uint64_t>(wanted, uint64_t(std::numeric_limits<std::streamsize>::max()));
                std::streamsize got = wanted ? s.file.sgetn(static_cast<char*>(data), std::streamsize(wanted)) : 0;
                // A short read of bytes the size says are there means the file failed or changed,
                // and counts as a read error.
                if (got < 0 || uint64_t(got) != wanted) return s.Fail(ZIP_ER_READ);
                s.position += uint64_t(got);
                return zip_int64_t(got);
            }
            case ZIP_SOURCE_SEEK: {
                // Seeks are resolved against the measured size, so SEEK_END needs no look at the
                // file.
                zip_int64_t target = zip_source_seek_compute_offset(s.position, s.size, data, len, &s.error);
                if (target < 0) return -1;
                // pubseekpos answers -1 on failure.
                if (s.file.pubseekpos(std::streamoff(target), std::ios::in) == std::streampos(std::streamoff(-1)))
                    return s.Fail(ZIP_ER_SEEK);
                s.position = uint64_t(target);
                return 0;
            }
            case ZIP_SOURCE_TELL:
                return zip_int64_t(s.position);
            // Only the size is known; nothing else in the stat is marked valid.
            case ZIP_SOURCE_STAT: {
                auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &s.error);
                if (!stat) return -1;
                zip_stat_init(stat);
                stat->size = s.size;
                stat->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&s.error, data, len);
            default:
                return s.Fail(ZIP_ER_OPNOTSUPP);
            }
        } catch (...) {
            // Thrown errors become ZIP_ER_READ for the library and are rethrown by the public
            // call.
            return s.Keep(std::current_exception(), ZIP_ER_READ);
        }
    }
};

// Private: only Open builds a reader, and only around an opened archive.
ZipReader::ZipReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipReader::~ZipReader() = default;

std::unique_ptr<ZipReader> ZipReader::Open(const std::filesystem::path& path) {
    auto state = std::make_unique<State>();
    // Cleared so that an errno left by earlier calls is not taken as this failure's reason; when
    // open sets none, the generic reason stands in.
    errno = 0;
    if (!state->file.open(path, std::ios::in | std::ios::binary)) {
        const int code = errno;
        std::string reason = code ? std::generic_category().message(code) : "it cannot be opened";
        std::string message = "The file '" + PathText(path) + "' could not be opened (" + reason + ").";
        // Permission failures get their own kind, so callers can tell them from other read errors.
        if (code == EACCES || code == EPERM) throw AccessDeniedError(message);
        throw IoError(message);
    }
    // Seeking to the end gives the size; seeking back to 0 must land exactly there or the file
    // cannot be searched.
    auto end = state->file.pubseekoff(0, std::ios::end, std::ios::in);
    if (end == std::streampos(std::streamoff(-1)) || state->file.pubseekpos(0, std::ios::in) != std::streampos(0))
        throw IoError("The file '" + PathText(path) + "' could not be read (it cannot be searched).");
    state->size = uint64_t(std::streamoff(end));

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(&State::Callback, state.get(), &error);
    if (source) {
        // ZIP_RDONLY, so the library never asks the source for any write command.
        state->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!state->archive) zip_source_free(source);
    }
    if (!state->archive) {
        const int code = zip_error_code_zip(&error);
        std::string message = LibraryMessage(&error);
        zip_error_fini(&error);
        // A kept exception from the file callback comes first, since the library's code would only
        // say the read failed.
        state->RethrowKept();
        switch (code) {
        // These codes mean the bytes are not a usable archive; Open answers null for them instead
        // of throwing.
        case ZIP_ER_NOZIP:
        case ZIP_ER_INCONS:
        case ZIP_ER_MULTIDISK:
        case ZIP_ER_EOF:
        case ZIP_ER_CRC:
        case ZIP_ER_COMPRESSED_DATA:
            return nullptr;
        case ZIP_ER_MEMORY:
            throw OutOfMemoryError();
        default:
            throw IoError("The file '" + PathText(path) + "' could not be read (" + message + ").");
        }
    }
    zip_error_fini(&error);
    // new is used because make_unique cannot reach the private constructor.
    return std::unique_ptr<ZipReader>(new ZipReader(std::move(state)));
}

std::optional<uint64_t> ZipReader::EntrySize(std::string_view name) {
    std::string entry(name);
    // Flags 0: the name must match exactly, letter case included.
    zip_int64_t index = zip_name_locate(state_->archive, entry.c_str(), 0);
    if (index < 0) return std::nullopt;
    zip_stat_t stat;
    zip_stat_init(&stat);
    // A failing stat may come from a callback's exception, which is rethrown first.
    if (zip_stat_index(state_->archive, zip_uint64_t(index), 0, &stat) < 0) {
        state_->RethrowKept();
        ThrowLibraryError(zip_get_error(state_->archive), "The archive entry \"" + entry + "\"");
    }
    // A size the directory does not declare cannot be answered, so the entry counts as damaged.
    if (!(stat.valid & ZIP_STAT_SIZE))
        throw FormatError("The archive entry \"" + entry + "\" is damaged (it has no size).");
    return uint64_t(stat.size);
}

std::vector<uint8_t> ZipReader::Read(std::string_view name, uint64_t size) {
    // A size that cannot fit in size_t could never be allocated, so it is reported as lack of
    // memory rather than wrapping.
    if (size > uint64_t(std::numeric_limits<size_t>::max())) throw OutOfMemoryError();
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    ReadEntry(name, size, bytes.data(), nullptr);
    return bytes;
}

void ZipReader::ReadPieces(std::string_view name, uint64_t size,
                           const std::function<void(std::span<const uint8_t>)>& piece) {
    // Passes the function by address; a null `into` is what tells ReadEntry to hand out pieces.
    ReadEntry(name, size, nullptr, &piece);
}

void ZipReader::ReadEntry(std::string_view name, uint64_t size, uint8_t* into,
                          const std::function<void(std::span<const uint8_t>)>* piece) {
    const std::string entry(name);
    const std::string what = "The archive entry \"" + entry + "\"";
    zip_t* archive = state_->archive;
    // Unlike EntrySize, a missing name here is the caller's error.
    zip_int64_t index = zip_name_locate(archive, entry.c_str(), 0);
    if (index < 0) throw ArgumentError(what + " does not exist.", "name");
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The stat supplies the directory's CRC for the check after the loop.
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) < 0) {
        state_->RethrowKept();
        ThrowLibraryError(zip_get_error(archive), what);
    }

    zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!file) {
        state_->RethrowKept();
        ThrowLibraryError(zip_get_error(archive), what);
    }
    // Closes the entry on every exit, thrown errors included.
    struct Closer {
        zip_file_t* file;
        ~Closer() { zip_fclose(file); }
    } closer{file};

    constexpr uint64_t kPiece = uint64_t(1) << 20;
    // Reading into the caller's buffer needs none; otherwise one buffer of at most 1 MiB is reused
    // for every piece.
    std::vector<uint8_t> buffer(into ? 0 : static_cast<size_t>(std::min(size, kPiece)));
    // The running CRC of every byte read; after the loop it is compared with the directory's when
    // the caller asked for exactly the declared size.
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t got = 0;
    // Reads at most 1 MiB at a time: a 2.5 MiB entry takes reads of 1 MiB, 1 MiB and 0.5 MiB.
    while (got < size) {
        uint8_t* const target = into ? into + got : buffer.data();
        zip_int64_t n = zip_fread(file, target, std::min(size - got, kPiece));
        if (n < 0) {
            state_->RethrowKept();
            ThrowLibraryError(zip_file_get_error(file), what);
        }
        // Zero bytes before `size` is reached means the entry is shorter than asked; without this
        // the loop would never end.
        if (n == 0) throw FormatError(what + " is damaged (it ends before its declared length).");
        crc = crc32(crc, target, uInt(n));
        // A piece is handed out before the later pieces and the checksum are checked.
        if (piece) (*piece)(std::span<const uint8_t>(target, size_t(n)));
        got += uint64_t(n);
    }
    // Reading stops at the declared length, before the library would check the entry's CRC itself.
    // (Fuzzing builds skip the check, so that mutated entries reach the parsers behind it.)
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    if ((stat.valid & ZIP_STAT_CRC) && stat.size == size && uint32_t(crc) != stat.crc)
        throw FormatError(what + " is damaged (its checksum does not match).");
#else
    (void)crc;
#endif
}

}  // namespace ormolite
