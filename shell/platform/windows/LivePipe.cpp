#include "shell/platform/windows/LivePipe.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/DetachedThread.h"
#include "shell/platform/windows/Win32.h"

namespace ormolite::shell {

namespace {

// A handle closed when the guard goes.
struct HandleGuard {
    HANDLE handle = nullptr;
    ~HandleGuard() {
        if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

// The security descriptor of every instance: owner and only access the current user (the token's user).
class CurrentUserOnly {
public:
    CurrentUserOnly() {
        HandleGuard token;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token.handle))
            throw Win32Exception("OpenProcessToken failed", GetLastError());
        DWORD size = 0;
        GetTokenInformation(token.handle, TokenUser, nullptr, 0, &size);
        user_.resize(size);
        if (size == 0 || !GetTokenInformation(token.handle, TokenUser, user_.data(), size, &size))
            throw Win32Exception("GetTokenInformation failed", GetLastError());
        PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
        const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
        acl_.resize(aclSize);
        ACL* acl = reinterpret_cast<ACL*>(acl_.data());
        if (!InitializeAcl(acl, aclSize, ACL_REVISION) || !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_READ | GENERIC_WRITE, sid) ||
            !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorOwner(&descriptor_, sid, FALSE) || !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE))
            throw Win32Exception("The pipe's access list could not be made", GetLastError());
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = &descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

private:
    std::vector<unsigned char> user_;
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

// Waits for an overlapped operation on `handle` or for `cancel`, or until `limit` (milliseconds) has
// passed; on cancel or time-out the operation is cancelled and waited for, so its buffer is free when
// this returns. The bytes moved, or none; `timedOut` tells a time-out apart.
std::optional<DWORD> Complete(HANDLE handle, OVERLAPPED& operation, BOOL started, HANDLE cancel, DWORD limit = INFINITE,
                              bool* timedOut = nullptr) {
    DWORD moved = 0;
    if (!started) {
        const DWORD error = GetLastError();
        if (error == ERROR_PIPE_CONNECTED) return 0;
        if (error != ERROR_IO_PENDING) return std::nullopt;
        const HANDLE waits[] = {operation.hEvent, cancel};
        const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, limit);
        if (woken != WAIT_OBJECT_0) {
            CancelIoEx(handle, &operation);
            if (woken == WAIT_TIMEOUT && timedOut) *timedOut = true;
        }
    }
    if (!GetOverlappedResult(handle, &operation, &moved, TRUE)) return std::nullopt;
    return moved;
}

// The window's process, held open: while the handle is, Windows gives its id to no other process.
class ServerProcess final : public IPipeServer {
public:
    ServerProcess(DWORD id, HANDLE process) : id_(id), process_(process) {}
    ~ServerProcess() override { CloseHandle(process_); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    uint64_t Id() const override { return id_; }
    bool Running() const override { return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

private:
    DWORD id_;
    HANDLE process_;
};

// The process that serves the client end `pipe`, or none when the system cannot tell it. The id is read
// before the process is opened, so the server could end in between and its id pass to another process;
// the pipe still connected afterwards shows that the server (whose end closes as it ends) ran after the
// handle was opened, so the handle is the server's.
std::unique_ptr<IPipeServer> ServerOf(HANDLE pipe) {
    ULONG id = 0;
    if (!GetNamedPipeServerProcessId(pipe, &id)) return nullptr;
    HandleGuard process{OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id)};
    if (!process.handle || !PeekNamedPipe(pipe, nullptr, 0, nullptr, nullptr, nullptr)) return nullptr;
    auto server = std::make_unique<ServerProcess>(id, process.handle);
    process.handle = nullptr;
    return server;
}

struct Overlapped {
    OVERLAPPED value{};
    Overlapped() {
        value.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!value.hEvent) throw Win32Exception("CreateEventW failed", GetLastError());
    }
    ~Overlapped() { CloseHandle(value.hEvent); }
    Overlapped(const Overlapped&) = delete;
    Overlapped& operator=(const Overlapped&) = delete;
};

}  // namespace

PipeConnection::PipeConnection(HANDLE pipe, std::optional<std::chrono::milliseconds> stall)
    : pipe_(pipe), cancel_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), stall_(stall) {
    if (!cancel_) {
        const DWORD error = GetLastError();
        CloseHandle(pipe_);
        throw Win32Exception("CreateEventW failed", error);
    }
}

PipeConnection::~PipeConnection() {
    if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
    CloseHandle(cancel_);
}

HANDLE PipeConnection::Release() noexcept { return std::exchange(pipe_, INVALID_HANDLE_VALUE); }

std::optional<DWORD> PipeConnection::Finish(OVERLAPPED& operation, BOOL started) {
    return Complete(pipe_, operation, started, cancel_);
}

size_t PipeConnection::Read(char* buffer, size_t capacity) {
    if (WaitForSingleObject(cancel_, 0) == WAIT_OBJECT_0) return 0;
    Overlapped operation;
    const DWORD wanted = DWORD(std::min<size_t>(capacity, 1u << 20));
    const BOOL started = ReadFile(pipe_, buffer, wanted, nullptr, &operation.value);
    // A broken pipe (the client left), a cancel or any other failure ends the client's input.
    return Finish(operation.value, started).value_or(0);
}

void PipeConnection::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        if (WaitForSingleObject(cancel_, 0) == WAIT_OBJECT_0) throw IoError("The pipe is being closed.");
        Overlapped operation;
        const DWORD piece = DWORD(std::min<size_t>(bytes.size(), 1u << 20));
        const BOOL started = WriteFile(pipe_, bytes.data(), piece, nullptr, &operation.value);
        bool stalled = false;
        const DWORD limit = stall_ ? DWORD(std::clamp<int64_t>(stall_->count(), 0, INFINITE - 1)) : INFINITE;
        const std::optional<DWORD> written = Complete(pipe_, operation.value, started, cancel_, limit, &stalled);
        if (stalled && (!written || *written == 0)) {
            Cancel();
            throw IoError("The other end of the pipe did not read what was written to it.");
        }
        if (!written || *written == 0) {
            const DWORD error = GetLastError();
            if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED)
                throw PipeClosedError("The other end of the pipe has closed it.");
            throw IoError("The pipe could not be written: " + Win32Exception("WriteFile failed", error).Message());
        }
        bytes.remove_prefix(*written);
    }
}

void PipeConnection::Cancel() noexcept { SetEvent(cancel_); }

HANDLE LivePipe::Create(bool first) {
    CurrentUserOnly security;
    DWORD openMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED;
    if (first) openMode |= FILE_FLAG_FIRST_PIPE_INSTANCE;
    const HANDLE pipe = CreateNamedPipeW(Path, openMode, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                         PIPE_UNLIMITED_INSTANCES, 0, 0, 0, security.Attributes());
    if (pipe == INVALID_HANDLE_VALUE) throw Win32Exception("CreateNamedPipeW failed", GetLastError());
    return pipe;
}

namespace {

// The instances of the name between clients, shared by the listening thread and the serving threads so
// that the name always has one while the window listens: a client that finds the name without instances
// concludes that no window is there. A served client's instance is closed only while another instance
// stands for the name (the listener's own, or the spare); otherwise it is disconnected, which leaves it
// unconnectable (the next client is told the pipe is busy), and kept as the spare that the listener
// listens on next.
class Instances {
public:
    // The instance to listen on next: the spare, or none.
    HANDLE TakeSpare() {
        std::lock_guard<std::mutex> guard(mutex_);
        return std::exchange(spare_, INVALID_HANDLE_VALUE);
    }
    // Whether the listener holds an instance of its own that it will keep until the stop.
    void Listening(bool listening) {
        std::lock_guard<std::mutex> guard(mutex_);
        listening_ = listening;
    }
    // A served client's instance, whose connection is over.
    void GiveBack(HANDLE pipe) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (!stopped_ && !listening_ && spare_ == INVALID_HANDLE_VALUE && DisconnectNamedPipe(pipe)) {
                spare_ = pipe;
                return;
            }
        }
        CloseHandle(pipe);
    }
    // The listener ends: instances given back from now on are closed. The spare, if any, to close.
    HANDLE Stop() {
        std::lock_guard<std::mutex> guard(mutex_);
        stopped_ = true;
        return std::exchange(spare_, INVALID_HANDLE_VALUE);
    }

private:
    std::mutex mutex_;
    HANDLE spare_ = INVALID_HANDLE_VALUE;
    bool listening_ = true;  // from the first instance on
    bool stopped_ = false;
};

}  // namespace

void LivePipe::Listen(HANDLE first, std::shared_ptr<LiveShared> shared, std::function<void(const std::string&)> log) {
    RunDetached([first, shared = std::move(shared), log = std::move(log)] {
        HandleGuard stopEvent{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        HANDLE current = first;
        const auto instances = std::make_shared<Instances>();
        // Whatever the listener still holds goes when it ends.
        const auto end = [&current, &instances] {
            if (current != INVALID_HANDLE_VALUE) CloseHandle(current);
            current = INVALID_HANDLE_VALUE;
            if (const HANDLE spare = instances->Stop(); spare != INVALID_HANDLE_VALUE) CloseHandle(spare);
        };
        if (!stopEvent.handle) {
            end();
            if (log) log("automation pipe stopped: " + Win32Exception("CreateEventW failed", GetLastError()).Message());
            return;
        }
        const HANDLE stopHandle = stopEvent.handle;
        const LiveStop::Hook hook = shared->Stopping->OnRaise([stopHandle] { SetEvent(stopHandle); });
        // One count for each client that may be served; a serving thread gives its count back once its
        // connection is closed.
        const auto places = std::make_shared<HandleGuard>();
        places->handle = CreateSemaphoreW(nullptr, LONG(LiveClient::MostClients), LONG(LiveClient::MostClients), nullptr);
        if (!places->handle) {
            end();
            if (log) log("automation pipe stopped: " + Win32Exception("CreateSemaphoreW failed", GetLastError()).Message());
            return;
        }
        for (;;) {
            bool connected = false;
            // A place for the next client, before an instance listens for it.
            const HANDLE waits[] = {places->handle, stopHandle};
            if (shared->Stopping->Raised() || WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                end();
                return;
            }
            if (current == INVALID_HANDLE_VALUE) {
                current = instances->TakeSpare();
                if (current == INVALID_HANDLE_VALUE) {
                    try {
                        current = Create(false);
                    } catch (const std::exception& failure) {
                        end();
                        if (log) log(std::string("automation pipe stopped: ") + failure.what());
                        return;
                    }
                }
                instances->Listening(true);
            }
            if (!shared->Stopping->Raised()) {
                try {
                    Overlapped operation;
                    const BOOL started = ConnectNamedPipe(current, &operation.value);
                    connected = Complete(current, operation.value, started, stopHandle).has_value() && !shared->Stopping->Raised();
                } catch (const std::exception&) {
                    connected = false;
                }
            }
            if (shared->Stopping->Raised()) {
                end();
                return;
            }
            if (connected) {
                const HANDLE client = current;
                // The client's instance stands for the name until the listener has one again.
                instances->Listening(false);
                current = INVALID_HANDLE_VALUE;  // the next instance is taken once a place is free
                try {
                    RunDetached([client, shared, places, instances] {
                        HANDLE pipe = client;
                        try {
                            PipeConnection connection(client, shared->Times.Unread);
                            LiveClient::Serve(connection, shared);
                            pipe = connection.Release();
                        } catch (...) {
                            // Not even the connection's event could be made (which closed the instance):
                            // the client is let go.
                            pipe = INVALID_HANDLE_VALUE;
                        }
                        if (pipe != INVALID_HANDLE_VALUE) instances->GiveBack(pipe);
                        ReleaseSemaphore(places->handle, 1, nullptr);
                    });
                } catch (...) {
                    instances->GiveBack(client);  // no thread for it: the client sees its connection close
                    ReleaseSemaphore(places->handle, 1, nullptr);
                }
            } else {
                // A client that came and went at once, or a broken instance: listen on it again once it is
                // disconnected, or on a new one.
                if (!DisconnectNamedPipe(current)) {
                    HANDLE broken = current;
                    try {
                        current = Create(false);
                    } catch (const std::exception& failure) {
                        current = broken;
                        end();
                        if (log) log(std::string("automation pipe stopped: ") + failure.what());
                        return;
                    }
                    CloseHandle(broken);
                }
                ReleaseSemaphore(places->handle, 1, nullptr);
            }
        }
    });
}

WindowPipeAttempt LivePipe::Connect(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    bool busy = false;  // the name had instances, all taken
    for (;;) {
        const HANDLE pipe = CreateFileW(Path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            auto connection = std::make_unique<PipeConnection>(pipe);
            return {WindowPipeState::Connected, std::move(connection), ServerOf(pipe)};
        }
        const DWORD error = GetLastError();
        if (error == ERROR_PIPE_BUSY) {
            busy = true;
        } else if (error == ERROR_FILE_NOT_FOUND) {
            // The window keeps an instance of the name while it listens: once it had some, none means the
            // window has closed.
            if (busy) return {};
        } else {
            return {};  // access denied, an input/output error: no window for this process
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {busy ? WindowPipeState::Busy : WindowPipeState::Absent, nullptr};
        if (busy) {
            // Returns when an instance listens again (another client may still take it first), or when
            // the time is over.
            WaitNamedPipeW(Path, DWORD(std::min<int64_t>(left.count(), INFINITE - 1)));
        } else {
            // No window yet: look again shortly.
            Sleep(DWORD(std::min<int64_t>(left.count(), 20)));
        }
    }
}

}  // namespace ormolite::shell
