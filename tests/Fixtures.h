#pragma once
// Files saved by other programs that the tests read as inputs no one here wrote. They live in the
// checkout (tests/fixtures, with their licence), so a fresh clone tests with nothing beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace ormolite::testing {

inline std::filesystem::path PsdFixtureRoot() { return std::filesystem::path(ORMOLITE_FIXTURES_DIR) / "psd"; }

// One fixture by its path under tests/fixtures/psd.
inline std::filesystem::path PsdFixture(const std::string& name) { return PsdFixtureRoot() / name; }

// Every PSD and PSB fixture, sorted. Tests are registered from this list before main runs, where an
// exception would end the whole program: a folder that is missing or cannot be read gives an empty list
// (and the check below fails with the reason), never an exception.
inline std::vector<std::filesystem::path> PsdFixtureFiles() {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(PsdFixtureRoot(), error), end;
    for (; !error && it != end; it.increment(error)) {
        const std::string extension = it->path().extension().string();
        if ((extension == ".psd" || extension == ".psb") && it->is_regular_file(error)) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The reason the fixture list is empty, for the test that checks it ("" when there are fixtures).
inline std::string PsdFixtureProblem() {
    std::error_code error;
    if (!std::filesystem::is_directory(PsdFixtureRoot(), error))
        return "the fixture folder " + PsdFixtureRoot().string() + " is missing" + (error ? " (" + error.message() + ")" : "");
    if (PsdFixtureFiles().empty()) return "the fixture folder " + PsdFixtureRoot().string() + " holds no PSD or PSB file";
    return "";
}

}  // namespace ormolite::testing
