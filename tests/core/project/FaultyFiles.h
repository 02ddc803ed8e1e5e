/*
 * Wraps the default file system so a test can make exactly one step of a writer fail: creating the
 * file, writing past a byte budget, closing, or the final replace. A test sets `fault`, and
 * `writeBudget` for Write, before the writer runs. CreateExclusive records each path it creates in
 * `created` and returns an Output wrapper. That wrapper reads its owner's `fault` on every call,
 * so changing `fault` mid-test also affects files already open. Remove always passes straight
 * through, so cleanup after a failure still reaches the disk.
 */
#pragma once
// A file system that wraps the real one and fails where a test asks: for the writers' failure paths.
#include <filesystem>
#include <memory>
#include <vector>

#include "core/base/Errors.h"
#include "core/project/AtomicFile.h"

namespace ormolite::testing {

class FaultyFiles final : public IFileSystem {
public:
    enum class Fault { None, Create, Write, Close, Replace };
    Fault fault = Fault::None;
    uint64_t writeBudget = 0;  // bytes that get out before the disk is "full"
    std::vector<std::filesystem::path> created;

    std::unique_ptr<IOutputFile> CreateExclusive(const std::filesystem::path& path,
                                                 const std::filesystem::path& shownAs) override {
        if (fault == Fault::Create) throw AccessDeniedError("The folder is read-only.");
        auto real = Default().CreateExclusive(path, shownAs);
        // The path is recorded only after the real creation returned, so `created` lists only
        // files that were actually made.
        created.push_back(path);
        return std::make_unique<Output>(std::move(real), *this);
    }
    void Replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (fault == Fault::Replace) throw IoError("The target is in use.");
        Default().Replace(from, to);
    }
    void Remove(const std::filesystem::path& path) noexcept override { Default().Remove(path); }

private:
    class Output final : public IOutputFile {
    public:
        Output(std::unique_ptr<IOutputFile> real, FaultyFiles& owner) : real_(std::move(real)), owner_(owner) {}
        void Write(std::span<const uint8_t> bytes) override {
            // Writes up to the budget, then fails. Example: with a budget of 10 and 6 bytes
            // written, an 8-byte write sends 4 bytes, sets written_ to 10 and throws. Every later
            // non-empty write then sends 0 bytes and throws.
            if (owner_.fault == Fault::Write && written_ + bytes.size() > owner_.writeBudget) {
                real_->Write(bytes.first(size_t(owner_.writeBudget - written_)));
                written_ = owner_.writeBudget;
                throw IoError("The file could not be written (No space left on device).");
            }
            real_->Write(bytes);
            written_ += bytes.size();
        }
        void Seek(uint64_t position) override { real_->Seek(position); }
        void Close() override {
            real_->Close();
            // The real file is closed before the error is thrown, so its handle is released and
            // its bytes stay on disk although the caller sees a failure.
            if (owner_.fault == Fault::Close) throw IoError("The file could not be written (No space left on device).");
        }

    private:
        std::unique_ptr<IOutputFile> real_;
        FaultyFiles& owner_;
        uint64_t written_ = 0;
    };
};

}  // namespace ormolite::testing
