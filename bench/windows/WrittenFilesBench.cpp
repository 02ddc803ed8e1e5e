// The list of a batch's written files (WrittenFiles) with Windows' own file identity, the part of
// BM_ExportsInOneBatch that the list costs: the files are written first, untimed (under Wine a folder
// of N new files costs in proportion to N for each file made, whatever the program does), then every
// write is noted as a batch notes it, and the CPU seconds of the noting are printed, for 1,000 and
// 4,000 names of each kind (the least of five runs): ASCII, Cyrillic, Greek and Korean letters, and "f~00001.png" (a name that
// may be a short name).
//   ormolite_written_files_bench.exe
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/Guid.h"
#include "core/base/Utf16.h"
#include "core/project/AtomicFile.h"
#include "core/project/DocumentFiles.h"
#include "core/project/WrittenFiles.h"
#include "shell/platform/windows/WindowsFileIdentity.h"

namespace {

using namespace ormolite;

// Export i's name, as the Linux benchmark names them: i in base 24 with four letters of the script.
std::string NameOf(const char* kind, int i) {
    if (std::string(kind) == "tilde") {
        char name[32];
        std::snprintf(name, sizeof name, "f~%05d.png", i);
        return name;
    }
    std::string name;
    for (int digit = 0; digit < 4; ++digit, i /= 24) {
        const char32_t k = char32_t(i % 24);
        const std::string script = kind;
        AppendUtf8(name, script == "ASCII" ? U'a' + k : script == "Cyrillic" ? U'\u0430' + k
                         : script == "Greek" ? U'\u03B1' + k + (k >= 17) : U'\uAC00' + k * 28);
    }
    return name + ".png";
}

double CpuSeconds() {
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    const auto seconds = [](const FILETIME& time) {
        return double((uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

}  // namespace

int main() {
    InstallFileIdentity(shell::WindowsFileIdentity());
    const std::vector<uint8_t> bytes{'p', 'n', 'g'};
    for (const char* kind : {"ASCII", "Cyrillic", "Greek", "Korean", "tilde"}) {
        for (const int count : {1000, 4000}) {
            const std::filesystem::path folder =
                std::filesystem::temp_directory_path() / ("ormolite-written-" + Guid::NewGuid().ToString());
            std::filesystem::create_directories(folder);
            std::vector<std::string> paths;
            for (int i = 0; i < count; ++i) {
                paths.push_back(PathText(folder / DocumentFiles::PathOf(NameOf(kind, i))));
                AtomicFile::Write(DocumentFiles::PathOf(paths.back()), bytes);
            }
            // The least of five runs: under Wine each file call waits on the wine server, and a loaded
            // machine stretches some runs many times over.
            double least = 1e9;
            size_t named = 0;
            for (int run = 0; run < 5; ++run) {
                const double start = CpuSeconds();
                WrittenFiles written;
                for (const std::string& path : paths) written.Wrote(path);
                least = std::min(least, CpuSeconds() - start);
                named = written.Paths().size();
            }
            std::printf("%-8s %5d writes: %.3f CPU-s, %zu files named\n", kind, count, least, named);
            std::filesystem::remove_all(folder);
        }
    }
    return 0;
}
