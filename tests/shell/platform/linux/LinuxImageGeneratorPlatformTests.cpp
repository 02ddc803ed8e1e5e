// The image generators on Linux, end to end: a fake generator script started as the command generator's
// child records the exact argument vector and environment it received, and a stub HTTP server on
// 127.0.0.1, started here, stands in for the web image service.
#include "shell/platform/linux/LinuxImageGeneratorPlatform.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "core/base/Base64.h"
#include "core/workspace/EditorSession.h"
#include "core/automation/McpTools.h"
#include "core/project/JsonValue.h"
#include "core/project/Png.h"
#include "shell/platform/linux/LinuxEditorServices.h"
#include "core/automation/ToolDefinition.h"
#include "core/base/Errors.h"
#include "tests/core/automation/ToolTestSupport.h"

namespace ormolite::shell {
namespace {

using testing::RefusalOf;

// Reads the whole file as bytes into a string; a file that cannot be opened yields an empty string
// rather than an error.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Keeps only the pieces that end in a NUL and drops any text after the last one, so "a\0\0b\0"
// gives {"a", "", "b"}; this matches the script's printf '%s\0', which ends every argument, even
// an empty one, with a NUL.
std::vector<std::string> SplitAtNul(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    return parts;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
public:
    // The old value is copied into old_ before setenv or unsetenv runs, because the pointer getenv
    // returned may not survive the change; a null value unsets the variable for the test.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // Restores the saved value, or unsets the variable if it had none before, so later tests see
    // the environment they started with.
    ~ScopedVariable() { old_ ? ::setenv(name_.c_str(), old_->c_str(), 1) : ::unsetenv(name_.c_str()); }

private:
    std::string name_;
    // Empty when the variable was not set before the test, which tells the destructor to unset it
    // rather than restore it.
    std::optional<std::string> old_;
};

// The fake generator: records its arguments (NUL-separated), its folder, the folder's mode and whether
// it saw the key, then acts by its first argument.
constexpr const char* kFakeScript = R"(#!/bin/sh
record="$FAKE_RECORD"
printf '%s\0' "$@" > "$record.argv"
pwd > "$record.pwd"
stat -c %a . > "$record.mode"
if [ -n "${OPENAI_API_KEY+set}" ]; then echo "seen" > "$record.key"; else echo "hidden" > "$record.key"; fi
mode="$1"
out="$2"
case "$mode" in
  leave) cp "$FAKE_PICTURE" "$out" ;;
  silent) i=0; while [ $i -lt 100 ]; do printf 'line %03d of chatter.............................................\n' $i; i=$((i+1)); done; echo "it went wrong" >&2; exit 4 ;;
  failing) mkdir -p sub; cp "$FAKE_PICTURE" sub/result.JPG; echo "warning" >&2; exit 1 ;;
  hang) sleep 100 & echo $! > "$record.grandchild"; sleep 100 ;;
esac
)";

// Each test gets its own folder holding the executable fake script, a picture for the script to
// copy and the prefix its record files share.
class LinuxImageGeneratorTest : public ::testing::Test {
protected:
    LinuxImageGeneratorTest() {
        // The process id in the folder name keeps test processes that run side by side from
        // sharing or deleting each other's files.
        root_ = std::filesystem::path(::testing::TempDir()) / ("ormolite-fake-generator-" + std::to_string(::getpid()));
        // Clears anything a crashed earlier run left behind, so stale record files cannot pass for
        // fresh ones.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        // The space in the file name makes every template test the quoting of the program path.
        script_ = root_ / "fake generator.sh";
        std::ofstream(script_) << kFakeScript;
        // owner_all gives the owner read, write and execute, and the execute bit is what lets the
        // generator start the script directly.
        std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
        picture_ = root_ / "picture.bin";
        // These bytes are not a valid PNG; the "leave" mode copies them unchanged, so the tests
        // compare the returned bytes exactly.
        std::ofstream(picture_, std::ios::binary) << "\x89PNG fake picture";
        // A prefix, not a file: the script appends .argv, .pwd, .mode, .key and .grandchild to it.
        record_ = root_ / "record";
    }
    ~LinuxImageGeneratorTest() override { std::filesystem::remove_all(root_); }

    // A template that starts the script (its path has a space, so it is quoted) in the given mode.
    std::string Template(const std::string& mode, const std::string& rest) const {
        // For example, Template("leave", "{prompt}") gives "\"<root>/fake generator.sh\" leave
        // {output} {prompt}", so the script sees the mode as $1 and the output path as $2.
        return "\"" + script_.string() + "\" " + mode + " {output} " + rest;
    }
    // The script's "$@", which does not include the script's own path, so element 0 is the mode.
    std::vector<std::string> Received() const { return SplitAtNul(ReadAll(record_.string() + ".argv")); }
    // Takes the suffix with its dot, as in Recorded(".pwd").
    std::string Recorded(const char* what) const { return ReadAll(record_.string() + what); }

    std::filesystem::path root_, script_, picture_, record_;
};

// Each prompt is full of shell and template syntax; none of it may be interpreted, split or
// expanded on the way to the child.
TEST_F(LinuxImageGeneratorTest, HostilePromptsReachTheChildAsOneArgumentUnchanged) {
    ScopedVariable record("FAKE_RECORD", record_.c_str());
    ScopedVariable picture("FAKE_PICTURE", picture_.c_str());
    // The key is set in this process, so the child recording "hidden" shows that the generator
    // removed it from the child's environment.
    ScopedVariable key("OPENAI_API_KEY", "sk-must-not-leak");
    const LinuxImageGeneratorPlatform& platform = LinuxImageGeneratorPlatform::Instance();
    // The template yields four arguments: the mode, the output path, "--prompt=" joined to the
    // prompt, and the quoted size, which stays one argument although it has spaces.
    CommandImageGenerator generator(platform, Template("leave", "--prompt={prompt} \"{width} x {height}\""), "command");
    // The expected value equals the prompt except that each double quote becomes a single quote
    // and each CR or LF becomes one space, so "two\nlines\r\nthree" arrives with two spaces before
    // "three".
    struct Case {
        std::string Prompt;
        std::string Received;
    } cases[] = {
        {"%PATH%", "%PATH%"},
        {"$(id)", "$(id)"},
        {"`id` ${HOME} $HOME", "`id` ${HOME} $HOME"},
        {"a & echo x | cat > /tmp/x; rm -rf ~", "a & echo x | cat > /tmp/x; rm -rf ~"},
        {"{output} {prompt} {width}", "{output} {prompt} {width}"},
        {"say \"hi\" and 'bye'", "say 'hi' and 'bye'"},
        {"two\nlines\r\nthree", "two lines  three"},
        {"\xEC\x95\x88\xEB\x85\x95 \\ backslash", "\xEC\x95\x88\xEB\x85\x95 \\ backslash"},
    };
    // Every Generate call runs the script again and overwrites the record files, so each case
    // checks only its own run.
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = generator.Generate(c.Prompt, 320, 200);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "\x89PNG fake picture") << c.Prompt;
        const std::vector<std::string> argv = Received();
        // Exactly four arguments shows that no prompt was split into several words.
        ASSERT_EQ(argv.size(), 4u) << c.Prompt;
        EXPECT_EQ(argv[0], "leave");
        // The work folder is read from the output path the child was given, since the test has no
        // other way to learn its random name.
        const std::filesystem::path folder = std::filesystem::path(argv[1]).parent_path();
        EXPECT_EQ(argv[1], (folder / "image.png").string());
        EXPECT_EQ(argv[2], "--prompt=" + c.Received) << c.Prompt;
        // The width and height fill the placeholders inside the quoted template argument, giving
        // 320 x 200.
        EXPECT_EQ(argv[3], "320 x 200");
        // The child ran inside its private work folder, without the key; the folder is gone.
        EXPECT_EQ(Recorded(".pwd"), folder.string() + "\n");
        // stat -c %a prints the octal permission bits of the folder, so 700 means only the owner
        // can enter or read it.
        EXPECT_EQ(Recorded(".mode"), "700\n");
        EXPECT_EQ(Recorded(".key"), "hidden\n");
        // The folder name ends in 32 lowercase hex digits.
        EXPECT_TRUE(std::regex_match(folder.filename().string(), std::regex("ormolite-image-[0-9a-f]{32}")));
        // The folder is gone once Generate returns, even though the picture came from inside it.
        EXPECT_FALSE(std::filesystem::exists(folder));
    }
}

// Each generator here is judged by what the script leaves behind, not only by its exit status.
TEST_F(LinuxImageGeneratorTest, WhatTheFakeLeavesDecidesTheAnswer) {
    ScopedVariable record("FAKE_RECORD", record_.c_str());
    ScopedVariable picture("FAKE_PICTURE", picture_.c_str());
    const LinuxImageGeneratorPlatform& platform = LinuxImageGeneratorPlatform::Instance();

    // Exits 1 but leaves a picture in a subfolder: the picture wins.
    CommandImageGenerator failing(platform, Template("failing", "{prompt}"), "command");
    // The script copies the picture to sub/result.JPG rather than to {output}, yet Generate still
    // returns it, so the search reaches a subfolder, another name and an upper-case extension.
    const std::vector<uint8_t> bytes = failing.Generate("p", 64, 64);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "\x89PNG fake picture");

    // Leaves nothing and talks: the end of standard output, a line feed, standard error.
    CommandImageGenerator silent(platform, Template("silent", "{prompt}"), "codex");
    // RefusalOf gives the refusal message that Generate raised; the name "codex" given to the
    // generator opens the message.
    const std::string refusal = RefusalOf([&] { silent.Generate("p", 64, 64); });
    // The kept output ends with the last line of standard output, then the line feed the generator
    // adds, then the whole standard error line.
    const std::string expected_end = "line 099 of chatter.............................................\n\nit went wrong";
    EXPECT_TRUE(refusal.starts_with("codex exited with 4 and left no image. ")) << refusal;
    EXPECT_TRUE(refusal.ends_with(expected_end)) << refusal;
    // The script prints 100 lines of at least 20 characters each, over 2000 in all, yet exactly
    // 600 characters follow the fixed opening, so only the tail of the output is kept.
    EXPECT_EQ(refusal.size(), std::string("codex exited with 4 and left no image. ").size() + 600);

    // A program that is not there.
    CommandImageGenerator missing(platform, "/nonexistent/generator {prompt}", "command");
    // A missing program is reported by its path and the system's error text, not by an exit code.
    EXPECT_EQ(RefusalOf([&] { missing.Generate("p", 64, 64); }),
              "could not start: /nonexistent/generator: No such file or directory");
}

// The "hang" mode starts a background sleep, records its pid and then sleeps itself, so the limit
// has to end a grandchild as well as the direct child.
TEST_F(LinuxImageGeneratorTest, TheLimitKillsTheWholeProcessTree) {
    ScopedVariable record("FAKE_RECORD", record_.c_str());
    const LinuxImageGeneratorPlatform& platform = LinuxImageGeneratorPlatform::Instance();
    const std::filesystem::path folder = root_ / "work";
    // MakePrivateFolder succeeds only when it creates the folder; asking again for the same path
    // fails.
    ASSERT_TRUE(platform.MakePrivateFolder(folder));
    EXPECT_FALSE(platform.MakePrivateFolder(folder));  // never an existing folder
    // Run takes the program path itself as the first element; "unused" only fills the script's $2.
    const std::string arguments[] = {script_.string(), "hang", "unused"};
    // The one-second limit is far shorter than the script's 100-second sleeps, so the run can only
    // end by the limit.
    const ProcessOutcome outcome = platform.Run(arguments, folder, {}, std::chrono::seconds(1));
    // Finished is false when the limit ended the run instead of the program exiting.
    EXPECT_FALSE(outcome.Finished);
    // The grandchild wrote its pid before the parent began its own sleep, so the file exists once
    // Run returns.
    const pid_t grandchild = std::stoi(Recorded(".grandchild"));
    // Killed, perhaps not yet reaped by its new parent: gone or a zombie.
    bool gone = false;
    // Polls for up to 200 rounds of 10 ms, about two seconds; the third field of /proc/<pid>/stat
    // is the process state, and a file that cannot be read means the process no longer exists.
    for (int i = 0; i < 200 && !gone; ++i) {
        std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
        std::string pid, name, state;
        gone = !(stat >> pid >> name >> state) || state == "Z";
        if (!gone) ::usleep(10000);
    }
    EXPECT_TRUE(gone);
}

// The generate_image tool chooses and runs the command generator from environment variables, and
// its answer becomes a new document.
TEST_F(LinuxImageGeneratorTest, GenerateImageRunsTheCommandTheEnvironmentNames) {
    {
        // A real 30×20 PNG replaces the fake bytes, so the session can decode what the script
        // leaves behind.
        PixelBufferRef pixels = PixelBuffer::Allocate(30, 20);
        const std::vector<uint8_t> png = Png::Encode(*pixels);
        std::ofstream(picture_, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    ScopedVariable record("FAKE_RECORD", record_.c_str());
    ScopedVariable picture("FAKE_PICTURE", picture_.c_str());
    // The generator kind is unset for this test, so only ORMOLITE_IMAGE_COMMAND decides what runs.
    ScopedVariable kind("ORMOLITE_IMAGE_GENERATOR", nullptr);
    // The temporary string from Template lives until the end of this full expression, and setenv
    // copies the value before that.
    ScopedVariable command("ORMOLITE_IMAGE_COMMAND", Template("leave", "{prompt}").c_str());
    LinuxEditorServices services;
    EditorSession session(services, true);
    McpTools tools(session);
    // The width of 300 is given, yet the document below is 30 wide: the size of the returned
    // picture decides the document.
    const JsonValue arguments = JsonValue::Parse(R"({"prompt": "a $(id) \"cat\"", "width": 300})");
    const ToolResult result = tools.Call("generate_image", ToolArguments(&arguments));
    ASSERT_FALSE(result.IsError);
    EXPECT_TRUE(result.Content.at(0).Text->starts_with("Generated with command as a new document doc1.\n"));
    EXPECT_EQ(session.Current()->Document->Width, 30);
    // Element 2 is the prompt, since the template is "leave {output} {prompt}"; its double quotes
    // arrive as single quotes.
    EXPECT_EQ(Received().at(2), "a $(id) 'cat'");
    session.Dispose();
}

// One connection at a time on 127.0.0.1: reads a request with its body, records it, answers.
class StubServer {
public:
    // The address is zeroed, so the port is 0 and the kernel picks a free one; getsockname then
    // reads the port back before the serving thread starts.
    StubServer(int32_t status, std::string body) : status_(status), body_(std::move(body)) {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(socket_, 4);
        socklen_t length = sizeof address;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Serve runs once on its own thread, so the test can make its request on the calling
        // thread.
        thread_ = std::thread([this] { Serve(); });
    }
    // Joins before closing the listening socket, so Serve never accepts on a closed socket.
    ~StubServer() {
        if (thread_.joinable()) thread_.join();
        ::close(socket_);
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Joining first means the whole request has been read and the thread no longer writes to
    // request_ when it is returned.
    const std::string& Request() {
        if (thread_.joinable()) thread_.join();
        return request_;
    }

private:
    // Reads until the header's blank line plus the body that Content-Length announces, or until
    // the client closes or a read fails, then sends one fixed answer and closes the connection.
    void Serve() {
        const int client = ::accept(socket_, nullptr, nullptr);
        if (client < 0) return;
        char buffer[65536];
        // Stays npos until the header has ended; after that it holds the total request size to
        // wait for.
        size_t wanted = std::string::npos;
        while (true) {
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) break;
            request_.append(buffer, size_t(n));
            const size_t end = request_.find("\r\n\r\n");
            if (end != std::string::npos && wanted == std::string::npos) {
                const size_t at = request_.find("Content-Length: ");
                // 16 is the length of "Content-Length: "; with the header ending at offset 100 and
                // a length of 50, wanted is 100 + 4 + 50 = 154, and without that exact header only
                // the header itself is awaited.
                wanted = end + 4 + (at == std::string::npos ? 0 : std::stoul(request_.substr(at + 16)));
            }
            if (wanted != std::string::npos && request_.size() >= wanted) break;
        }
        // The reason phrase is always "Status"; the client is judged only on the number and the
        // body.
        const std::string answer = "HTTP/1.1 " + std::to_string(status_) + " Status\r\nContent-Type: application/json\r\n"
                                   "Content-Length: " + std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
        ::write(client, answer.data(), answer.size());
        ::close(client);
    }
    // The listening socket; each connection gets its own descriptor in Serve.
    int socket_ = -1;
    uint16_t port_ = 0;
    int32_t status_;
    // request_ is written only by the serving thread and read only after Request has joined it.
    std::string body_, request_;
    std::thread thread_;
};

// Each prompt goes to the web generator, and the test checks the HTTP request that reaches the
// stub.
TEST(LinuxWebImageGeneratorTest, PostsThePromptAndDecodesThePicture) {
    // Proxy variables are cleared so the request goes straight to the stub on 127.0.0.1.
    ScopedVariable proxy("http_proxy", nullptr), anyProxy("ALL_PROXY", nullptr);
    // Ten arbitrary bytes, including 0 and 255, that must survive base64 encoding and decoding
    // unchanged.
    const std::vector<uint8_t> picture = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 255};
    const std::string prompts[] = {"%PATH%", "$(id)", "a & echo x", "{output}", "say \"hi\"", "two\nlines"};
    for (const std::string& prompt : prompts) {
        // A new server for each prompt, because each one serves a single connection.
        StubServer server(200, R"({"data": [{"b64_json": ")" + Base64Encode(picture) + R"("}]})");
        OpenAiImageGenerator generator(LinuxImageGeneratorPlatform::Instance(), "sk-test-key", "gpt-image-2", server.Base());
        EXPECT_EQ(generator.Generate(prompt, 2000, 1000), picture) << prompt;
        const std::string& request = server.Request();
        // The base URL replaces only the scheme, host and port; the path stays the same.
        EXPECT_TRUE(request.starts_with("POST /v1/images/generations HTTP/1.1\r\n")) << request;
        EXPECT_NE(request.find("\r\nAuthorization: Bearer sk-test-key\r\n"), std::string::npos);
        EXPECT_NE(request.find("\r\nContent-Type: application/json\r\n"), std::string::npos);
        // The request must end with exactly what Body produces for the same prompt and size, so
        // the prompt reaches the service only as that JSON.
        EXPECT_TRUE(request.ends_with("\r\n\r\n" + generator.Body(prompt, 2000, 1000))) << request;
    }
}

// Both an error answer from the service and a failure to connect must be reported without the key.
TEST(LinuxWebImageGeneratorTest, RefusalsAndFailuresNeverShowTheKey) {
    ScopedVariable proxy("http_proxy", nullptr), anyProxy("ALL_PROXY", nullptr);
    {
        // The service's error body is passed on verbatim after the status code.
        StubServer server(401, R"({"error": {"message": "Incorrect API key provided"}})");
        OpenAiImageGenerator generator(LinuxImageGeneratorPlatform::Instance(), "sk-secret-401", "m", server.Base());
        EXPECT_EQ(RefusalOf([&] { generator.Generate("p", 64, 64); }),
                  R"(OpenAI answered 401: {"error": {"message": "Incorrect API key provided"}})");
    }
    // Nothing listens: an I/O failure that names neither the key nor the address's secret parts.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    OpenAiImageGenerator generator(LinuxImageGeneratorPlatform::Instance(), "sk-secret-io", "m",
                                   "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
    // Only an IoError counts here; any other exception escapes and fails the test.
    try {
        generator.Generate("p", 64, 64);
        ADD_FAILURE() << "no failure";
    } catch (const IoError& error) {
        // Searching for the "sk-secret" prefix covers both keys used in this test.
        EXPECT_EQ(std::string(error.what()).find("sk-secret"), std::string::npos) << error.what();
        EXPECT_TRUE(error.Message().starts_with("The image service could not be reached: ")) << error.Message();
    }
}

}  // namespace
}  // namespace ormolite::shell
