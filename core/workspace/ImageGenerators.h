#pragma once
// Image generators: the outside programs and services that make a picture from a prompt for
// generate_image. The editor makes no pictures itself; a generator answers the bytes of one image file.
//
// Two kinds exist. The command generator runs a configured command in a fresh private work folder and
// picks up the image it leaves there (the Codex command-line tool is run this way with a built-in
// template). The web generator posts the prompt to an image service. FromEnvironment chooses one from the
// environment variables, or none.
//
// Safety rules of the command generator, which every platform keeps:
// - No shell ever reads the prompt. The template is split into arguments first (SplitTemplate) and each
//   placeholder is filled inside the one argument it stands in; the program is started directly with that
//   argument vector. Text that a placeholder brings in is never scanned for placeholders again, so a
//   prompt holding "{output}" stays as it is.
// - The child's environment lacks the web service's key (HiddenVariables).
// - The work folder is readable by the user alone and is deleted on every path.
// - After the time limit the child and every process it started are killed.
// The key of the web generator appears in no answer, message or log.
//
// What only the platform can do (spawning, the environment, HTTP) comes through ImageGeneratorPlatform,
// which the Linux and Windows layers implement; the core keeps no OS header.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ormolite {

class IImageGenerator {
public:
    virtual ~IImageGenerator() = default;
    // A short name for messages: "command", "codex" or "openai (<model>)".
    virtual std::string Name() const = 0;
    // The bytes of one image file showing the prompt at about width x height pixels.
    virtual std::vector<uint8_t> Generate(const std::string& prompt, int32_t width, int32_t height) = 0;
};

// What a child process did.
struct ProcessOutcome {
    bool Finished = false;  // false: the limit passed and the whole tree was killed
    int64_t ExitCode = 0;
    std::string Output;  // standard output as read
    std::string Error;   // standard error as read
};

// An answer of an HTTP exchange.
struct HttpAnswer {
    int32_t Status = 0;
    std::string Body;
};

class ImageGeneratorPlatform {
public:
    // Each output of a child keeps at most its last this many bytes: only the end of what it says reaches
    // a message.
    static constexpr size_t KeptOutput = size_t(1) << 20;
    // An answer of the image service larger than this is refused (a picture in base64 is a few MiB).
    static constexpr size_t LargestAnswer = size_t(256) << 20;
    // Appends what a child wrote to `kept`, keeping only the last KeptOutput bytes.
    static void Keep(std::string& kept, std::string_view bytes) {
        kept.append(bytes);
        if (kept.size() > KeptOutput) kept.erase(0, kept.size() - KeptOutput);
    }

    virtual ~ImageGeneratorPlatform() = default;
    // An environment variable of this process; none when unset.
    virtual std::optional<std::string> Variable(std::string_view name) const = 0;
    // The separator of PATH entries (';' on Windows, ':' elsewhere) and the file names a program `name`
    // may have in a PATH folder, in the order they are tried.
    virtual char PathSeparator() const = 0;
    virtual std::vector<std::string> ProgramFiles(std::string_view name) const = 0;
    // The user's temporary folder.
    virtual std::filesystem::path TemporaryFolder() const = 0;
    // Makes `folder` (which must not exist) readable and writable by the current user alone; false
    // when it cannot be made.
    virtual bool MakePrivateFolder(const std::filesystem::path& folder) const = 0;
    // Starts arguments[0] (searched on PATH when it holds no folder) with exactly these arguments, no
    // shell in between, in `folder`, with standard input at its end and both outputs read; the
    // environment of this process without the `hidden` variables. Waits at most `limit`; past it, the
    // child and every process it started are killed. Every process the child started is gone when this
    // returns. Raises ToolException when the program cannot be started or an argument cannot be passed
    // safely (the message names the program, never the arguments).
    virtual ProcessOutcome Run(std::span<const std::string> arguments, const std::filesystem::path& folder,
                               std::span<const std::string_view> hidden, std::chrono::seconds limit) const = 0;
    // POSTs a JSON body with "Authorization: Bearer <key>" to `url`; the whole exchange within `limit`.
    // Failures of the connection raise IoError whose message never holds the key.
    virtual HttpAnswer PostJson(const std::string& url, const std::string& key, const std::string& body,
                                std::chrono::seconds limit) const = 0;
};

class CommandImageGenerator final : public IImageGenerator {
public:
    // The Codex command-line tool's template.
    static constexpr std::string_view CodexTemplate =
        "codex exec --skip-git-repo-check --full-auto \"Use $imagegen to create this image: {prompt} The image "
        "should be about {width} by {height} pixels. Save it as a PNG file at exactly this path: {output} and do "
        "nothing else.\"";
    static constexpr std::chrono::seconds Limit{300};

    // The platform outlives the generator.
    CommandImageGenerator(const ImageGeneratorPlatform& platform, std::string commandTemplate, std::string name);

    std::string Name() const override { return name_; }
    const std::string& Template() const noexcept { return template_; }
    std::vector<uint8_t> Generate(const std::string& prompt, int32_t width, int32_t height) override;

    // The template as an argument vector: white space separates arguments; a part in double or single
    // quotation marks belongs to one argument whatever it holds (the marks themselves are dropped, the
    // other kind of mark inside is kept); backslashes are ordinary characters, so Windows paths need no
    // doubling. An unclosed quotation mark is a ToolException.
    static std::vector<std::string> SplitTemplate(std::string_view commandTemplate);
    // The argument vector with its placeholders filled: in each argument, left to right, "{prompt}" gives
    // the prompt (quotation marks made apostrophes, carriage returns and line feeds made spaces, so a
    // command still sees one line), "{output}" the output path, "{width}" and "{height}" the numbers.
    // What a placeholder brings in is not read again.
    static std::vector<std::string> Fill(std::span<const std::string> arguments, std::string_view prompt,
                                         std::string_view output, int32_t width, int32_t height);

private:
    const ImageGeneratorPlatform* platform_;
    std::string template_;
    std::string name_;
};

class OpenAiImageGenerator final : public IImageGenerator {
public:
    static constexpr std::string_view DefaultBase = "https://api.openai.com";
    static constexpr std::chrono::seconds Limit{300};

    // `base` is the service's scheme and host without a trailing slash (tests pass a local server).
    OpenAiImageGenerator(const ImageGeneratorPlatform& platform, std::string key, std::string model,
                         std::string base = std::string(DefaultBase));

    std::string Name() const override { return "openai (" + model_ + ")"; }
    std::vector<uint8_t> Generate(const std::string& prompt, int32_t width, int32_t height) override;

    // The size to ask for: "1536x1024" when width / max(height, 1) is above 1.2, "1024x1536" below 1/1.2,
    // else "1024x1024".
    static std::string SizeFor(int32_t width, int32_t height);
    // The request body: {"model", "prompt", "size", "n": 1}.
    std::string Body(const std::string& prompt, int32_t width, int32_t height) const;

private:
    const ImageGeneratorPlatform* platform_;
    std::string key_;
    std::string model_;
    std::string base_;
};

struct ImageGenerators {
    // Variables the command generator's child never sees.
    static constexpr std::string_view HiddenVariables[] = {"OPENAI_API_KEY"};

    // The generator the environment asks for (ORMOLITE_IMAGE_GENERATOR, ORMOLITE_IMAGE_COMMAND,
    // OPENAI_API_KEY, ORMOLITE_IMAGE_MODEL), or none.
    static std::shared_ptr<IImageGenerator> FromEnvironment(const ImageGeneratorPlatform& platform);
    // Whether one of the program files of `name` exists in a folder of PATH (entries split at the
    // platform's separator, empty ones skipped, quotation marks at either end removed).
    static bool OnPath(const ImageGeneratorPlatform& platform, std::string_view name);
};

}  // namespace ormolite
