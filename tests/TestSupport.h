#pragma once
// Small helpers shared by the tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/base/Guid.h"
#include "core/base/PixelBuffer.h"
#include "core/render/EffectRendering.h"

namespace ormolite::testing {

// A fresh folder named for the running test (`prefix`, the test's name and a random part, so that two runs
// of one test side by side never share it) and made the current folder while this lives; the previous
// current folder is put back and the folder removed afterwards.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& prefix)
        : previous_(std::filesystem::current_path()),
          path_(std::filesystem::temp_directory_path() /
                (prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                 Guid::NewGuid().ToString().substr(0, 8))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        std::filesystem::current_path(path_);
    }
    ~WorkingFolder() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;
    const std::filesystem::path& Path() const noexcept { return path_; }

private:
    std::filesystem::path previous_, path_;
};

// Checks at the end of a test that every buffer it made was released (live counters back at start).
// The layer-effect cache may still hold the pictures of layers that an earlier test dropped, and gives
// them back when a document closes: they are given back first, so that the start counts only what is held.
class LiveBufferCheck {
public:
    LiveBufferCheck() {
        EffectRendering::ReleaseUnheld();
        count_ = PixelBuffer::LiveCount();
        bytes_ = PixelBuffer::LiveBytes();
    }
    ~LiveBufferCheck() {
        EXPECT_EQ(PixelBuffer::LiveCount(), count_) << "pixel buffers leaked";
        EXPECT_EQ(PixelBuffer::LiveBytes(), bytes_) << "pixel memory leaked";
    }

private:
    int32_t count_;
    int64_t bytes_;
};

inline void SetPixel(PixelBuffer& b, int x, int y, uint8_t r, uint8_t g, uint8_t bl, uint8_t a) {
    auto row = b.Row(y);
    row[x * 4 + 0] = r;
    row[x * 4 + 1] = g;
    row[x * 4 + 2] = bl;
    row[x * 4 + 3] = a;
}

inline Rgba GetPixel(PixelBuffer& b, int x, int y) {
    auto row = b.Row(y);
    return {row[x * 4 + 0], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]};
}

// A buffer filled with one premultiplied pixel value.
inline PixelBufferRef Filled(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    auto buffer = PixelBuffer::Allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) SetPixel(*buffer, x, y, r, g, b, a);
    return buffer;
}

// Expects `call` to throw exactly E; returns the caught error for further checks.
template <class E, class F>
E ExpectThrow(F&& call) {
    try {
        call();
    } catch (const E& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "threw a different error: " << other.what();
        throw;
    }
    ADD_FAILURE() << "did not throw";
    throw std::runtime_error("did not throw");
}

// Whether this platform's library can make symbolic links (libstdc++ for MinGW-w64 cannot); tests about
// links run where links can be made.
inline bool LinksCanBeMade() {
    static const bool can = [] {
        std::error_code error;
        const auto probe = std::filesystem::temp_directory_path(error) / ("ormolite-link-probe-" + Guid::NewGuid().ToString());
        std::filesystem::create_symlink(probe.string() + "-target", probe, error);
        if (error) return false;
        std::filesystem::remove(probe, error);
        return true;
    }();
    return can;
}

}  // namespace ormolite::testing
