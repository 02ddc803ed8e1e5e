#pragma once
// Runs a benchmark's work in a child process of its own, so that its peak resident size is its own and no
// earlier benchmark's, and hands its figures back through a pipe. The parent must make no pixels before it
// forks: the worker pool's threads do not survive a fork.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <type_traits>

namespace ormolite::bench {

// `work` answers Figures, a plain struct with a bool Succeeded. Answers false (the state told why) when
// the child could not be run or did not succeed; otherwise `figures` holds what it made and `peakRssMb`
// its peak resident size in MiB (wait4's ru_maxrss), the program itself included.
template <class Figures, class Work>
bool RunInChild(benchmark::State& state, Work&& work, Figures& figures, double& peakRssMb) {
    static_assert(std::is_trivially_copyable_v<Figures>);
    int fds[2];
    if (pipe(fds) != 0) {
        state.SkipWithError("pipe failed");
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        state.SkipWithError("fork failed");
        return false;
    }
    if (child == 0) {
        close(fds[0]);
        Figures made{};
        try {
            made = work();
        } catch (...) {
        }
        const bool sent = write(fds[1], &made, sizeof made) == ssize_t(sizeof made);
        _exit(made.Succeeded && sent ? 0 : 1);
    }
    close(fds[1]);
    const bool received = read(fds[0], &figures, sizeof figures) == ssize_t(sizeof figures);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !received) {
        state.SkipWithError("the calls failed");
        return false;
    }
    peakRssMb = double(usage.ru_maxrss) / 1024;  // kilobytes
    return true;
}

}  // namespace ormolite::bench
