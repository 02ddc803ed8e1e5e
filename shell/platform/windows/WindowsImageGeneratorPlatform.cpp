/*
 * Starts the image generator as a child process, or posts JSON to the image service, for the
 * platform-neutral image generator code. Run finds the program on PATH and builds its command
 * line, going through cmd.exe for .cmd and .bat files. It passes a filtered environment and starts
 * the child suspended inside a job object, so the child and anything it starts can be ended
 * together. Two threads drain the output pipes while Run waits up to the limit. PostJson sends one
 * POST through WinHTTP with a bearer key and reads an answer of bounded size. The small handle
 * classes close what they own on every exit, thrown errors included.
 */
#include "shell/platform/windows/WindowsImageGeneratorPlatform.h"

#include <windows.h>
#include <sddl.h>
#include <winhttp.h>

#include <thread>

#include "core/automation/ToolDefinition.h"
#include "core/base/Errors.h"
#include "shell/platform/windows/Win32.h"

namespace ormolite::shell {

namespace {


// Owns a kernel handle. INVALID_HANDLE_VALUE is stored as null, so one null test covers calls that
// report failure either way: CreateFileW gives the former, CreateJobObjectW the latter. Out lets a
// Win32 call write the handle in place.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const noexcept { return handle_; }
    HANDLE* Out() noexcept { return &handle_; }
    void Close() noexcept {
        if (handle_ != nullptr) ::CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

class InternetHandle {
public:
    explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
    ~InternetHandle() {
        if (handle_ != nullptr) ::WinHttpCloseHandle(handle_);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    HINTERNET Get() const noexcept { return handle_; }

private:
    HINTERNET handle_;
};

// Lower-cases ASCII letters only, which is enough to compare an extension such as .CMD with .cmd.
std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
    return text;
}

// The program's full path: as given when it names a folder, else the first match of name, name.exe,
// name.cmd, name.bat (the first alone when it has an extension) in the folders of PATH.
std::optional<std::filesystem::path> FindProgram(const std::wstring& name) {
    // A name that has a folder in it is used as given: it is not searched for and gets no
    // extension added.
    const std::filesystem::path given(name);
    if (given.has_parent_path()) {
        std::error_code error;
        return std::filesystem::is_regular_file(given, error) ? std::optional(given) : std::nullopt;
    }
    std::vector<std::wstring> candidates = {name};
    // Without an extension, .exe is tried before .cmd and .bat in each folder, and the folders are
    // tried in PATH order.
    if (!given.has_extension()) candidates = {name + L".exe", name + L".cmd", name + L".bat"};
    // The first call returns the size with the terminating NUL. The second returns the characters
    // written without it, so the resize drops the NUL. Without PATH both calls give zero and
    // nothing is searched.
    const DWORD length = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring path(length, L'\0');
    path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), length));
    size_t start = 0;
    // The <= lets the loop read an entry after a final semicolon; that entry is empty and skipped.
    // The loop ends once start passes the end.
    while (start <= path.size()) {
        size_t end = path.find(L';', start);
        if (end == std::wstring::npos) end = path.size();
        std::wstring entry = path.substr(start, end - start);
        start = end + 1;
        while (!entry.empty() && entry.front() == L'"') entry.erase(0, 1);
        while (!entry.empty() && entry.back() == L'"') entry.pop_back();
        // Quotes around an entry are stripped, so a quoted folder is searched as the folder
        // itself. Empty entries are skipped.
        if (entry.empty()) continue;
        for (const std::wstring& candidate : candidates) {
            std::error_code error;
            const std::filesystem::path file = std::filesystem::path(entry) / candidate;
            if (std::filesystem::is_regular_file(file, error)) return file;
        }
    }
    return std::nullopt;
}

// Reads until every holder of the write end has closed it, at which point ReadFile fails or
// returns nothing. Keep decides how much of each chunk is kept.
void ReadAll(HANDLE pipe, std::string& kept) {
    char buffer[65536];
    DWORD read = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        ImageGeneratorPlatform::Keep(kept, std::string_view(buffer, read));
    }
}

// The environment block of this process with only the variables the child may see. The per-drive
// entries ("=C:=C:\\work") have names that start with "="; the name is what comes before the next one.
std::wstring EnvironmentWithout(std::span<const std::string_view> hidden) {
    std::wstring block;
    wchar_t* strings = ::GetEnvironmentStringsW();
    if (strings == nullptr) throw Win32Exception("The environment cannot be read", ::GetLastError());
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring text(entry);
        // The search for '=' starts at index 1. So =C:=C:\work gives the name =C:, and PATH=...
        // gives PATH.
        const std::wstring name = text.substr(0, text.find(L'=', 1));
        if (ImageGeneratorPlatform::ChildSees(Win32::WideToUtf8(name), hidden)) block += text + L'\0';
    }
    ::FreeEnvironmentStringsW(strings);
    // A second NUL after the last entry ends the block.
    block += L'\0';
    return block;
}

}  // namespace

const WindowsImageGeneratorPlatform& WindowsImageGeneratorPlatform::Instance() {
    static const WindowsImageGeneratorPlatform instance;
    return instance;
}

std::optional<std::string> WindowsImageGeneratorPlatform::Variable(std::string_view name) const {
    const std::wstring wide = Win32::Utf8ToWide(name);
    const DWORD length = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (length == 0) return std::nullopt;
    std::wstring value(length, L'\0');
    value.resize(::GetEnvironmentVariableW(wide.c_str(), value.data(), length));
    return Win32::WideToUtf8(value);
}

// The extensions tried for a bare name, in the same order FindProgram uses.
std::vector<std::string> WindowsImageGeneratorPlatform::ProgramFiles(std::string_view name) const {
    return {std::string(name) + ".exe", std::string(name) + ".cmd", std::string(name) + ".bat"};
}

std::filesystem::path WindowsImageGeneratorPlatform::TemporaryFolder() const {
    return std::filesystem::temp_directory_path();
}

bool WindowsImageGeneratorPlatform::MakePrivateFolder(const std::filesystem::path& folder) const {
    // Full control for the current user alone, inherited by everything inside; nothing from the parent.
    Handle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Out())) return false;
    DWORD size = 0;
    ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::vector<uint8_t> user(size);
    // The first call only reports the size the TokenUser data needs; this second call fills it in.
    if (!::GetTokenInformation(token.Get(), TokenUser, user.data(), size, &size)) return false;
    wchar_t* sid = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) return false;
    // In this descriptor, D: sets the access list and P keeps it from inheriting the parent's
    // entries. OICI passes the entry on to files and subfolders, and FA grants full file access to
    // the user's SID.
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")";
    ::LocalFree(sid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // CreateDirectoryW fails when the folder already exists. An existing folder therefore never
    // gets this access list, and false comes back.
    const bool made = ::CreateDirectoryW(folder.c_str(), &attributes) != 0;
    ::LocalFree(descriptor);
    return made;
}

// Quotes an argument by the rules CommandLineToArgvW and the C runtime use to split a command line
// back into arguments. An argument without spaces, tabs, line breaks or quotes is left bare; an
// empty one becomes two quotation marks.
std::wstring WindowsImageGeneratorPlatform::Quote(std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
        return std::wstring(argument);
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and one more escapes the quote itself; elsewhere
        // they are kept as they are. Example: a\"b (one backslash) becomes "a\\\"b", with three
        // backslashes before the inner quote.
        if (c == L'"') quoted.append(backslashes * 2 + 1, L'\\');
        else quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

ProcessOutcome WindowsImageGeneratorPlatform::Run(std::span<const std::string> arguments,
                                                  const std::filesystem::path& folder,
                                                  std::span<const std::string_view> hidden,
                                                  std::chrono::seconds limit) const {
    // The program is looked up before anything else is made. A missing program therefore throws
    // with no pipe, job or process created.
    if (arguments.empty()) throw ToolException("The image command is empty.");
    const std::optional<std::filesystem::path> program = FindProgram(Win32::Utf8ToWide(arguments[0]));
    if (!program) throw ToolException("could not start: " + arguments[0] + ": the program was not found");
    // A NUL would cut the argument short once it is a wide C string, so such an argument is
    // refused.
    for (const std::string& argument : arguments)
        if (argument.find('\0') != std::string::npos)
            throw ToolException("could not start: " + arguments[0] + ": an argument holds a NUL character");

    const std::wstring extension = Lower(program->extension().wstring());
    const bool batch = extension == L".cmd" || extension == L".bat";
    std::wstring application, commandLine;
    // cmd.exe treats % as a variable, quotation marks as quoting and line breaks as the end of a
    // command. Arguments holding these, or ending in a backslash, are refused rather than escaped.
    if (batch) {
        for (size_t i = 1; i < arguments.size(); ++i)
            if (arguments[i].find_first_of("%\"\r\n") != std::string::npos || arguments[i].ends_with('\\'))
                throw ToolException("The image command runs a batch file, which would read a %, a quotation mark or a line "
                                    "break in its arguments as part of the command; take those out of the prompt.");
        wchar_t system[MAX_PATH];
        const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
        // cmd.exe is named by its full path in the system folder rather than found by a search.
        application = std::wstring(system, length) + L"\\cmd.exe";
        std::wstring inner = L"\"" + program->wstring() + L"\"";
        for (size_t i = 1; i < arguments.size(); ++i) inner += L" \"" + Win32::Utf8ToWide(arguments[i]) + L"\"";
        // /d skips AutoRun commands and /v:off turns off delayed expansion. With /s, cmd removes
        // only the outer pair of quotes after /c, leaving the quoted program and arguments inside
        // as written.
        commandLine = L"\"" + application + L"\" /d /v:off /s /c \"" + inner + L"\"";
    } else {
        application = program->wstring();
        commandLine = Quote(application);
        for (size_t i = 1; i < arguments.size(); ++i) commandLine += L" " + Quote(Win32::Utf8ToWide(arguments[i]));
    }
    // Variables the caller names as hidden are left out of the block the child receives.
    std::wstring environment = EnvironmentWithout(hidden);

    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    Handle outRead, outWrite, errRead, errWrite;
    // Both pipes are made with inheritable ends, then the read ends are made not inheritable, so
    // the child gets only the write ends.
    if (!::CreatePipe(outRead.Out(), outWrite.Out(), &inheritable, 0) ||
        !::CreatePipe(errRead.Out(), errWrite.Out(), &inheritable, 0))
        throw Win32Exception("A pipe cannot be made", ::GetLastError());
    ::SetHandleInformation(outRead.Get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead.Get(), HANDLE_FLAG_INHERIT, 0);
    // Standard input reads from NUL, so a child that reads it sees the end of input at once
    // instead of waiting.
    Handle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr));

    Handle job(::CreateJobObjectW(nullptr, nullptr));
    if (job.Get() == nullptr) throw Win32Exception("A job object cannot be made", ::GetLastError());
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // Closing the job's last handle ends every process in it. Once the process is assigned,
    // nothing the child started keeps running after Run throws or returns.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.Get();
    startup.hStdOutput = outWrite.Get();
    startup.hStdError = errWrite.Get();
    PROCESS_INFORMATION information{};
    // The child starts suspended, so it cannot start processes of its own before it is in the job.
    // Inheritance is on for the pipe ends and NUL. The block is UTF-16, which
    // CREATE_UNICODE_ENVIRONMENT declares.
    if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                          CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                          folder.c_str(), &startup, &information)) {
        const DWORD error = ::GetLastError();
        throw ToolException("could not start: " + arguments[0] + " (error " + std::to_string(error) + ")");
    }
    Handle process(information.hProcess), thread(information.hThread);
    // A child that cannot be put in the job is ended before the error is thrown, so it never runs
    // outside the job.
    if (!::AssignProcessToJobObject(job.Get(), process.Get())) {
        const DWORD error = ::GetLastError();
        ::TerminateProcess(process.Get(), 1);
        throw Win32Exception("The image generator cannot be put in a job", error);
    }
    ::ResumeThread(thread.Get());
    // The parent's copies of the child's ends are closed, so the readers see end of file once the
    // child's side closes.
    outWrite.Close();
    errWrite.Close();
    input.Close();

    ProcessOutcome outcome;
    // Both pipes are drained while Run waits. A child that fills a pipe no one reads would block
    // and never finish.
    std::thread outReader([&] { ReadAll(outRead.Get(), outcome.Output); });
    std::thread errReader([&] { ReadAll(errRead.Get(), outcome.Error); });
    // Example: a limit of 60 seconds waits 60,000 milliseconds. Finished is false when the wait
    // ends for any reason other than the process's exit.
    const DWORD waited = ::WaitForSingleObject(process.Get(), static_cast<DWORD>(limit.count() * 1000));
    outcome.Finished = waited == WAIT_OBJECT_0;
    // The whole tree goes: the child itself after the limit, whatever it left running after an exit.
    ::TerminateJobObject(job.Get(), 1);
    ::WaitForSingleObject(process.Get(), INFINITE);
    // The readers are joined only after the job is ended. By then every process that could hold a
    // write end is gone, so each read loop ends.
    outReader.join();
    errReader.join();
    DWORD code = 0;
    ::GetExitCodeProcess(process.Get(), &code);
    // A child ended by the job reports the code 1 passed to TerminateJobObject, unless it had
    // already exited.
    outcome.ExitCode = static_cast<int64_t>(code);
    return outcome;
}

HttpAnswer WindowsImageGeneratorPlatform::PostJson(const std::string& url, const std::string& key,
                                                   const std::string& body, std::chrono::seconds limit) const {
    const std::wstring wideUrl = Win32::Utf8ToWide(url);
    // Lengths of -1 ask WinHttpCrackUrl for pointers into wideUrl, with their lengths, for the
    // host, path and query. The host and path are copied out while wideUrl still lives.
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts)) throw IoError("The image service's address is not valid.");
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    // The query string (the extra info) is appended to the path, so a path such as /v1/images?x=1
    // is requested whole.
    const std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                              std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    // GetLastError is read as the error is built, right after the failing call.
    auto failed = [](const char* step) {
        return IoError(std::string("The image service could not be reached: ") + step + " failed (error " +
                       std::to_string(::GetLastError()) + ").");
    };
    InternetHandle session(::WinHttpOpen(L"Ormolite", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                         WINHTTP_NO_PROXY_BYPASS, 0));
    if (session.Get() == nullptr) throw failed("opening");
    // The same limit applies separately to name resolution, connecting, sending and receiving, not
    // to the request as a whole.
    const int milliseconds = static_cast<int>(limit.count() * 1000);
    ::WinHttpSetTimeouts(session.Get(), milliseconds, milliseconds, milliseconds, milliseconds);
    InternetHandle connection(::WinHttpConnect(session.Get(), host.c_str(), parts.nPort, 0));
    if (connection.Get() == nullptr) throw failed("connecting");
    InternetHandle request(::WinHttpOpenRequest(connection.Get(), L"POST", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                                WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
    if (request.Get() == nullptr) throw failed("opening the request");
    // With redirects turned off, a redirecting answer is returned with its own status and body.
    DWORD noRedirects = WINHTTP_DISABLE_REDIRECTS;
    ::WinHttpSetOption(request.Get(), WINHTTP_OPTION_DISABLE_FEATURE, &noRedirects, sizeof noRedirects);
    const std::wstring headers =
        L"Authorization: Bearer " + Win32::Utf8ToWide(key) + L"\r\nContent-Type: application/json\r\n";
    // The whole body is sent in this one call, with the total length equal to its size, so no
    // WinHttpWriteData follows.
    if (!::WinHttpSendRequest(request.Get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                              const_cast<char*>(body.data()), static_cast<DWORD>(body.size()),
                              static_cast<DWORD>(body.size()), 0))
        throw failed("sending");
    if (!::WinHttpReceiveResponse(request.Get(), nullptr)) throw failed("receiving");
    HttpAnswer answer;
    // If the status cannot be read, it stays 0.
    DWORD status = 0, size = sizeof status;
    ::WinHttpQueryHeaders(request.Get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                          &status, &size, WINHTTP_NO_HEADER_INDEX);
    answer.Status = static_cast<int32_t>(status);
    // Reads chunk by chunk until no data is left. The size check comes before each chunk is read,
    // so the body never grows past LargestAnswer. A read can return less than was available, so
    // the body is cut back to what arrived.
    for (;;) {
        DWORD available = 0;
        if (!::WinHttpQueryDataAvailable(request.Get(), &available)) throw failed("reading");
        if (available == 0) break;
        if (answer.Body.size() + available > ImageGeneratorPlatform::LargestAnswer) throw IoError("The image service's answer is too large.");
        const size_t at = answer.Body.size();
        answer.Body.resize(at + available);
        DWORD read = 0;
        if (!::WinHttpReadData(request.Get(), answer.Body.data() + at, available, &read)) throw failed("reading");
        answer.Body.resize(at + read);
    }
    return answer;
}

}  // namespace ormolite::shell
