/*
 * Runs the manual update check. Fetch downloads the feed with WinINet, bounding every wait, and
 * Check parses the result and tells the person in a message box. Each handle is closed by an RAII
 * guard. Each Windows failure becomes an IoError carrying the call's error number. The download
 * reads in steps: it first waits for data to be available, then reads only that much. This lets a
 * deadline on the whole download be enforced even against a slow server. Plain HTTP is accepted
 * only for loopback addresses, and only when the limits allow it.
 */
#include "shell/platform/windows/Updates.h"

#include <shellapi.h>
#include <wininet.h>

#include <algorithm>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/Utf16.h"
#include "core/model/Localizer.h"
#include "core/project/UpdateFeed.h"
#include "shell/bridge/McpHost.h"
#include "shell/platform/windows/Win32.h"

namespace ormolite::shell {

namespace {

// Closes a WinINet handle when the guard goes.
class InternetHandle {
public:
    // Takes ownership of the handle. A null handle is allowed, and the destructor then closes
    // nothing.
    explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
    ~InternetHandle() {
        if (handle_) InternetCloseHandle(handle_);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    HINTERNET Get() const { return handle_; }

private:
    HINTERNET handle_;
};

// GetLastError is read first, because building the message strings could change it.
[[noreturn]] void Fail(const char* call) {
    const DWORD error = GetLastError();  // read before anything else can change it
    throw IoError(std::string(call) + " failed (" + std::to_string(error) + ")");
}

void SetTimeout(HINTERNET handle, DWORD option, std::chrono::milliseconds value) {
    // A zero or negative duration becomes 1 ms. A value too large for a DWORD is capped instead of
    // wrapping when it is cast.
    DWORD ms = static_cast<DWORD>(std::clamp<int64_t>(value.count(), 1, 0x7FFFFFFF));
    InternetSetOptionW(handle, option, &ms, sizeof ms);  // best effort, as the results do not matter
}

bool IsLoopbackHttp(std::string_view address) {
    for (std::string_view prefix : {"http://127.0.0.1:", "http://127.0.0.1/"}) {
        if (address.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

}  // namespace

// Computed once, on first use, and then shared by the user agent and the version comparison.
const std::string& Updates::Version() {
    static const std::string version = McpHost::Version();
    return version;
}

std::string_view Updates::FeedAddress() {
#ifdef ORMOLITE_UPDATE_FEED
    return ORMOLITE_UPDATE_FEED;
#else
    return "https://updates.ormolite.invalid/update.json";
#endif
}

std::string Updates::Fetch(std::string_view address, const Limits& limits) {
    // Plain HTTP needs both conditions: the option must be set, and the address must be loopback.
    // Every other address must pass the https check.
    const bool plain = limits.AllowPlainHttpToLoopback && IsLoopbackHttp(address);
    if (!plain && !UpdateFeed::IsHttpsAddress(address)) throw IoError("the update feed must come over https");
    const auto deadline = std::chrono::steady_clock::now() + limits.Deadline;

    // The user agent carries the program's version after the slash.
    const std::wstring agent = Win32::Utf8ToWide("Ormolite_rodedi_rov/" + Version());
    InternetHandle root(InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!root.Get()) Fail("InternetOpen");
    SetTimeout(root.Get(), INTERNET_OPTION_CONNECT_TIMEOUT, limits.ConnectTimeout);
    // This is a starting value only. The loop resets the receive timeout on the request before
    // each wait.
    SetTimeout(root.Get(), INTERNET_OPTION_RECEIVE_TIMEOUT, std::min(limits.ReadTimeout, limits.Deadline));

    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
    // INTERNET_FLAG_SECURE asks WinINet for TLS. It is left off only for the loopback plain-HTTP
    // case.
    if (!plain) flags |= INTERNET_FLAG_SECURE;
    const std::wstring url = Win32::Utf8ToWide(address);
    InternetHandle request(InternetOpenUrlW(root.Get(), url.c_str(), nullptr, 0, flags, 0));
    if (!request.Get()) Fail("InternetOpenUrl");

    // A read blocks until its whole buffer is filled or the data ends, so a server that sends a byte now
    // and then would keep one read waiting however short the read timeout is. So each step first waits
    // (bounded by the read timeout and by what is left of the deadline) for data to be there, and then
    // reads only what is there, which does not wait.
    std::string bytes;
    std::vector<char> piece(4096);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The deadline is checked before each wait, so reaching it ends the download even while
        // data keeps arriving.
        if (left.count() <= 0) throw IoError("the update feed took too long");
        SetTimeout(request.Get(), INTERNET_OPTION_RECEIVE_TIMEOUT, std::min(left, limits.ReadTimeout));
        DWORD available = 0;
        if (!InternetQueryDataAvailable(request.Get(), &available, 0, 0)) {
            if (std::chrono::steady_clock::now() >= deadline) throw IoError("the update feed took too long");
            Fail("InternetReadFile");
        }
        DWORD read = 0;
        // Reads at most what is available, capped at the 4096-byte piece. For example, 10000
        // available gives 4096, and 0 available still asks for 1. The read of 1 lets a zero-byte
        // result mark the end of the data.
        const DWORD want = std::min<DWORD>(std::max<DWORD>(available, 1), static_cast<DWORD>(piece.size()));
        if (!InternetReadFile(request.Get(), piece.data(), want, &read)) {
            // When the deadline has passed, a failed read is reported as too slow rather than as a
            // Windows error number.
            if (std::chrono::steady_clock::now() >= deadline) throw IoError("the update feed took too long");
            Fail("InternetReadFile");
        }
        if (read == 0) break;
        bytes.append(piece.data(), read);
        // The size is checked after appending, so the text may pass MaxBytes by at most one piece
        // before the throw.
        if (bytes.size() > UpdateFeed::MaxBytes) throw IoError("the update feed is too large");
    }
    // Invalid sequences become replacement characters.
    return Utf16ToUtf8(Utf8ToUtf16(bytes));
}

// Shows exactly one message box for each outcome. A failed download, or a feed that cannot be
// parsed, gives the failure text with its reason. A version that is not newer gives the up-to-date
// text. A newer version gives a yes/no question, and Yes opens the release page in the default
// handler.
void Updates::Check(HWND window) {
    const std::wstring caption = Win32::Utf8ToWide(Localizer::Text(TextKey::AppTitle));
    std::string reason;
    std::optional<UpdateInfo> info;
    try {
        info = UpdateFeed::Parse(Fetch(FeedAddress()));
        if (!info) reason = Localizer::Text(TextKey::UpdateUnreadable);
    } catch (const IoError& failure) {
        reason = failure.what();
    }
    if (!info) {
        const std::wstring text = Win32::Utf8ToWide(Localizer::Format(TextKey::UpdateFailed, reason));
        MessageBoxW(window, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
        return;
    }
    if (!UpdateFeed::IsNewer(*info, Version())) {
        const std::wstring text = Win32::Utf8ToWide(Localizer::Format(TextKey::UpdateLatest, Version()));
        MessageBoxW(window, text.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    const std::wstring text = Win32::Utf8ToWide(Localizer::Format(TextKey::UpdateAvailable, info->Version.ToString(), Version()));
    if (MessageBoxW(window, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONINFORMATION) == IDYES) {
        const std::wstring page = Win32::Utf8ToWide(info->Page);
        ShellExecuteW(window, L"open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
}

}  // namespace ormolite::shell
