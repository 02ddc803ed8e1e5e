#include "shell/platform/linux/LinuxImageGeneratorPlatform.h"

#include <curl/curl.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "core/automation/ToolDefinition.h"
#include "core/base/Errors.h"

extern char** environ;

namespace ormolite::shell {

namespace {


// Closes a descriptor once.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const noexcept { return fd_; }
    void Reset(int fd) noexcept {
        Close();
        fd_ = fd;
    }
    void Close() noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

void MakePipe(Descriptor& read, Descriptor& write) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw IoError(std::string("A pipe cannot be made: ") + std::strerror(errno));
    read.Reset(ends[0]);
    write.Reset(ends[1]);
}

class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// Reads what is there; false at the end of the stream.
bool Drain(int fd, std::string& kept) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            ImageGeneratorPlatform::Keep(kept, std::string_view(buffer, static_cast<size_t>(n)));
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// The processes whose parent is `parent`, from the process table.
std::map<pid_t, std::vector<pid_t>> ProcessTable() {
    std::map<pid_t, std::vector<pid_t>> children;
    DIR* folder = ::opendir("/proc");
    if (folder == nullptr) return children;
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        if (id <= 0 || *end != '\0') continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "pid (name) state ppid ...": the name may hold anything, spaces and parentheses included.
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        long parent = 0;
        if (rest >> state >> parent) children[pid_t(parent)].push_back(pid_t(id));
    }
    ::closedir(folder);
    return children;
}

std::set<pid_t> ChildrenOf(pid_t parent) {
    const auto table = ProcessTable();
    const auto found = table.find(parent);
    return found == table.end() ? std::set<pid_t>{} : std::set<pid_t>(found->second.begin(), found->second.end());
}

// Kills every process of a finished call and reaps those that are this process's own. The call's
// processes are the children this process gained since `earlier` was taken (this process is a subreaper,
// so whatever the call started and left behind is handed to it when its parent dies, a grandchild that
// left the process group with setsid included) and everything below them. Killing a parent hands its
// children over too, so the table is read again until nothing of the call is left; a fork racing the
// kill is caught by the next round. The server runs one call at a time, so no other call's child can be
// among them.
void KillCallTree(const std::set<pid_t>& earlier) {
    const pid_t self = ::getpid();
    for (int round = 0; round < 1000; ++round) {
        const auto table = ProcessTable();
        std::vector<pid_t> tree;
        if (const auto own = table.find(self); own != table.end())
            for (pid_t child : own->second)
                if (!earlier.contains(child)) tree.push_back(child);
        const size_t ownCount = tree.size();
        for (size_t i = 0; i < tree.size(); ++i)
            if (const auto below = table.find(tree[i]); below != table.end())
                tree.insert(tree.end(), below->second.begin(), below->second.end());
        if (tree.empty()) return;
        for (pid_t id : tree) ::kill(id, SIGKILL);
        for (size_t i = 0; i < ownCount; ++i) ::waitpid(tree[i], nullptr, WNOHANG);
        ::usleep(1000);
    }
}

size_t WriteAnswer(char* data, size_t size, size_t count, void* target) {
    auto* body = static_cast<std::string*>(target);
    const size_t bytes = size * count;
    if (body->size() + bytes > ImageGeneratorPlatform::LargestAnswer) return 0;  // makes curl stop with a write error
    body->append(data, bytes);
    return bytes;
}

}  // namespace

const LinuxImageGeneratorPlatform& LinuxImageGeneratorPlatform::Instance() {
    static const LinuxImageGeneratorPlatform instance;
    return instance;
}

std::optional<std::string> LinuxImageGeneratorPlatform::Variable(std::string_view name) const {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::filesystem::path LinuxImageGeneratorPlatform::TemporaryFolder() const {
    return std::filesystem::temp_directory_path();
}

bool LinuxImageGeneratorPlatform::MakePrivateFolder(const std::filesystem::path& folder) const {
    return ::mkdir(folder.c_str(), 0700) == 0;
}

ProcessOutcome LinuxImageGeneratorPlatform::Run(std::span<const std::string> arguments,
                                                const std::filesystem::path& folder,
                                                std::span<const std::string_view> hidden,
                                                std::chrono::seconds limit) const {
    if (arguments.empty()) throw ToolException("The image command is empty.");
    for (const std::string& argument : arguments)
        if (argument.find('\0') != std::string::npos)
            throw ToolException("could not start: " + arguments[0] + ": an argument holds a NUL character");

    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (ChildSees(text.substr(0, text.find('=')), hidden)) envp.push_back(*entry);
    }
    envp.push_back(nullptr);

    Descriptor outRead, outWrite, errRead, errWrite;
    MakePipe(outRead, outWrite);
    MakePipe(errRead, errWrite);

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, outWrite.Get(), 1);
    posix_spawn_file_actions_adddup2(&setup.actions, errWrite.Get(), 2);
    posix_spawn_file_actions_addchdir_np(&setup.actions, folder.c_str());
    // A process group of its own, so the whole tree can be killed; default signal handling (this host
    // ignores SIGPIPE, a child should not inherit that) and no blocked signals.
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&empty);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setsigmask(&setup.attributes, &empty);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // Orphans of the call come to this process instead of to init, where they could not be found.
    static std::once_flag subreaper;
    std::call_once(subreaper, [] { ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); });
    const std::set<pid_t> earlier = ChildrenOf(::getpid());

    pid_t pid = 0;
    const int started = ::posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), envp.data());
    outWrite.Close();
    errWrite.Close();
    if (started != 0) throw ToolException("could not start: " + arguments[0] + ": " + std::strerror(started));

    ::fcntl(outRead.Get(), F_SETFL, O_NONBLOCK);
    ::fcntl(errRead.Get(), F_SETFL, O_NONBLOCK);
    ProcessOutcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool outOpen = true, errOpen = true, exited = false;
    int status = 0;
    while (!exited) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fds[2];
        nfds_t count = 0;
        if (outOpen) fds[count++] = pollfd{outRead.Get(), POLLIN, 0};
        if (errOpen) fds[count++] = pollfd{errRead.Get(), POLLIN, 0};
        // Both outputs closed: only the exit is awaited, checked often enough to answer quickly.
        const int wait = static_cast<int>(std::min<int64_t>(left.count(), count > 0 ? 200 : 20));
        if (count > 0) ::poll(fds, count, wait);
        else ::usleep(static_cast<useconds_t>(wait) * 1000);
        if (outOpen) outOpen = Drain(outRead.Get(), outcome.Output);
        if (errOpen) errOpen = Drain(errRead.Get(), outcome.Error);
        // Seen but not reaped: until it is reaped the child's id stays its group's, so the kill below
        // can never reach a stranger that came to hold the same number.
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            exited = true;
    }
    // Whatever the child started is stopped now: on time-out with the child, after an exit the leftovers.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    KillCallTree(earlier);
    if (exited) {
        if (outOpen) Drain(outRead.Get(), outcome.Output);
        if (errOpen) Drain(errRead.Get(), outcome.Error);
    }
    outcome.Finished = exited;
    outcome.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    return outcome;
}

HttpAnswer LinuxImageGeneratorPlatform::PostJson(const std::string& url, const std::string& key, const std::string& body,
                                                 std::chrono::seconds limit) const {
    static std::once_flag started;
    std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    struct Handles {
        CURL* easy = curl_easy_init();
        curl_slist* headers = nullptr;
        ~Handles() {
            curl_slist_free_all(headers);
            if (easy != nullptr) curl_easy_cleanup(easy);
        }
    } handles;
    if (handles.easy == nullptr) throw OutOfMemoryError("The HTTP client cannot be started.");
    const std::string authorization = "Authorization: Bearer " + key;
    handles.headers = curl_slist_append(handles.headers, authorization.c_str());
    handles.headers = curl_slist_append(handles.headers, "Content-Type: application/json");
    // The body goes at once: no wait for a "100 Continue" that some servers never send.
    handles.headers = curl_slist_append(handles.headers, "Expect:");
    HttpAnswer answer;
    CURL* easy = handles.easy;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, handles.headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(limit.count()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteAnswer);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer.Body);
    const CURLcode code = curl_easy_perform(easy);
    if (code != CURLE_OK) throw IoError(std::string("The image service could not be reached: ") + curl_easy_strerror(code));
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    answer.Status = static_cast<int32_t>(status);
    return answer;
}

}  // namespace ormolite::shell
