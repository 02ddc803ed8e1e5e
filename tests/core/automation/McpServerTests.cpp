#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/automation/AiRules.h"
#include "core/automation/BasicEditorServices.h"
#include "core/automation/EditorSession.h"
#include "core/automation/LineReader.h"
#include "core/automation/McpServer.h"
#include "core/automation/McpTools.h"
#include "core/project/JsonReader.h"
#include "core/project/ProjectException.h"

namespace ormolite {
namespace {

// A small tool set whose tools show each path of a call: answers, refusals and failures.
class McpServerTest : public ::testing::Test {
protected:
    McpServerTest()
        : session_(services_, true),
          tools_(session_, std::vector<ToolDefinition>{
              ToolDefinition::Make("echo", "Says \u2026 \"it\".", ToolSchema::Build({ToolSchema::Strings("say", "What\u2026", true)}),
                                   [this](const ToolArguments& args) {
                                       ++calls_;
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
              ToolDefinition::Make("picture", "", "{}",
                                   [](const ToolArguments&) {
                                       ToolResult result;
                                       result.Content.push_back(ToolContent::OfText("here"));
                                       result.Content.push_back(ToolContent::Png(
                                           std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{0xFB, 0xFF, 0x00, 0x41})));
                                       return result;
                                   }),
          }),
          server_(tools_, "1.2.3", nullptr, [] { return std::string("## How to work"); }) {}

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
    std::string deep(65, '[');
    deep += std::string(65, ']');
    for (std::string line : {std::string(R"({"id":1,"method":"ping")"), std::string("{'id':1}"),
                             std::string(R"({"id":1,"method":"ping",})"), std::string(R"({"id":1} {"id":2})"),
                             std::string(R"({"id":1,"method":"tools/call","params":{"name":"echo","arguments":{"say":1e400}}})"),
                             deep}) {
        auto answer = Handle(line);
        ASSERT_TRUE(answer) << line;
        const std::string prefix = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: )";
        EXPECT_EQ(answer->rfind(prefix, 0), 0u) << *answer;
    }
    EXPECT_EQ(calls_, 0);
}

TEST_F(McpServerTest, NotificationsGetNoAnswerAndDoNothing) {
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
    const std::string head =
        R"({"jsonrpc":"2.0","id":0,"result":{"protocolVersion":"2025-06-18","capabilities":{"tools":{"listChanged":false}},)"
        R"("serverInfo":{"name":"ormolite","title":"Ormolite image editor","version":"1.2.3"},"instructions":")";
    EXPECT_EQ(answer->rfind(head, 0), 0u) << *answer;
    JsonValue value = JsonValue::Parse(*answer);
    const std::string& instructions = value.Find("result")->Find("instructions")->GetString();
    EXPECT_EQ(instructions, McpServer::Introduction() + "## How to work");
    // Without a version the member is null.
    McpServer bare(tools_, std::nullopt, nullptr, nullptr);
    EXPECT_NE(bare.Handle(R"({"id":0,"method":"initialize"})", nullptr)->find(R"("version":null)"), std::string::npos);
}

TEST_F(McpServerTest, InitializeReadsTheRulesFileEachTime) {
    auto folder = std::filesystem::temp_directory_path() / ("ormolite-rules-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-server");
    std::filesystem::create_directories(folder);
    auto path = folder / "ai-rules.md";
    AiRules rules(path, [] { return std::string("\n  Default rules.\n"); });
    McpServer server(tools_, "1", &rules, [] { return std::string("W"); });
    auto instructions = [&] {
        JsonValue value = JsonValue::Parse(*server.Handle(R"({"id":1,"method":"initialize"})", nullptr));
        return value.Find("result")->Find("instructions")->GetString();
    };
    const std::string lead = McpServer::Introduction() + "W\n\nFollow these rules, set by the person who uses this editor:\n\n";
    EXPECT_EQ(instructions(), lead + "Default rules.");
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
    EXPECT_EQ(value.Find("result")->Find("tools")->Items().size(), tools_.Tools().size());
}

TEST_F(McpServerTest, ToolCallsAnswerResultsAndToolErrors) {
    struct Case {
        const char* params;
        const char* result;
    };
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
        if (c.result) {
            EXPECT_EQ(*answer, std::string(R"({"jsonrpc":"2.0","id":5,"result":)") + c.result + "}") << c.params;
        }
    }
    // A project-file error shows its bare message, and nothing is logged for refusals.
    JsonValue project = JsonValue::Parse(*Handle(R"({"id":5,"method":"tools/call","params":{"name":"bad_file"}})"));
    EXPECT_EQ(project.Find("result")->Find("content")->Items()[0].Find("text")->GetString(),
              ProjectException::Invalid("no manifest").Message());
    EXPECT_TRUE(project.Find("result")->Find("isError")->GetBool());
    EXPECT_EQ(log_.str(), "");
}

TEST_F(McpServerTest, UnexpectedToolFailuresShowTheirKindAndAreLogged) {
    auto answer = Handle(R"({"id":6,"method":"tools/call","params":{"name":"crash"}})");
    EXPECT_EQ(answer,
              R"({"jsonrpc":"2.0","id":6,"result":{"content":[{"type":"text","text":"InvalidOperationException: boom"}],"isError":true}})");
    EXPECT_EQ(log_.str().rfind("InvalidOperationException: boom", 0), 0u);
    EXPECT_EQ(log_.str().back(), '\n');
}

TEST_F(McpServerTest, ToolsCallWithoutAUsableNameIsAnInvalidParamsError) {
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
    std::string input = "\xEF\xBB\xBF{\"id\":1,\"method\":\"ping\"}\r\n\r\n \t \n\n{\"method\":\"ping\"}\n"
                        "{\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"echo\",\"arguments\":{\"say\":\"" +
                        big + "\"}}}\r{\"id\":3,\"method\":\"ping\"}";
    LineReader reader = LineReader::FromText(input);
    std::ostringstream output;
    server_.Run(reader, output, &log_);
    EXPECT_EQ(output.str(), "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n"
                            "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"" +
                                big + "\"}],\"isError\":false}}\n{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":{}}\n");
}

}  // namespace
}  // namespace ormolite
