/*
 * Tests how the window bridge turns one request line into one answer line. Lines are read either
 * as simple `{"tool", "arguments"}` calls or as JSON-RPC, and each is answered in its own form.
 * Server answers and tool results become simple answers whose pictures are written as files. The
 * newest render files are kept by pruning, and the guide is built from the rules and the tool
 * list. The fixture builds a real headless server over an editor session whose rules file sits in
 * a folder of its own, so `Handle` runs the whole path and leaves its pictures in `scratch_`. Its
 * destructor disposes the session and puts the language back to English, because one test switches
 * it to Korean.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "core/automation/AiRules.h"
#include "core/automation/McpServer.h"
#include "core/automation/McpTools.h"
#include "core/base/Guid.h"
#include "core/model/Localizer.h"
#include "core/project/JsonValue.h"
#include "core/workspace/BasicEditorServices.h"
#include "core/workspace/EditorSession.h"
#include "shell/bridge/LiveRequests.h"

namespace ormolite::shell {
namespace {

namespace fs = std::filesystem;

// A folder of its own under the temporary folder, removed afterwards.
class ScratchFolder {
public:
    // Each folder's name carries a fresh Guid, so tests running side by side never share one. The
    // folder itself is not created here; the code under test or the test makes it when needed.
    ScratchFolder() : path_(fs::temp_directory_path() / ("ormolite-live-" + Guid::NewGuid().ToString())) {}
    // The `error_code` form keeps the destructor from throwing when the folder was never made or a
    // file in it cannot be removed.
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }
    // Names returns file names that start with `prefix`, compared case by case. `rfind(prefix, 0)
    // == 0` is a starts-with test, and an empty prefix matches every entry. The list is sorted, so
    // expected vectors do not depend on the order the directory returns.
    std::vector<std::string> Names(std::string_view prefix = "") const {
        std::vector<std::string> names;
        // A folder that does not exist yields an empty list rather than an exception, because the
        // iterator reports through `missing`.
        std::error_code missing;
        for (const auto& entry : fs::directory_iterator(path_, missing)) {
            std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path path_;
};

// Builds the path from a `u8string`, so the answer's UTF-8 bytes are read as UTF-8 and not in the
// platform's narrow encoding.
fs::path PathOf(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The headless server as the window's bridge has it: the whole tool set over a session.
class LiveRequestsTest : public ::testing::Test {
protected:
    // The session is disposed before any member is destroyed. The language is reset because
    // `Localizer::SetCurrent` is a static setting that would otherwise carry the Korean choice
    // into later tests.
    ~LiveRequestsTest() override {
        session_.Dispose();
        Localizer::SetCurrent(Language::English);
    }
    // Every request handled through the fixture writes its pictures into `scratch_`, which is
    // where the tests look for them.
    std::string Handle(std::string_view line) { return LiveRequests::Handle(server_, &rules_, line, scratch_.Path()); }

    // Member order is construction order and it matters here: `rules_` needs `rulesFolder_`,
    // `session_` needs `services_`, `tools_` needs `session_`, and `server_` needs both `tools_`
    // and `rules_`.
    ScratchFolder scratch_;
    ScratchFolder rulesFolder_;
    // The rules file lies in a folder that no one creates unless a test does. So the fallback text
    // "Be kind to layers." is what the guide shows, both then and when the file holds only blanks.
    AiRules rules_{rulesFolder_.Path() / "ai-rules.md", [] { return std::string("Be kind to layers."); }};
    BasicEditorServices services_;
    EditorSession session_{services_, true};
    McpTools tools_{session_};
    McpServer server_{tools_, "1.2.3", &rules_, [] { return std::string("## How to work"); }};
};

TEST(LiveRequestsFormsTest, CalledFindsTheToolAndItsSteps) {
    struct Case {
        std::string line;
        std::optional<CalledTool> called;
        bool jsonRpc;
    };
    // Each case gives the tool found, if any, and whether the line counts as JSON-RPC. Steps round
    // half to even: 2.5 gives 2 and 3.5 gives 4. A negative count is kept as it is. A string
    // count, or `steps` outside `arguments`, gives no steps, and 1e999 becomes infinity. Any
    // `method` member, even null, makes the line JSON-RPC, but only `tools/call` with a string
    // `params.name` names a tool. A leading byte order mark is skipped.
    const Case cases[] = {
        {R"({"tool":"render"})", CalledTool{"render", std::nullopt}, false},
        {R"({"tool":""})", CalledTool{"", std::nullopt}, false},
        {R"({"tool":"undo","arguments":{"steps":5}})", CalledTool{"undo", 5.0}, false},
        {R"({"tool":"undo","arguments":{"steps":2.5}})", CalledTool{"undo", 2.0}, false},
        {R"({"tool":"undo","arguments":{"steps":3.5}})", CalledTool{"undo", 4.0}, false},
        {R"({"tool":"undo","arguments":{"steps":-3}})", CalledTool{"undo", -3.0}, false},
        {R"({"tool":"undo","arguments":{"steps":"5"}})", CalledTool{"undo", std::nullopt}, false},
        {R"({"tool":"undo","steps":5})", CalledTool{"undo", std::nullopt}, false},
        {R"({"tool":"redo","arguments":{"steps":1e999}})", CalledTool{"redo", HUGE_VAL}, false},
        {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"undo","arguments":{"steps":2}}})",
         CalledTool{"undo", 2.0}, true},
        {R"({"method":"tools/call","params":{"name":"render"}})", CalledTool{"render", std::nullopt}, true},
        {R"({"method":"tools/call","params":{"name":5}})", std::nullopt, true},
        {R"({"method":"tools/call","params":"render"})", std::nullopt, true},
        {R"({"method":"tools/list","tool":"render"})", std::nullopt, true},
        {R"({"method":null})", std::nullopt, true},
        {R"({"tool":5})", std::nullopt, false},
        {R"({"x":1})", std::nullopt, false},
        {"[1,2]", std::nullopt, false},
        {"hello", std::nullopt, false},
        {"", std::nullopt, false},
        {"\xEF\xBB\xBF{\"tool\":\"render\"}", CalledTool{"render", std::nullopt}, false},
    };
    // Both questions are put to the same line, because the two functions read the line on their
    // own.
    for (const Case& c : cases) {
        EXPECT_EQ(LiveRequests::Called(c.line), c.called) << c.line;
        EXPECT_EQ(LiveRequests::IsJsonRpc(c.line), c.jsonRpc) << c.line;
    }
}

TEST(LiveRequestsFormsTest, BridgeAnswersTakeTheFormOfTheLine) {
    struct Case {
        std::string line;
        bool isError;
        std::string answer;
    };
    const Case cases[] = {
        {R"({"tool":"undo"})", false, R"({"ok":true,"text":"Done \u0022here\u0022","images":[]})"},
        {R"({"tool":"undo"})", true, R"({"ok":false,"text":"Done \u0022here\u0022","images":[]})"},
        {"not json", true, R"({"ok":false,"text":"Done \u0022here\u0022","images":[]})"},
        {R"({"jsonrpc":"2.0","id":"a7","method":"tools/call"})", false,
         R"({"jsonrpc":"2.0","id":"a7","result":{"content":[{"type":"text","text":"Done \u0022here\u0022"}],"isError":false}})"},
        {R"({"jsonrpc":"2.0","id":1.50,"method":"x"})", true,
         R"({"jsonrpc":"2.0","id":1.50,"result":{"content":[{"type":"text","text":"Done \u0022here\u0022"}],"isError":true}})"},
        {R"({"method":"tools/call","params":{"name":"undo"}})", false,
         R"({"jsonrpc":"2.0","id":null,"result":{"content":[{"type":"text","text":"Done \u0022here\u0022"}],"isError":false}})"},
    };
    for (const Case& c : cases) EXPECT_EQ(LiveRequests::Answer(c.line, "Done \"here\"", c.isError), c.answer) << c.line;
}

TEST(LiveRequestsFormsTest, SimpleAndEnvelopeWriteTheirMembersInOrder) {
    // Members come out in the order ok, text, images. A newline in the text is escaped as `\n`,
    // and a missing text is written as null.
    EXPECT_EQ(LiveRequests::Simple(true, "a\nb", {"/t/x.png", "/t/y.jpg"}),
              R"({"ok":true,"text":"a\nb","images":["/t/x.png","/t/y.jpg"]})");
    EXPECT_EQ(LiveRequests::Simple(false, std::nullopt, {}), R"({"ok":false,"text":null,"images":[]})");
    // Envelope writes `jsonrpc` first and then whatever the callback writes, so an empty callback
    // leaves only that member.
    EXPECT_EQ(LiveRequests::Envelope([](JsonWriter&) {}, false), R"({"jsonrpc":"2.0"})");
}

TEST_F(LiveRequestsTest, EveryFormOfRequestIsAnsweredInItsOwnForm) {
    const std::string usage = R"({"ok":false,"text":"Send {\u0022tool\u0022: \u0022name\u0022, \u0022arguments\u0022: {...}}, or {\u0022tool\u0022: \u0022guide\u0022} to read how.","images":[]})";
    struct Case {
        std::string line;
        std::string answer;
    };
    // Lines that parse as JSON but name no tool get the usage text. A ping with an id is answered
    // like the server's own. A ping without an id is a notification and gets an empty answer.
    // `arguments` that are not an object are read as none.
    const Case cases[] = {
        {"[1,2]", usage},
        {R"({"x":1})", usage},
        {R"({"tool":""})", usage},
        {R"({"tool":5})", usage},
        {"7", usage},
        {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", R"({"jsonrpc":"2.0","id":7,"result":{}})"},
        {R"({"jsonrpc":"2.0","method":"ping"})", ""},
        {R"({"tool":"nope"})", R"({"ok":false,"text":"No tool \u0027nope\u0027.","images":[]})"},
        {R"({"tool":"list_documents","arguments":[1]})", R"({"ok":true,"text":"No documents are open.","images":[]})"},
    };
    for (const Case& c : cases) EXPECT_EQ(Handle(c.line), c.answer) << c.line;

    // The same ping answered exactly as the server answers it.
    EXPECT_EQ(Handle(R"({"jsonrpc":"2.0","id":7,"method":"ping"})"),
              *server_.Handle(R"({"jsonrpc":"2.0","id":7,"method":"ping"})", nullptr));
    // Broken JSON, a trailing comma, and a string with a byte that is not UTF-8 all get `ok:false`
    // with text starting "Not JSON: ".
    for (std::string_view line : std::initializer_list<std::string_view>{"hello", "{\"tool\":", "{\"tool\":\"x\",}", "{\"a\":\"\xFF\"}"}) {
        const JsonValue answer = JsonValue::Parse(Handle(line));
        EXPECT_FALSE(answer.Find("ok")->GetBool()) << line;
        EXPECT_EQ(answer.Find("text")->GetString().rfind("Not JSON: ", 0), 0u) << line;
    }
    // Arrays nested 65 deep are refused the same way as other text the parser will not take, so
    // the nesting limit lies at or below that depth.
    std::string deep(65, '[');
    deep += std::string(65, ']');
    EXPECT_EQ(JsonValue::Parse(Handle(deep)).Find("text")->GetString().rfind("Not JSON: ", 0), 0u);
}

TEST_F(LiveRequestsTest, TheGuideIsBuiltInButAGuideTopicGoesToTheTool) {
    // The built-in guide is compared with `LiveRequests::Guide` itself, so this checks how it is
    // routed, not its wording.
    const JsonValue guide = JsonValue::Parse(Handle(R"({"tool":"guide"})"));
    EXPECT_TRUE(guide.Find("ok")->GetBool());
    EXPECT_EQ(guide.Find("text")->GetString(), LiveRequests::Guide(server_, &rules_));
    EXPECT_TRUE(guide.Find("images")->Items().empty());
    // Arguments without a topic still mean the built-in guide.
    EXPECT_EQ(Handle(R"({"tool":"guide","arguments":{"x":1}})"), Handle(R"({"tool":"guide"})"));

    // With a `topic` argument the call goes to the guide tool, whose answer is the localized topic
    // text.
    const JsonValue topic = JsonValue::Parse(Handle(R"({"tool":"guide","arguments":{"topic":"design"}})"));
    EXPECT_TRUE(topic.Find("ok")->GetBool());
    EXPECT_EQ(topic.Find("text")->GetString(), Localizer::Text(TextKey::AiTopicDesign));
}

TEST_F(LiveRequestsTest, ASimpleRequestRunsTheToolAndItsPictureGoesToAFile) {
    // A small 4×3 document is made first, so `render` has something to draw.
    ASSERT_EQ(JsonValue::Parse(Handle(R"({"tool":"new_document","arguments":{"width":4,"height":3,"background":"#FF0000"}})"))
                  .Find("ok")->GetBool(), true);
    const JsonValue answer = JsonValue::Parse(Handle(R"({"tool":"render"})"));
    EXPECT_TRUE(answer.Find("ok")->GetBool());
    EXPECT_FALSE(answer.Find("text")->GetString().empty());
    ASSERT_EQ(answer.Find("images")->Items().size(), 1u);
    const fs::path image = PathOf(answer.Find("images")->Items()[0].GetString());
    EXPECT_EQ(image.parent_path(), scratch_.Path());
    EXPECT_EQ(image.extension(), ".png");
    // Only the first eight bytes are checked against the PNG file signature, which proves the
    // picture was written as PNG, not what it shows.
    EXPECT_EQ(ReadFile(image).substr(0, 8), "\x89PNG\r\n\x1A\n");

    // The 21st answer leaves the 20 newest.
    for (int i = 0; i < 20; ++i) Handle(R"({"tool":"render"})");
    // Only names starting with "render-" are counted. After 21 renders, 20 files remain and the
    // first file is gone.
    const std::vector<std::string> left = scratch_.Names("render-");
    EXPECT_EQ(left.size(), 20u);
    EXPECT_FALSE(fs::exists(image));
}

TEST(LiveRequestsImagesTest, ImageNamesCarryTheTimeAndTheCounter) {
    // The name holds an 8-digit date, a 6-digit time and 3 digits of milliseconds, then the
    // counter padded to at least six digits. So 42 becomes 000042, while 1234567 keeps all seven
    // digits. PNG gives .png, JPEG gives .jpg, and any other or empty type gives .bin.
    const std::regex form(R"(render-\d{8}-\d{6}-\d{3}-(\d{6,})\.(png|jpg|bin))");
    const struct {
        std::string mime;
        uint64_t counter;
        std::string tail;
    } cases[] = {{"image/png", 1, "-000001.png"}, {"image/jpeg", 42, "-000042.jpg"}, {"image/gif", 7, "-000007.bin"},
                 {"", 1234567, "-1234567.bin"}};
    for (const auto& c : cases) {
        const std::string name = LiveRequests::ImageFileName(c.mime, c.counter);
        EXPECT_TRUE(std::regex_match(name, form)) << name;
        EXPECT_EQ(name.substr(name.size() - c.tail.size()), c.tail);
    }
}

TEST(LiveRequestsImagesTest, SimplifyGathersTextsAndWritesPictures) {
    ScratchFolder scratch;
    // The folder is two levels below a folder that exists, so Simplify must create the missing
    // levels.
    const fs::path folder = scratch.Path() / "nested" / "ormolite-ai";  // made when missing
    struct Case {
        std::optional<std::string> answer;
        bool ok;
        std::string text;
        std::vector<std::string> files;  // extension and contents of each image, in order
    };
    // No answer gives "No answer." An error gives its message, an empty text when the message is
    // null, and "Failed." when there is none. `isError` makes `ok` false, and text items are
    // joined with CRLF. In the picture case, six items yield three files: an item with data but no
    // type is still written as .bin, while data that is not base64 and an image without data write
    // nothing.
    const Case cases[] = {
        {std::nullopt, false, "No answer.", {}},
        {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"Bad call."}})", false, "Bad call.", {}},
        {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":null}})", false, "", {}},
        {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602}})", false, "Failed.", {}},
        {R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"one"},{"type":"text","text":"two"}],"isError":false}})",
         true, "one\r\ntwo", {}},
        {R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":""},{"type":"text","text":"b"},{"type":"text"}],"isError":true}})",
         false, "b\r\n", {}},  // a text item without text still gets its line break
        {R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"image","data":"aGk=","mimeType":"image/png"},)"
         R"({"type":"text","text":"t"},{"type":"image","data":"eA==","mimeType":"image/jpeg"},{"data":"eXk="},)"
         R"({"type":"image","data":"!!"},{"type":"image"}]}})",
         true, "t", {".png:hi", ".jpg:x", ".bin:yy"}},
        {R"({"jsonrpc":"2.0","id":1,"result":{}})", true, "", {}},
    };
    for (const Case& c : cases) {
        // Simplify takes the server's optional answer text and returns a simple answer, which is
        // parsed back so each member can be checked.
        const JsonValue answer = JsonValue::Parse(LiveRequests::Simplify(c.answer, folder));
        EXPECT_EQ(answer.Find("ok")->GetBool(), c.ok) << c.answer.value_or("none");
        EXPECT_EQ(answer.Find("text")->GetString(), c.text) << c.answer.value_or("none");
        std::vector<std::string> files;
        for (const JsonValue path : answer.Find("images")->Items()) {
            const fs::path file = PathOf(path.GetString());
            EXPECT_EQ(file.parent_path(), folder);
            files.push_back(file.extension().string() + ":" + ReadFile(file));
        }
        EXPECT_EQ(files, c.files) << c.answer.value_or("none");
    }
}

// Pruning matches the prefix without regard to case, so "RENDER-b" counts. The subfolder and
// "other.png" are never touched.
TEST(LiveRequestsImagesTest, PruneKeepsTheNewestRenderFilesOnly) {
    ScratchFolder scratch;
    fs::create_directories(scratch.Path() / "render-folder");
    const auto now = fs::file_time_type::clock::now();
    // name, age in seconds
    const std::pair<std::string, int> files[] = {{"render-a", 5}, {"RENDER-b", 1}, {"render-c", 3}, {"render-d", 3},
                                                 {"other.png", 100}, {"render-e", 9}};
    for (const auto& [name, age] : files) {
        // Each file is written first and then given its age, so the modification times are set by
        // the test and not by when the files were written.
        std::ofstream(scratch.Path() / name) << name;
        fs::last_write_time(scratch.Path() / name, now - std::chrono::seconds(age));
    }
    LiveRequests::Prune(scratch.Path(), 2);
    // Newest first: RENDER-b (1 s), then render-d before render-c (same time, names descending).
    EXPECT_EQ(scratch.Names(), (std::vector<std::string>{"RENDER-b", "other.png", "render-d", "render-folder"}));
    // Keeping zero removes every render file that is left.
    LiveRequests::Prune(scratch.Path(), 0);
    EXPECT_EQ(scratch.Names(), (std::vector<std::string>{"other.png", "render-folder"}));
    LiveRequests::Prune(scratch.Path() / "missing", 0);  // nothing to do, no failure
}

TEST_F(LiveRequestsTest, TheGuideHoldsTheRulesAndEveryToolInBothLanguages) {
    // The guide uses CRLF line breaks throughout, never has two blank lines in a row, and ends
    // with a line break. These checks pin its fixed English text, the pipe example and the rules
    // section.
    const std::string english = LiveRequests::Guide(server_, &rules_);
    EXPECT_EQ(english.rfind("# Ormolite — working in the open editor window\r\n\r\nEdits appear in the window", 0), 0u);
    EXPECT_NE(english.find("Quote a value with spaces. `ormolite` alone prints this guide.\r\n```\r\normolite get_document\r\n"
                           "ormolite new_document width=1080 height=1350 background=#101010\r\n"
                           "ormolite add_text text=\"Hello world\" x=100 y=200 size=72 color=#E02020\r\n"
                           "ormolite edit_text layer=Title start=0 end=5 size=120\r\normolite render\r\n```\r\nIt prints"),
              std::string::npos);
    EXPECT_NE(english.find("to the named pipe \\\\.\\pipe\\ormolite-korean-win and read one line back, for example with "
                           "this PowerShell function:\r\n```powershell\r\nfunction Ormolite([string]$json) { $p = "),
              std::string::npos);
    EXPECT_NE(english.find("$r.ReadLine() } finally { $p.Dispose() } }\r\nOrmolite '{\"tool\":\"add_text\",\"arguments\":"
                           "{\"text\":\"Hello\",\"x\":100,\"y\":200,\"size\":72}}'\r\n```\r\n\r\nOrmolite is a layered"),
              std::string::npos);
    EXPECT_NE(english.find("## Rules — set by the person who uses this editor. Follow them.\r\n\r\nBe kind to layers.\r\n\r\n"
                           "## Connection troubleshooting\n"),
              std::string::npos);
    EXPECT_NE(english.find("exit code.\r\n\r\n## Tools (* = required)\r\n- "), std::string::npos);
    EXPECT_EQ(english.find("\r\n\r\n\r\n"), std::string::npos);
    EXPECT_EQ(english.substr(english.size() - 2), "\r\n");

    // Every tool of the list, in order, each followed by its arguments.
    size_t at = english.find("## Tools (* = required)\r\n");
    // Each search starts just after the previous match, so the tools must appear in exactly the
    // order `Tools()` lists them, each on a line beginning "- name: ".
    for (const ToolDefinition& tool : tools_.Tools()) {
        const size_t found = english.find("\r\n- " + tool.Name + ": ", at);
        ASSERT_NE(found, std::string::npos) << tool.Name;
        at = found + 1;
    }
    EXPECT_NE(english.find("\r\n- new_document: "), std::string::npos);
    EXPECT_NE(english.find("\r\n    - width* (integer) "), std::string::npos);
    EXPECT_NE(english.find("\r\n    - text* (string) "), std::string::npos);

    // Without rules there is no rules section; in Korean the fixed texts change and the tools do not.
    const std::string bare = LiveRequests::Guide(server_, nullptr);
    EXPECT_EQ(bare.find("## Rules"), std::string::npos);
    Localizer::SetCurrent(Language::Korean);
    const std::string korean = LiveRequests::Guide(server_, &rules_);
    EXPECT_EQ(korean.rfind(std::string(Localizer::Text(TextKey::AiShellGuideTitle)) + "\r\n\r\n", 0), 0u);
    EXPECT_NE(korean.find(std::string(Localizer::Text(TextKey::AiShellGuideTools)) + "\r\n- "), std::string::npos);
    EXPECT_EQ(korean.find("## Tools (* = required)"), std::string::npos);
    // From the first tool line onward, the Korean guide is byte for byte the English one; only the
    // headings before it are localized.
    EXPECT_EQ(korean.substr(korean.find("\r\n- ")), english.substr(english.find("\r\n- ")));
}

TEST_F(LiveRequestsTest, TheGuideShowsTheDefaultRulesWhenTheFileIsEmpty) {
    // The folder is created here because the scratch folder does not exist yet. A file of only
    // blanks still falls back to the default rules, while real content replaces them.
    fs::create_directories(rulesFolder_.Path());
    std::ofstream(rulesFolder_.Path() / "ai-rules.md") << "  \r\n";
    EXPECT_NE(LiveRequests::Guide(server_, &rules_).find("Follow them.\r\n\r\nBe kind to layers.\r\n"), std::string::npos);
    std::ofstream(rulesFolder_.Path() / "ai-rules.md") << "Only blue.\n";
    EXPECT_NE(LiveRequests::Guide(server_, &rules_).find("Follow them.\r\n\r\nOnly blue.\r\n"), std::string::npos);
}

// A simple request calls its tool directly rather than through a JSON-RPC round trip; the answer is the
// one the round trip gave. Two sessions run the same calls, one each way.
TEST_F(LiveRequestsTest, ASimpleRequestIsAnsweredAsItsJsonRpcTwinWouldBe) {
    // The twin has its own folder, services and session, so the two ways never share documents,
    // undo history or pictures while each runs the same calls in the same order.
    ScratchFolder twinFolder;
    BasicEditorServices services;
    EditorSession session(services, true);
    McpTools tools(session);
    McpServer twin(tools, "1.2.3", &rules_, [] { return std::string("## How to work"); });
    // The answer with each picture's path replaced by its bytes, and the layers' new ids by one mark.
    const auto contents = [](const std::string& answer) {
        const JsonValue value = JsonValue::Parse(answer);
        std::string pictures;
        for (const JsonValue path : value.Find("images")->Items()) pictures += "|" + ReadFile(PathOf(path.GetString()));
        // Layer ids are Guids that differ between the two sessions, so they are replaced before
        // the texts are compared.
        static const std::regex id("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
        return std::to_string(value.Find("ok")->GetBool()) + " " +
               std::regex_replace(std::string(value.Find("text")->GetString()), id, "<id>") + pictures;
    };
    // The calls include refusals: an invalid opacity, an unknown tool, and `arguments` that are
    // not an object. For the last, the twin is sent `{}`, because the simple form reads such
    // `arguments` as none.
    const std::pair<std::string, std::string> calls[] = {
        {"new_document", R"({"width":6,"height":4,"background":"#3366FF","name":"Twin"})"},
        {"add_layer", R"({"name":"Ink","opacity":"x"})"},  // refused by the tool
        {"add_layer", R"({"name":"Ink"})"},
        {"nope", "{}"},
        {"list_documents", "[1]"},  // arguments that are not an object read as none
        {"list_documents", "null"},
        {"render", R"({"max_size":3})"},
        {"get_document", "{}"},
        {"undo", R"({"steps":5})"},
    };
    for (const auto& [tool, arguments] : calls) {
        const std::string simple = Handle(R"({"tool":")" + tool + R"(","arguments":)" + arguments + "}");
        // The twin's JSON-RPC answer is simplified into its own folder, so both results have the
        // same form, and their pictures are compared by bytes rather than by path.
        const std::string jsonRpc = LiveRequests::Simplify(
            twin.Handle(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + tool + R"(","arguments":)" +
                            (arguments == "[1]" || arguments == "null" ? "{}" : arguments) + "}}",
                        nullptr),
            twinFolder.Path());
        EXPECT_EQ(contents(simple), contents(jsonRpc)) << tool;
    }
    // The local session is disposed explicitly, as the fixture does for its own.
    session.Dispose();
}

// This is the same conversion applied directly to a ToolResult, without JSON in between.
TEST(LiveRequestsImagesTest, SimplifyingAToolResultJoinsItsTextsAndWritesItsPictures) {
    ScratchFolder scratch;
    const auto bytes = [](std::vector<uint8_t> b) { return std::make_shared<const std::vector<uint8_t>>(std::move(b)); };
    struct Case {
        std::string name;
        ToolResult result;
        bool ok;
        std::string text;
        std::vector<std::string> files;
    };
    ToolResult withPictures;
    // Six items, three files: a JPEG type gives .jpg, no MIME type gives .bin, and an image with
    // null bytes writes nothing. A text item holding bytes but no text still adds its CRLF, which
    // is why the expected text is "t\r\n".
    withPictures.Content = {ToolContent::Png(bytes({'h', 'i'})), ToolContent::OfText("t"),
                            ToolContent{"image", std::nullopt, bytes({'x'}), "image/jpeg"},
                            ToolContent{"image", std::nullopt, bytes({'y', 'y'}), std::nullopt},
                            ToolContent{"image", std::nullopt, nullptr, "image/png"},
                            ToolContent{"text", std::nullopt, bytes({'z'}), std::nullopt}};
    // An error result joins its first text with the one added after it, and `ok` is false.
    ToolResult failed = ToolResult::Error("No tool 'x'.");
    failed.Content.push_back(ToolContent::OfText("second"));
    const Case cases[] = {
        {"texts", withPictures, true, "t\r\n", {".png:hi", ".jpg:x", ".bin:yy"}},
        {"error", failed, false, "No tool 'x'.\r\nsecond", {}},
        // Bytes from outside that are not UTF-8 reach the answer as U+FFFD, as the server writes them.
        {"foreign", ToolResult::Text("caf\xE9"), true, "caf\uFFFD", {}},
        {"empty", ToolResult(), true, "", {}},
    };
    for (const Case& c : cases) {
        const JsonValue answer = JsonValue::Parse(LiveRequests::Simplify(c.result, scratch.Path()));
        EXPECT_EQ(answer.Find("ok")->GetBool(), c.ok) << c.name;
        EXPECT_EQ(answer.Find("text")->GetString(), c.text) << c.name;
        std::vector<std::string> files;
        for (const JsonValue path : answer.Find("images")->Items())
            files.push_back(PathOf(path.GetString()).extension().string() + ":" + ReadFile(PathOf(path.GetString())));
        EXPECT_EQ(files, c.files) << c.name;
    }
}

}  // namespace
}  // namespace ormolite::shell
