#pragma once
// The window's automation pipe "ormolite-korean-win" on Windows: the server instances, the listening
// thread and one overlapped connection per client; serving a client is the portable LiveClient.
//
// Access: every instance carries an explicit security descriptor whose access list names only the
// current user (from the process token), so neither another user nor a service reaches the window, and
// remote clients are refused. The first instance also demands to be the first of its name, so a window
// never serves beside another process that took the name first.
//
// A client that sends any bytes, floods, or leaves mid-request stops neither the window nor other
// clients: each client has its own instance and threads, every wait also waits for the stop signal,
// and a failure of one connection ends only that connection.
#include <windows.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/bridge/LiveClient.h"
#include "shell/bridge/LiveQueue.h"

namespace ormolite::shell {

// One end of a pipe connection with overlapped reads and writes that Cancel interrupts. Owns the handle.
// With a stall time, a write that moves no byte for that long fails (IoError) and cancels the
// connection: the other end is not reading.
class PipeConnection final : public IPipeConnection {
public:
    explicit PipeConnection(HANDLE pipe, std::optional<std::chrono::milliseconds> stall = std::nullopt);
    ~PipeConnection() override;
    PipeConnection(const PipeConnection&) = delete;
    PipeConnection& operator=(const PipeConnection&) = delete;

    size_t Read(char* buffer, size_t capacity) override;
    void Write(std::string_view bytes) override;
    void Cancel() noexcept override;
    // Hands the pipe handle over (the window keeps a served client's instance for the next client); the
    // connection then holds none. Only once no read or write waits.
    HANDLE Release() noexcept;

private:
    // Waits for an overlapped operation or the cancel event; the bytes moved, none when it failed or
    // was cancelled.
    std::optional<DWORD> Finish(OVERLAPPED& operation, BOOL started);

    HANDLE pipe_;
    HANDLE cancel_;  // manual-reset event
    std::optional<std::chrono::milliseconds> stall_;
};

class LivePipe {
public:
    static constexpr const wchar_t* Path = L"\\\\.\\pipe\\ormolite-korean-win";

    // A server instance: duplex byte stream, overlapped, unlimited instances, current user only, no
    // remote clients; `first` demands the first instance of the name. Win32Exception when it cannot be
    // made (the name is served by another process, access denied).
    static HANDLE Create(bool first);

    // Starts accepting clients on `first` (from Create(true)) on a thread of its own, which ends when
    // `shared`'s stop is raised; each client is served on threads of its own, at most
    // LiveClient::MostClients at once: while that many are connected no instance listens, so the next
    // client is told the pipe is busy (ERROR_PIPE_BUSY) and waits in the system's queue (WaitNamedPipe)
    // until one leaves. The name keeps at least one instance from `first` until the stop, also while
    // every place is taken and while clients come and go, so a client that finds none
    // (ERROR_FILE_NOT_FOUND) knows that no window listens. A client that reads none of its answer for
    // `shared`'s unread time is let go. Returns at once. `log` gets "automation pipe stopped: " + the
    // reason when no new instance can be made.
    static void Listen(HANDLE first, std::shared_ptr<LiveShared> shared, std::function<void(const std::string&)> log);

    // The client end for the relay, connected within `timeout`, with the window's process held (none when
    // it cannot be told: the server's id is unknown or its process cannot be opened); otherwise Busy when
    // the window's instances were all taken until then, Absent when the name has no instance (for all of
    // `timeout`, or at once after it had some: the window closed) or refused this process.
    static WindowPipeAttempt Connect(std::chrono::milliseconds timeout);
};

}  // namespace ormolite::shell
