/*
 * Checks McpServer, which answers JSON-RPC requests one line at a time. Handle takes the text of
 * one line and gives its answer, or nothing for a notification. Run reads lines from a LineReader
 * and writes each answer followed by a line feed, and Answer takes a request the host has already
 * parsed. A fixture builds an EditorSession, a tool set whose tools each take one path (answer,
 * refusal, project error, unexpected exception, non-UTF-8 bytes, running out of memory, image),
 * and a server over them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/automation/AiRules.h"
#include "core/workspace/BasicEditorServices.h"
#include "core/workspace/EditorSession.h"
#include "core/automation/LineReader.h"
#include "core/automation/McpServer.h"
#include "core/automation/McpTools.h"
#include "core/project/JsonReader.h"
#include "core/project/ProjectException.h"
#include "core/base/Errors.h"

namespace ormolite {
namespace {

// A small tool set whose tools show each path of a call: answers, refusals and failures.
class McpServerTest : public ::testing::Test {
protected:
    // Members are built in declaration order, not in this list's order: services_, then session_
    // which uses it, then tools_ on the session, then server_ on the tools. Moving a declaration
    // would hand one of them an unbuilt object.
    McpServerTest()
        : session_(services_, true),
          tools_(session_, std::vector<ToolDefinition>{
              ToolDefinition::Make("echo", "Says \u2026 \"it\".", ToolSchema::Build({ToolSchema::Strings("say", "What\u2026", true)}),
                                   [this](const ToolArguments& args) {
                                       // calls_ counts echo runs only, so a test can show that no
                                       // request reached a tool.
                                       ++calls_;
                                       // A missing 'say' is refused by Required with "'say' is
                                       // required."
                                       return ToolResult::Text(args.Required("say"));
                                   }),
              ToolDefinition::Make("refuse", "", "{}",
                                   [](const ToolArguments&) -> ToolResult { throw ToolException("'x' is required."); }),
              ToolDefinition::Make("bad_file", "", "{}",
                                   [](const ToolArguments&) -> ToolResult {
                                       throw ProjectException::Invalid("no manifest");
                                   }),
              ToolDefinition::Make("crash", "", "{}",
                                   [](const ToolArguments&) -> ToolResult { throw InvalidOperationError("boom"); }),
              ToolDefinition::Make("number", "", "{}",
                                   [](const ToolArguments& args) {
                                       // RequiredNumber refuses numbers past the double range,
                                       // such as 1e400 or 400 digits, even though the JSON reader
                                       // accepted them.
                                       return ToolResult::Text(std::to_string(args.RequiredNumber("n")));
                                   }),
              // Failures and answers that carry bytes from outside (a file, the system) that are not UTF-8.
              ToolDefinition::Make("foreign_bytes", "", "{}",
                                   [](const ToolArguments& args) -> ToolResult {
                                       // raw holds bytes that are not valid UTF-8. Whichever path
                                       // carries it (refusal, project error, system error or
                                       // answer), each bad byte must arrive as U+FFFD.
                                       const std::string raw = "caf\xE9 \xFF\xFE \xE2\x80";
                                       std::string how = args.Required("how");
                                       if (how == "tool") throw ToolException("'" + raw + "'.");
                                       if (how == "project") throw ProjectException::Invalid(raw);
                                       if (how == "system") throw IoError(raw);
                                       return ToolResult::Text(raw);
                                   }),
              ToolDefinition::Make("no_memory", "", "{}",
                                   [](const ToolArguments&) -> ToolResult { throw std::bad_alloc(); }),
              ToolDefinition::Make("picture", "", "{}",
                                   [](const ToolArguments&) {
                                       ToolResult result;
                                       result.Content.push_back(ToolContent::OfText("here"));
                                       // The image bytes are sent Base64-encoded as image/png, and
                                       // the '+' in that encoding comes back escaped.
                                       result.Content.push_back(ToolContent::Png(
                                           std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{0xFB, 0xFF, 0x00, 0x41})));
                                       return result;
                                   }),
          }),
          server_(tools_, "1.2.3", nullptr, [] { return std::string("## How to work"); }) {}

    // Every call logs into log_, so tests can check what was logged and that refusals log nothing.
    std::optional<std::string> Handle(const std::string& line) { return server_.Handle(line, &log_); }

    int calls_ = 0;
    std::ostringstream log_;
    BasicEditorServices services_;
    EditorSession session_;
    McpTools tools_;
    McpServer server_;
};

TEST_F(McpServerTest, EnvelopesOfTheSimpleMethods) {
    struct Case {
        const char* request;
        const char* answer;
    };
    // The id comes back as written: a number keeps its spelling, such as 1.50 or 1E2, an object id
    // is kept, and '<' is escaped. Method names are case-sensitive. A non-string or missing method
    // is an invalid request that keeps the id. A top-level value that is not an object has no id
    // to keep. With 'method' given twice, the last one is used.
    const Case cases[] = {
        {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", R"({"jsonrpc":"2.0","id":1,"result":{}})"},
        {R"({"id":null,"method":"ping"})", R"({"jsonrpc":"2.0","id":null,"result":{}})"},
        {R"({"id":"a<b","method":"ping"})", R"({"jsonrpc":"2.0","id":"a\u003Cb","result":{}})"},
        {R"({"id":1.50,"method":"ping"})", R"({"jsonrpc":"2.0","id":1.50,"result":{}})"},
        {R"({"id":1E2,"method":"ping"})", R"({"jsonrpc":"2.0","id":1E2,"result":{}})"},
        {R"({"id":{"k":[1]},"method":"ping"})", R"({"jsonrpc":"2.0","id":{"k":[1]},"result":{}})"},
        {R"({"id":7,"method":"resources/list","params":[]})", R"({"jsonrpc":"2.0","id":7,"result":{"resources":[]}})"},
        {R"({"id":8,"method":"prompts/list"})", R"({"jsonrpc":"2.0","id":8,"result":{"prompts":[]}})"},
        {R"({"id":9,"method":"Ping"})", R"({"jsonrpc":"2.0","id":9,"error":{"code":-32601,"message":"Method not found: Ping"}})"},
        {R"({"id":9,"method":5})", R"({"jsonrpc":"2.0","id":9,"error":{"code":-32600,"message":"No method."}})"},
        {R"({"id":9})", R"({"jsonrpc":"2.0","id":9,"error":{"code":-32600,"message":"No method."}})"},
        {R"([{"id":1,"method":"ping"}])", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"A request is a JSON object."}})"},
        {R"("ping")", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"A request is a JSON object."}})"},
        {R"({"id":3,"method":"ping","method":"prompts/list"})", R"({"jsonrpc":"2.0","id":3,"result":{"prompts":[]}})"},
    };
    for (const Case& c : cases) EXPECT_EQ(Handle(c.request), c.answer) << c.request;
}

TEST_F(McpServerTest, UnreadableLinesAreParseErrorsWithoutAnId) {
    // 65 nested arrays must be refused as a parse error, like the malformed lines beside it.
    std::string deep(65, '[');
    deep += std::string(65, ']');
    for (std::string line : {std::string(R"({"id":1,"method":"ping")"), std::string("{'id':1}"),
                             std::string(R"({"id":1,"method":"ping",})"), std::string(R"({"id":1} {"id":2})"),
                             std::string("{\"id\":1}\0{\"id\":2}", 17), std::string("{\"id\":1}\0", 9), deep}) {
        auto answer = Handle(line);
        ASSERT_TRUE(answer) << line;
        const std::string prefix = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: )";
        // rfind at position 0 tests that the answer starts with the prefix.
        EXPECT_EQ(answer->rfind(prefix, 0), 0u) << *answer;
    }
    EXPECT_EQ(calls_, 0);
}

// Lines a hostile or broken client may send. Each is answered on one line of valid UTF-8, and the line
// after it is served as usual.
TEST_F(McpServerTest, HostileLinesAreAnsweredAndTheNextLineServed) {
    // 400 digits overflow a double; the id is still echoed digit for digit, and the argument is
    // refused.
    const std::string digits400(400, '7');
    struct Case {
        std::string line;
        std::string answer;
    };
    const std::string parseError = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: Malformed JSON: )";
    // Byte positions in the messages count from 1 along the line as sent, and a non-ASCII byte
    // outside a string is named by its first byte.
    const std::vector<Case> cases = {
        // Non-ASCII outside a string: smart quotes, a stray byte (read as U+FFFD), a letter.
        {"{\u201Cid\u201D:1}", parseError + R"(unexpected byte 0xE2 where a member name belongs (byte 2)."}})"},
        {"{\"id\":1,\"method\":\"ping\"}\xFF", parseError + R"(unexpected byte 0xEF after the value (byte 25)."}})"},
        {"{\"id\":1,\"method\": \u00E9}", parseError + R"(unexpected byte 0xC3 (byte 19)."}})"},
        // Whatever follows the top-level value, a NUL byte included, is an error.
        {std::string("{\"id\":1,\"method\":\"ping\"}\0{\"id\":2,\"method\":\"ping\"}", 49),
         parseError + R"(unexpected byte 0x00 after the value (byte 25)."}})"},
        {R"({"id":1,"method":"ping"} x)", parseError + R"(unexpected \u0027x\u0027 after the value (byte 26)."}})"},
        // Numbers past the double range are read; the argument reader refuses them; the id comes back.
        {R"({"id":1e400,"method":"tools/call","params":{"name":"number","arguments":{"n":1e400}}})",
         R"({"jsonrpc":"2.0","id":1e400,"result":{"content":[{"type":"text","text":"\u0027n\u0027 should be a number."}],"isError":true}})"},
        {"{\"id\":" + digits400 + ",\"method\":\"tools/call\",\"params\":{\"name\":\"number\",\"arguments\":{\"n\":-" + digits400 + "}}}",
         "{\"jsonrpc\":\"2.0\",\"id\":" + digits400 +
             R"(,"result":{"content":[{"type":"text","text":"\u0027n\u0027 should be a number."}],"isError":true}})"},
        // Bytes from outside that are not UTF-8 become U+FFFD where they enter a message.
        {R"({"id":2,"method":"tools/call","params":{"name":"foreign_bytes","arguments":{"how":"tool"}}})",
         R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"\u0027caf\uFFFD \uFFFD\uFFFD \uFFFD\uFFFD\u0027."}],"isError":true}})"},
        {R"({"id":2,"method":"tools/call","params":{"name":"foreign_bytes","arguments":{"how":"project"}}})",
         R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"This is not a valid Ormolite project, or its metadata is damaged (caf\uFFFD \uFFFD\uFFFD \uFFFD\uFFFD)."}],"isError":true}})"},
        {R"({"id":2,"method":"tools/call","params":{"name":"foreign_bytes","arguments":{"how":"system"}}})",
         R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"IOException: caf\uFFFD \uFFFD\uFFFD \uFFFD\uFFFD"}],"isError":true}})"},
        {R"({"id":2,"method":"tools/call","params":{"name":"foreign_bytes","arguments":{"how":"answer"}}})",
         R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"caf\uFFFD \uFFFD\uFFFD \uFFFD\uFFFD"}],"isError":false}})"},
        // Running out of memory in a tool is that tool's failure.
        {R"({"id":3,"method":"tools/call","params":{"name":"no_memory"}})",
         R"({"jsonrpc":"2.0","id":3,"result":{"content":[{"type":"text","text":"OutOfMemoryException: std::bad_alloc"}],"isError":true}})"},
    };
    for (const Case& c : cases) {
        // Each case line is followed by a ping with id 'next', which must be answered after it to
        // show that serving goes on.
        LineReader input = LineReader::FromText(c.line + "\n{\"id\":\"next\",\"method\":\"ping\"}\n");
        std::ostringstream output;
        server_.Run(input, output, &log_);
        EXPECT_EQ(output.str(), c.answer + "\n" + R"({"jsonrpc":"2.0","id":"next","result":{}})" + "\n") << c.line;
    }
    EXPECT_EQ(calls_, 0);
}

// Memory that runs out outside a tool: while the line is gathered (the reader drops the line) or while
// the answer is made. Each is answered with an internal error and the server goes on.
TEST_F(McpServerTest, RunningOutOfMemoryAnswersAnErrorAndKeepsServing) {
    // The source runs out in the middle of the first line; the rest of that line is dropped.
    std::vector<std::string> pieces = {R"({"id":1,"method":"pi)", "", R"(ng","pad":"xxxx)", "xxxx\"}\n{\"id\":2,\"method\":\"ping\"}\n"};
    size_t next = 0;
    LineReader input([&](char* buffer, size_t capacity) -> size_t {
        if (next == pieces.size()) return 0;
        const std::string& piece = pieces[next++];
        if (piece.empty()) throw std::bad_alloc();
        std::copy_n(piece.data(), std::min(capacity, piece.size()), buffer);
        return piece.size();
    });
    std::ostringstream output;
    server_.Run(input, output, &log_);
    // The lost line has no id to return, so its internal error carries null.
    EXPECT_EQ(output.str(),
              R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"Internal error: OutOfMemoryException: there was not enough memory for this request."}})"
              "\n"
              R"({"jsonrpc":"2.0","id":2,"result":{}})"
              "\n");

    // Failing while the answer is made: the request's id comes back with the failure.
    // A schema that is not JSON stands in for any failure while the reply is written.
    McpTools broken(session_, {ToolDefinition::Make("broken", "", "{not json", [](const ToolArguments&) { return ToolResult(); })});
    // No rules and no workflow callback; Handle is then called with a null log.
    McpServer brokenServer(broken, "1", nullptr, nullptr);
    // tools/list fails while writing the schema, after the request was read, so the error keeps
    // the id 'list'.
    EXPECT_EQ(brokenServer.Handle(R"({"id":"list","method":"tools/list"})", nullptr),
              R"({"jsonrpc":"2.0","id":"list","error":{"code":-32603,"message":"Internal error: JsonException: Malformed JSON: unexpected \u0027n\u0027 where a member name belongs (byte 2)."}})");
}

// A line past the reader's bound is answered as an invalid request before anything parses it, and the
// lines after it are served.
TEST_F(McpServerTest, ALinePastTheBoundIsRefusedAndServingGoesOn) {
    const std::string ping = R"({"id":1,"method":"ping"})";
    // The bound is ping.size(), 24 bytes. The padded first line is refused unread, hence the null
    // id, and the ping of exactly 24 bytes passes.
    LineReader input = LineReader::FromText(R"({"id":0,"method":"ping","pad":")" + std::string(100, 'x') + "\"}\n" + ping + "\n",
                                            ping.size());
    std::ostringstream output;
    server_.Run(input, output, &log_);
    EXPECT_EQ(output.str(),
              R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"The line is longer than 24 bytes; it was not read."}})"
              "\n"
              R"({"jsonrpc":"2.0","id":1,"result":{}})"
              "\n");
}

// A client that stops reading: the loop ends when the answer cannot be written.
TEST_F(McpServerTest, RunEndsWhenTheOutputFails) {
    LineReader input = LineReader::FromText("{\"id\":1,\"method\":\"ping\"}\n{\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"echo\",\"arguments\":{\"say\":\"x\"}}}\n");
    std::ostringstream output;
    // The stream fails before anything is written, so the first answer cannot be written and Run
    // stops before reading the echo request.
    output.setstate(std::ios::badbit);
    server_.Run(input, output, &log_);
    EXPECT_EQ(calls_, 0);  // the second request was never read
}

TEST_F(McpServerTest, NotificationsGetNoAnswerAndDoNothing) {
    // A request without an id gets no answer, even with an unknown or non-string method or no
    // method at all; the echo inside is not run and nothing is logged.
    EXPECT_EQ(Handle(R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"echo","arguments":{"say":"hi"}}})"),
              std::nullopt);
    EXPECT_EQ(Handle(R"({"method":"ping"})"), std::nullopt);
    EXPECT_EQ(Handle(R"({"method":"no/such"})"), std::nullopt);
    EXPECT_EQ(Handle(R"({"method":7})"), std::nullopt);
    EXPECT_EQ(Handle(R"({"params":{}})"), std::nullopt);
    EXPECT_EQ(calls_, 0);
    EXPECT_EQ(log_.str(), "");
}

TEST_F(McpServerTest, InitializeEchoesSupportedVersionsOnly) {
    struct Case {
        const char* params;
        const char* version;
    };
    // A supported version is echoed back. An unknown one, a number, params that are not an object,
    // or no params at all get the server's default.
    const Case cases[] = {
        {R"(,"params":{"protocolVersion":"2025-03-26"})", "2025-03-26"},
        {R"(,"params":{"protocolVersion":"2024-11-05"})", "2024-11-05"},
        {R"(,"params":{"protocolVersion":"2025-06-18"})", "2025-06-18"},
        {R"(,"params":{"protocolVersion":"1999-01-01"})", "2025-06-18"},
        {R"(,"params":{"protocolVersion":20250326})", "2025-06-18"},
        {R"(,"params":"2025-03-26")", "2025-06-18"},
        {"", "2025-06-18"},
    };
    for (const Case& c : cases) {
        auto answer = Handle(std::string(R"({"id":1,"method":"initialize")") + c.params + "}");
        ASSERT_TRUE(answer);
        JsonValue value = JsonValue::Parse(*answer);
        EXPECT_EQ(value.Find("result")->Find("protocolVersion")->GetString(), c.version) << c.params;
    }
}

TEST_F(McpServerTest, InitializeAnswer) {
    auto answer = Handle(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})");
    ASSERT_TRUE(answer);
    // The fixed head of the answer: the tools capability, the server name and title, and the
    // version given to the fixture's server.
    const std::string head =
        R"({"jsonrpc":"2.0","id":0,"result":{"protocolVersion":"2025-06-18","capabilities":{"tools":{"listChanged":false}},)"
        R"("serverInfo":{"name":"ormolite","title":"Ormolite image editor","version":"1.2.3"},"instructions":")";
    EXPECT_EQ(answer->rfind(head, 0), 0u) << *answer;
    JsonValue value = JsonValue::Parse(*answer);
    const std::string instructions(value.Find("result")->Find("instructions")->GetString());
    // Without rules, the instructions are the introduction followed directly by the workflow
    // callback's text.
    EXPECT_EQ(instructions, McpServer::Introduction() + "## How to work");
    // Without a version the member is null.
    McpServer bare(tools_, std::nullopt, nullptr, nullptr);
    EXPECT_NE(bare.Handle(R"({"id":0,"method":"initialize"})", nullptr)->find(R"("version":null)"), std::string::npos);
}

TEST_F(McpServerTest, InitializeReadsTheRulesFileEachTime) {
    // The random seed in the folder name keeps runs with different seeds apart.
    auto folder = std::filesystem::temp_directory_path() / ("ormolite-rules-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-server");
    std::filesystem::create_directories(folder);
    auto path = folder / "ai-rules.md";
    // The default rules are used while the file does not exist yet.
    AiRules rules(path, [] { return std::string("\n  Default rules.\n"); });
    McpServer server(tools_, "1", &rules, [] { return std::string("W"); });
    auto instructions = [&]() -> std::string {
        JsonValue value = JsonValue::Parse(*server.Handle(R"({"id":1,"method":"initialize"})", nullptr));
        return std::string(value.Find("result")->Find("instructions")->GetString());
    };
    // Every answer starts with the introduction, the workflow text, a blank line and a fixed
    // sentence; the rules follow, trimmed of surrounding blank space.
    const std::string lead = McpServer::Introduction() + "W\n\nFollow these rules, set by the person who uses this editor:\n\n";
    EXPECT_EQ(instructions(), lead + "Default rules.");
    // Writing the file between calls changes the next answer, so the file is read on every
    // initialize; its CR LF ends and blank lines are trimmed too.
    std::ofstream(path, std::ios::binary) << "\r\n  Use layers.\r\n\r\n";
    EXPECT_EQ(instructions(), lead + "Use layers.");
    std::filesystem::remove_all(folder);
}

TEST_F(McpServerTest, ToolsListCarriesTheStoredSchemas) {
    auto answer = Handle(R"({"id":2,"method":"tools/list"})");
    ASSERT_TRUE(answer);
    const std::string first =
        R"({"jsonrpc":"2.0","id":2,"result":{"tools":[{"name":"echo","description":"Says \u2026 \u0022it\u0022.","inputSchema":)" +
        tools_.Tools()[0].InputSchema + "},";
    EXPECT_EQ(answer->rfind(first, 0), 0u) << *answer;
    EXPECT_NE(tools_.Tools()[0].InputSchema.find("What\\u2026"), std::string::npos);
    JsonValue value = JsonValue::Parse(*answer);
    // Every tool of the set is listed.
    EXPECT_EQ(value.Find("result")->Find("tools")->Items().size(), tools_.Tools().size());
}

TEST_F(McpServerTest, ToolCallsAnswerResultsAndToolErrors) {
    struct Case {
        const char* params;
        const char* result;
    };
    // Text with line breaks and non-ASCII comes back escaped. Arguments given as an array count as
    // no arguments. Tool names are case-sensitive, and an empty name is unknown. All of these are
    // results with isError rather than protocol errors.
    const Case cases[] = {
        {R"({"name":"echo","arguments":{"say":"line\nbreak \uD55C\uAE00 \uD83D\uDE00"}})",
         R"({"content":[{"type":"text","text":"line\nbreak \uD55C\uAE00 \uD83D\uDE00"}],"isError":false})"},
        {R"({"name":"refuse"})", R"({"content":[{"type":"text","text":"\u0027x\u0027 is required."}],"isError":true})"},
        {R"({"name":"echo","arguments":["say"]})", R"({"content":[{"type":"text","text":"\u0027say\u0027 is required."}],"isError":true})"},
        {R"({"name":""})", R"({"content":[{"type":"text","text":"No tool \u0027\u0027."}],"isError":true})"},
        {R"({"name":"Echo"})", R"({"content":[{"type":"text","text":"No tool \u0027Echo\u0027."}],"isError":true})"},
        {R"({"name":"bad_file"})", nullptr},
        {R"({"name":"picture"})",
         R"({"content":[{"type":"text","text":"here"},{"type":"image","data":"\u002B/8AQQ==","mimeType":"image/png"}],"isError":false})"},
    };
    for (const Case& c : cases) {
        auto answer = Handle(std::string(R"({"id":5,"method":"tools/call","params":)") + c.params + "}");
        ASSERT_TRUE(answer);
        // bad_file has no exact text here; its message is checked below against ProjectException's
        // own.
        if (c.result) {
            EXPECT_EQ(*answer, std::string(R"({"jsonrpc":"2.0","id":5,"result":)") + c.result + "}") << c.params;
        }
    }
    // A project-file error shows its bare message, and nothing is logged for refusals.
    JsonValue project = JsonValue::Parse(*Handle(R"({"id":5,"method":"tools/call","params":{"name":"bad_file"}})"));
    EXPECT_EQ(project.Find("result")->Find("content")->Items()[0].Find("text")->GetString(),
              ProjectException::Invalid("no manifest").Message());
    EXPECT_TRUE(project.Find("result")->Find("isError")->GetBool());
    // Neither refusals nor project errors are logged.
    EXPECT_EQ(log_.str(), "");
}

TEST_F(McpServerTest, UnexpectedToolFailuresShowTheirKindAndAreLogged) {
    auto answer = Handle(R"({"id":6,"method":"tools/call","params":{"name":"crash"}})");
    EXPECT_EQ(answer,
              R"({"jsonrpc":"2.0","id":6,"result":{"content":[{"type":"text","text":"InvalidOperationException: boom"}],"isError":true}})");
    // Unexpected exceptions are logged, starting with the same kind and message and ending in a
    // line feed.
    EXPECT_EQ(log_.str().rfind("InvalidOperationException: boom", 0), 0u);
    EXPECT_EQ(log_.str().back(), '\n');
}

TEST_F(McpServerTest, ToolsCallWithoutAUsableNameIsAnInvalidParamsError) {
    // A name that is not a string, no name, params that are not an object, or no params at all
    // each give a protocol error with code -32602, not a tool result.
    for (const char* params : {R"(,"params":{"name":5})", R"(,"params":{})", R"(,"params":{"name":null})",
                               R"(,"params":[])", ""}) {
        EXPECT_EQ(Handle(std::string(R"({"id":4,"method":"tools/call")") + params + "}"),
                  R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"tools/call needs a tool \u0027name\u0027."}})")
            << params;
    }
}

TEST_F(McpServerTest, AnswersArePlainAsciiOnOneLine) {
    auto answer = Handle(R"({"id":"\u00e9\n","method":"tools/call","params":{"name":"echo","arguments":{"say":"a&b+c'd`e\u007f\t\"\\"}}})");
    ASSERT_TRUE(answer);
    // Every byte of the answer is printable ASCII, so the answer stays on one line whatever the
    // request held.
    for (char c : *answer) {
        EXPECT_GE(static_cast<unsigned char>(c), 0x20);
        EXPECT_LT(static_cast<unsigned char>(c), 0x7F);
    }
    EXPECT_NE(answer->find(R"("text":"a\u0026b\u002Bc\u0027d\u0060e\u007F\t\u0022\\")"), std::string::npos) << *answer;
    EXPECT_NE(answer->find(R"("id":"\u00E9\n")"), std::string::npos) << *answer;
}

TEST_F(McpServerTest, RunSkipsBlankLinesAndEndsEachAnswerWithOneLineFeed) {
    // A multi-megabyte argument (the size of a Base64 image) passes through both ways whole.
    std::string big(12 * 1024 * 1024, 'A');
    // The input starts with a byte-order mark and has CR LF, empty and space-only lines to skip, a
    // notification, a 12 MiB argument, a bare CR ending a line, and a last line with no end.
    std::string input = "\xEF\xBB\xBF{\"id\":1,\"method\":\"ping\"}\r\n\r\n \t \n\n{\"method\":\"ping\"}\n"
                        "{\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"echo\",\"arguments\":{\"say\":\"" +
                        big + "\"}}}\r{\"id\":3,\"method\":\"ping\"}";
    LineReader reader = LineReader::FromText(input);
    std::ostringstream output;
    server_.Run(reader, output, &log_);
    // Three answers come back in request order, each ended by one LF; the notification and the
    // blank lines get none.
    EXPECT_EQ(output.str(), "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n"
                            "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"" +
                                big + "\"}],\"isError\":false}}\n{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":{}}\n");
}

// A host that has read a line itself (the window's pipe) gets the answer the line would get.
TEST_F(McpServerTest, ARequestReadByTheHostIsAnsweredAsItsLine) {
    const std::string lines[] = {
        R"({"jsonrpc":"2.0","id":7,"method":"ping"})",
        R"({"jsonrpc":"2.0","id":"a","method":"tools/call","params":{"name":"echo","arguments":{"say":"hi"}}})",
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"crash"}})",
        R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"no_memory"}})",
        R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{}})",
        R"({"jsonrpc":"2.0","id":5,"method":"nope"})",
        R"({"jsonrpc":"2.0","method":"ping"})",
        R"({"jsonrpc":"2.0","id":6})",
        R"([1,2])",
    };
    // Answer on the parsed value must equal Handle on the text for each kind of line, including no
    // answer for a notification and the error for a top-level array.
    for (const std::string& line : lines) EXPECT_EQ(server_.Answer(JsonValue::Parse(line), &log_), Handle(line)) << line;
}

}  // namespace
}  // namespace ormolite
