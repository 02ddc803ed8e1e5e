#pragma once
// IPipeConnection: one end of a connected byte stream between two processes (the window's automation
// pipe), as the platform gives it to the portable shell. Read and Write wait; Cancel, from any thread,
// makes a waiting (or later) Read return 0 and a waiting (or later) Write throw, promptly.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/base/Errors.h"

namespace ormolite::shell {

// Write's failure when the other end has closed the connection, apart from any other failure: the
// relay then ends as it does when the window closes while it waits for an answer.
class PipeClosedError : public IoError {
public:
    using IoError::IoError;
};

class IPipeConnection {
public:
    virtual ~IPipeConnection() = default;
    // Up to `capacity` bytes of what the other end sent, as soon as any arrived; 0 when its output
    // ended, the connection broke or Cancel was called.
    virtual size_t Read(char* buffer, size_t capacity) = 0;
    // All of `bytes` to the other end; throws when it cannot: PipeClosedError when the other end has
    // closed its end, IoError for any other failure or when Cancel was called.
    virtual void Write(std::string_view bytes) = 0;
    virtual void Cancel() noexcept = 0;
};

// The process that serves the other end of a connection to the window's pipe, held: while this object
// lives the system gives its identity to no other process (on Windows an open handle keeps a process id
// from passing to a new process), so a later connection served under the same identity leads to the
// same window. An identity alone, not held, could name a window started after this one ended.
class IPipeServer {
public:
    virtual ~IPipeServer() = default;
    // The system's identity of the process.
    virtual uint64_t Id() const = 0;
    // Whether the process still runs.
    virtual bool Running() const = 0;
};

// What an attempt to reach the window's pipe came to. Busy and Absent are told apart by what the system
// says of the pipe's name: it has instances, every one held by a client (the window is there and full),
// or it has none (no window serves it), or it refused this process.
enum class WindowPipeState { Connected, Busy, Absent };

struct WindowPipeAttempt {
    WindowPipeState State = WindowPipeState::Absent;
    std::unique_ptr<IPipeConnection> Connection;  // set when Connected
    // The window that serves Connection; none when the system could not tell it.
    std::unique_ptr<IPipeServer> Server{};
};

}  // namespace ormolite::shell
