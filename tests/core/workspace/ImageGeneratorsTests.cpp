// The image generators' own rules over a recording platform: how a template becomes an argument vector,
// how placeholders are filled (and never refilled from the prompt), which generator the environment
// chooses, the PATH search, the web service's request and answers, and the command's outcomes.
#include "core/workspace/ImageGenerators.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <regex>

#include "core/base/Base64.h"
#include "core/automation/ToolDefinition.h"
#include "tests/TestSupport.h"
#include "tests/core/automation/ToolTestSupport.h"

namespace ormolite {
namespace {

using testing::RefusalOf;

// Answers from tables and records what the generators ask of it. `run` may act inside the work folder.
class RecordingPlatform final : public ImageGeneratorPlatform {
public:
    // Environment variables that the generators read through Variable, PATH included.
    std::map<std::string, std::string> Variables;
    std::filesystem::path Temporary = std::filesystem::temp_directory_path();
    // Optional action for Run; it receives the work folder, so a case can leave files there as the
    // command would.
    std::function<ProcessOutcome(std::span<const std::string>, const std::filesystem::path&)> OnRun;
    HttpAnswer Answer;
    // The record of the last Run and PostJson calls; these fields are mutable because the
    // overrides are const.
    mutable std::vector<std::string> LastArguments;
    mutable std::filesystem::path LastFolder;
    mutable std::vector<std::string> LastHidden;
    mutable std::string LastUrl, LastKey, LastBody;

    std::optional<std::string> Variable(std::string_view name) const override {
        auto it = Variables.find(std::string(name));
        return it == Variables.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    // Uses ';' and the .exe, .cmd and .bat suffixes whatever the host, so the PATH search behaves
    // the same on every host.
    char PathSeparator() const override { return ';'; }
    std::vector<std::string> ProgramFiles(std::string_view name) const override {
        return {std::string(name) + ".exe", std::string(name) + ".cmd", std::string(name) + ".bat"};
    }
    std::filesystem::path TemporaryFolder() const override { return Temporary; }
    // create_directory returns false when the folder already exists, so a name clash counts as
    // failure.
    bool MakePrivateFolder(const std::filesystem::path& folder) const override {
        return std::filesystem::create_directory(folder);
    }
    ProcessOutcome Run(std::span<const std::string> arguments, const std::filesystem::path& folder,
                       std::span<const std::string_view> hidden, std::chrono::seconds) const override {
        LastArguments.assign(arguments.begin(), arguments.end());
        LastFolder = folder;
        LastHidden.assign(hidden.begin(), hidden.end());
        // Without OnRun, a run counts as finished with exit code 0 and no output.
        return OnRun ? OnRun(arguments, folder) : ProcessOutcome{true, 0, "", ""};
    }
    HttpAnswer PostJson(const std::string& url, const std::string& key, const std::string& body,
                        std::chrono::seconds) const override {
        LastUrl = url;
        LastKey = key;
        LastBody = body;
        // Answers every post with the one answer that was set.
        return Answer;
    }
};

// Writes the bytes as given and creates any missing parent folders.
void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ImageGeneratorsTest, TemplatesSplitIntoArgumentsBeforeAnythingIsFilled) {
    struct Case {
        std::string Template;
        std::vector<std::string> Arguments;
    } cases[] = {
        {"gen {prompt} {output}", {"gen", "{prompt}", "{output}"}},
        {"  gen   -o  {output}  ", {"gen", "-o", "{output}"}},
        {R"("C:\Program Files\gen.exe" --size {width}x{height})", {R"(C:\Program Files\gen.exe)", "--size", "{width}x{height}"}},
        {R"(gen "a 'b' c" 'd "e"')", {"gen", "a 'b' c", "d \"e\""}},
        {R"(gen pre"fix {prompt}"post "")", {"gen", "prefix {prompt}post", ""}},
        {"", {}},
    };
    // The cases show the splitting rules: runs of spaces separate arguments, and double or single
    // quotes group text and may sit inside a word. A quote of the other kind inside them stays
    // literal, an empty pair gives an empty argument, and placeholders are left as text for Fill.
    for (const Case& c : cases) EXPECT_EQ(CommandImageGenerator::SplitTemplate(c.Template), c.Arguments) << c.Template;
    // An unclosed quote is refused rather than being taken to the end.
    EXPECT_EQ(RefusalOf([] { CommandImageGenerator::SplitTemplate("gen \"open"); }),
              "The image command has a quotation mark that is not closed.");
    // The Codex template keeps its sentence as one argument, $imagegen untouched (no shell reads it).
    const std::vector<std::string> codex = CommandImageGenerator::SplitTemplate(CommandImageGenerator::CodexTemplate);
    // Index 4 holds the whole instruction with its placeholders still unfilled.
    ASSERT_EQ(codex.size(), 5u);
    EXPECT_EQ(codex[3], "--full-auto");
    EXPECT_EQ(codex[4], "Use $imagegen to create this image: {prompt} The image should be about {width} by {height} "
                        "pixels. Save it as a PNG file at exactly this path: {output} and do nothing else.");
}

TEST(ImageGeneratorsTest, PlaceholdersFillInsideTheirArgumentAndThePromptIsNeverReadAgain) {
    // The argument list is already split, so > is only a plain argument, and {unknown} is no
    // placeholder.
    const std::vector<std::string> split = {"echo", "{prompt}", ">", "{output}", "{width}x{height}{unknown}"};
    struct Case {
        std::string Prompt;
        std::string Filled;
    } cases[] = {
        {"a \"quoted\" word\r\nand a line", "a 'quoted' word  and a line"},
        {"{output} {width} {prompt}", "{output} {width} {prompt}"},
        {"%PATH% $(id) `id` a & echo x; rm -rf ~", "%PATH% $(id) `id` a & echo x; rm -rf ~"},
        {"", ""},
    };
    // The prompt's double quotes become single quotes, and CR and LF each become a space, so CRLF
    // gives two spaces. Placeholder-like text and shell characters in the prompt are kept as
    // typed.
    for (const Case& c : cases) {
        // Each placeholder is replaced inside its own argument, so the prompt stays one argument;
        // width and height become decimal text, and {unknown} stays as it is.
        const std::vector<std::string> filled = CommandImageGenerator::Fill(split, c.Prompt, "/tmp/w/image.png", 640, 480);
        EXPECT_EQ(filled, (std::vector<std::string>{"echo", c.Filled, ">", "/tmp/w/image.png", "640x480{unknown}"}))
            << c.Prompt;
    }
}

TEST(ImageGeneratorsTest, TheEnvironmentChoosesTheGenerator) {
    // A scratch folder that serves as the only real PATH entry.
    const std::filesystem::path bin = ::testing::TempDir() + "ormolite-generator-path";
    std::filesystem::remove_all(bin);
    std::filesystem::create_directories(bin);
    struct Case {
        std::map<std::string, std::string> Variables;
        bool CodexOnPath;
        std::string Name;  // "" for none
    } cases[] = {
        {{}, false, ""},
        {{}, true, "codex"},
        {{{"ORMOLITE_IMAGE_GENERATOR", "  OpenAI "}, {"OPENAI_API_KEY", "k"}, {"ORMOLITE_IMAGE_COMMAND", "gen"}}, false, "openai (gpt-image-2)"},
        {{{"ORMOLITE_IMAGE_GENERATOR", "openai"}, {"ORMOLITE_IMAGE_COMMAND", "gen"}}, false, "command"},
        {{{"ORMOLITE_IMAGE_GENERATOR", "codex"}}, false, "codex"},
        {{{"ORMOLITE_IMAGE_GENERATOR", "command"}, {"ORMOLITE_IMAGE_COMMAND", "  "}, {"OPENAI_API_KEY", "k"}}, false, "openai (gpt-image-2)"},
        {{{"OPENAI_API_KEY", "k"}, {"ORMOLITE_IMAGE_MODEL", "dall-e-3"}}, true, "openai (dall-e-3)"},
        {{{"OPENAI_API_KEY", "k"}, {"ORMOLITE_IMAGE_MODEL", ""}}, false, "openai (gpt-image-2)"},
        {{{"ORMOLITE_IMAGE_GENERATOR", "other"}, {"ORMOLITE_IMAGE_COMMAND", "gen"}, {"OPENAI_API_KEY", "k"}}, true, "command"},
    };
    // The table shows that a named choice, trimmed and compared ignoring case, is taken when it
    // can work and falls back otherwise. Named codex is chosen even when it is not on PATH, and an
    // unrecognised name chose the command over the key. With nothing set, codex is used only if it
    // is on PATH, and the model is gpt-image-2 when it is unset or empty.
    for (const Case& c : cases) {
        RecordingPlatform platform;
        platform.Variables = c.Variables;
        // PATH has empty entries and a quoted folder, so the search must skip blank entries and
        // strip the quotes.
        platform.Variables["PATH"] = c.CodexOnPath ? ";\"" + bin.string() + "\";" : "";
        // codex.cmd is removed, and written again only when the case wants it, so each case sees
        // only its own PATH state.
        std::filesystem::remove(bin / "codex.cmd");
        if (c.CodexOnPath) Write(bin / "codex.cmd", "");
        std::shared_ptr<IImageGenerator> generator = ImageGenerators::FromEnvironment(platform);
        EXPECT_EQ(generator ? generator->Name() : "", c.Name) << c.Name;
    }
    // Each program name in order; the current folder is never searched.
    RecordingPlatform platform;
    platform.Variables["PATH"] = bin.string();
    // Each of the three suffixes is found when it is the only file present.
    for (const char* file : {"codex.exe", "codex.cmd", "codex.bat"}) {
        std::filesystem::remove_all(bin);
        Write(bin / file, "");
        EXPECT_TRUE(ImageGenerators::OnPath(platform, "codex")) << file;
    }
    std::filesystem::remove_all(bin);
    // A file without a suffix is not taken, because only the names from ProgramFiles are tried.
    Write(bin / "codex", "");
    EXPECT_FALSE(ImageGenerators::OnPath(platform, "codex"));
    std::filesystem::remove_all(bin);
}

TEST(ImageGeneratorsTest, SizesAskedOfTheWebService) {
    // The cases place the boundaries: a width-to-height ratio from 1000/1200 up to 1.2 asks for
    // 1024x1024, wider ratios ask for 1536x1024 and taller ones for 1024x1536, and a height of 0
    // counts as wide.
    const std::tuple<int32_t, int32_t, const char*> cases[] = {
        {1200, 1000, "1024x1024"}, {1201, 1000, "1536x1024"}, {1000, 1200, "1024x1024"},
        {833, 1000, "1024x1536"},  {100, 0, "1536x1024"},     {64, 4096, "1024x1536"}};
    for (const auto& [width, height, size] : cases)
        EXPECT_EQ(OpenAiImageGenerator::SizeFor(width, height), size) << width << "x" << height;
}

TEST(ImageGeneratorsTest, TheWebGeneratorPostsAndReadsTheAnswer) {
    RecordingPlatform platform;
    OpenAiImageGenerator generator(platform, "sk-secret", "gpt-image-2", "http://127.0.0.1:9");
    // The bytes include 0 and 255, so the base64 decoding must return them exactly.
    const std::vector<uint8_t> picture = {0x89, 'P', 'N', 'G', 0, 1, 2, 255};
    platform.Answer = {200, "\xEF\xBB\xBF{\"created\": 1, \"data\": [{\"b64_json\": \"" + Base64Encode(picture) + "\"}]}"};
    // 1600 / 900 is wider than 1.2, so the request asks for 1536x1024.
    EXPECT_EQ(generator.Generate("a \"cat\"\n<b>", 1600, 900), picture);
    EXPECT_EQ(platform.LastUrl, "http://127.0.0.1:9/v1/images/generations");
    EXPECT_EQ(platform.LastKey, "sk-secret");
    EXPECT_EQ(platform.LastBody,
              R"({"model":"gpt-image-2","prompt":"a \u0022cat\u0022\n\u003Cb\u003E","size":"1536x1024","n":1})");

    // Error bodies are cut to their first 400 characters in the refusal.
    const std::string longBody(1000, 'x');
    struct Case {
        HttpAnswer Answer;
        std::string Refusal;
    } cases[] = {
        {{401, longBody}, "OpenAI answered 401: " + longBody.substr(0, 400)},
        {{500, ""}, "OpenAI answered 500: "},
        {{199, "early"}, "OpenAI answered 199: early"},
        {{200, R"({"data": []})"}, "OpenAI returned no image."},
        {{200, R"({"data": [{"url": "https://x"}]})"}, "OpenAI returned no image."},
        {{200, R"({"data": [{"b64_json": 5}]})"}, "OpenAI returned no image."},
        {{200, R"([1, 2])"}, "OpenAI returned no image."},
    };
    // Any status other than 200 is refused with the status and the body; an answer whose first
    // data item has no string b64_json is refused as no image.
    for (const Case& c : cases) {
        platform.Answer = c.Answer;
        EXPECT_EQ(RefusalOf([&] { generator.Generate("p", 64, 64); }), c.Refusal) << c.Answer.Body;
    }
    // Unparseable JSON and invalid base64 are not refusals: they escape as JsonError and
    // FormatError.
    platform.Answer = {200, "not json"};
    EXPECT_THROW(generator.Generate("p", 64, 64), JsonError);
    platform.Answer = {200, R"({"data": [{"b64_json": "a*b"}]})"};
    EXPECT_THROW(generator.Generate("p", 64, 64), FormatError);
}

TEST(ImageGeneratorsTest, TheCommandsOutcomesAndTheWorkFolder) {
    RecordingPlatform platform;
    // The work folders are created under this folder, so the test can check where they went.
    platform.Temporary = std::filesystem::path(::testing::TempDir()) / "ormolite-generator-work";
    std::filesystem::create_directories(platform.Temporary);
    // The third argument is the generator's name, which begins the exit message below.
    CommandImageGenerator generator(platform, "gen {output} {prompt}", "command");
    struct Case {
        const char* Name;
        std::function<ProcessOutcome(const std::filesystem::path&)> Act;
        std::string Bytes;    // the answer, or
        std::string Refusal;  // the refusal
    } cases[] = {
        {"image.png, whatever the exit code",
         [](const std::filesystem::path& folder) {
             // image.png is taken over other pictures even when the exit code is not zero.
             Write(folder / "image.png", "PNG!");
             Write(folder / "later.png", "other");
             return ProcessOutcome{true, 1, "", ""};
         },
         "PNG!", ""},
        {"the newest picture in any subfolder, any letter case",
         [](const std::filesystem::path& folder) {
             Write(folder / "a" / "old.webp", "old");
             // The older picture is backdated by an hour so that the newer result.JPG is chosen,
             // and notes.txt is not a picture at all.
             std::filesystem::last_write_time(folder / "a" / "old.webp",
                                              std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
             Write(folder / "b" / "c" / "result.JPG", "JPEG");
             Write(folder / "notes.txt", "text");
             return ProcessOutcome{true, 0, "", ""};
         },
         "JPEG", ""},
        {"no picture: the end of what it said",
         [](const std::filesystem::path&) {
             // The output is 4990 characters followed by END; the refusal keeps only its last 588
             // characters, then a newline and the trimmed error text.
             return ProcessOutcome{true, 3, std::string(4990, 'o') + "END", "  the error  \n"};
         },
         "", "command exited with 3 and left no image. " + std::string(585, 'o') + "END\n  the error"},
        {"too slow",
         [](const std::filesystem::path& folder) {
             Write(folder / "image.png", "late");
             // A run that did not finish is refused even though it wrote an image.
             return ProcessOutcome{false, -1, "", ""};
         },
         "", "the image generator did not finish within five minutes"},
    };
    for (const Case& c : cases) {
        // Each case's action runs as the command, inside the folder the generator chose.
        platform.OnRun = [&](std::span<const std::string>, const std::filesystem::path& folder) { return c.Act(folder); };
        std::vector<uint8_t> bytes;
        // The prompt contains double quotes and {output}, which checks both that the prompt is
        // cleaned and that it is never refilled.
        const std::string refusal = RefusalOf([&] { bytes = generator.Generate("a \"red\" {output}", 64, 64); });
        if (c.Refusal.empty()) {
            EXPECT_EQ(refusal, "(no refusal)") << c.Name;
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.Bytes) << c.Name;
        } else {
            EXPECT_EQ(refusal, c.Refusal) << c.Name;
        }
        // A fresh folder named as promised, in the temporary folder, gone afterwards.
        EXPECT_EQ(platform.LastFolder.parent_path(), platform.Temporary) << c.Name;
        // The folder is named ormolite-image- followed by 32 lowercase hex digits.
        EXPECT_TRUE(std::regex_match(platform.LastFolder.filename().string(), std::regex("ormolite-image-[0-9a-f]{32}")));
        // The folder is removed after every outcome, failures included.
        EXPECT_FALSE(std::filesystem::exists(platform.LastFolder)) << c.Name;
        // The template's {output} becomes image.png in the work folder, written as UTF-8, and the
        // prompt stays one argument.
        EXPECT_EQ(platform.LastArguments,
                  (std::vector<std::string>{"gen", testing::Utf8(platform.LastFolder / "image.png"), "a 'red' {output}"}));
        // The run is asked to hide OPENAI_API_KEY from the command.
        EXPECT_EQ(platform.LastHidden, std::vector<std::string>{"OPENAI_API_KEY"});
    }
}

}  // namespace
}  // namespace ormolite
