/*
 * Produces picture bytes for a prompt and a size in one of two ways. The first runs a command
 * built from a template and reads back the file it wrote, or else the newest picture it left in
 * its private work folder. The second posts a JSON request to an images endpoint and decodes the
 * base64 picture in the answer. FromEnvironment chooses between them from environment variables,
 * and ChildSees decides which variables a child process keeps. WorkFolder ties the command's
 * folder to one Generate call, so the folder goes however that call ends.
 */
#include "core/workspace/ImageGenerators.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "core/base/Ascii.h"
#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/Utf16.h"
#include "core/project/DocumentFiles.h"
#include "core/project/JsonValue.h"
#include "core/project/JsonWriter.h"
#include "core/workspace/ToolException.h"

namespace ormolite {

namespace {

// A picture file larger than this is not a picture the editor could open anyway.
constexpr uintmax_t kLargestImageFile = uintmax_t(1) << 30;

// Goes through u8string so the path comes out as UTF-8 bytes whatever the platform's narrow
// encoding, for messages and command arguments.
std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The size is checked before the buffer is allocated, so an oversized file fails without a large
// allocation. A file that shrinks between the size query and the read makes the read fail and
// raises IoError.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error) throw IoError("The image generator's file " + Utf8Of(path) + " cannot be read: " + error.message());
    if (size > kLargestImageFile) throw IoError("The image generator's file is larger than 1 GiB.");
    std::ifstream stream(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!stream || !stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        throw IoError("The image generator's file " + Utf8Of(path) + " cannot be read.");
    return bytes;
}

// The newest picture file anywhere under the folder (links to folders are not followed); the first
// found among equal times.
std::optional<std::filesystem::path> NewestPicture(const std::filesystem::path& folder) {
    // The iterator stops at the first error, including failing to open the folder, and keeps what
    // was found so far; an error on one entry only skips that entry. Extensions match without
    // regard to case, so "Photo.JPG" counts.
    std::optional<std::filesystem::path> best;
    std::filesystem::file_time_type bestTime{};
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::error_code entryError;
        if (!it->is_regular_file(entryError)) continue;
        const std::string extension = AsciiLowered(Utf8Of(it->path().extension()));
        if (extension != ".png" && extension != ".jpg" && extension != ".jpeg" && extension != ".webp") continue;
        const auto time = it->last_write_time(entryError);
        if (entryError) continue;
        if (!best || time > bestTime) {
            best = it->path();
            bestTime = time;
        }
    }
    return best;
}

// The last `count` characters (UTF-16 units, never half a pair) of the text.
std::string LastCharacters(std::string_view text, int32_t count) {
    // Counted in UTF-16 units, not bytes: with 1000 units and a count of 600, the text from unit
    // 400 on is kept.
    const int32_t length = Utf16Length(text);
    return length <= count ? std::string(text) : Utf16Substring(text, length - count, count);
}

// Deletes the work folder on every path out of Generate; a folder that cannot be deleted is left.
class WorkFolder {
public:
    // The name carries a fresh GUID's 32 hex digits, so generations running at once get separate
    // folders. When MakePrivateFolder fails the constructor throws, the destructor never runs, and
    // nothing is removed.
    WorkFolder(const ImageGeneratorPlatform& platform) {
        path_ = platform.TemporaryFolder() / DocumentFiles::PathOf("ormolite-image-" + Hex32(Guid::NewGuid()));
        if (!platform.MakePrivateFolder(path_))
            throw IoError("The image generator's work folder " + Utf8Of(path_) + " cannot be made.");
    }
    // Takes an error_code so the destructor never throws, even while an exception from Generate is
    // passing through.
    ~WorkFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const std::filesystem::path& Path() const noexcept { return path_; }

private:
    static std::string Hex32(const Guid& guid) {
        std::string text = guid.ToString();
        text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
        return text;
    }
    std::filesystem::path path_;
};

}  // namespace

// ---- the command generator

CommandImageGenerator::CommandImageGenerator(const ImageGeneratorPlatform& platform, std::string commandTemplate,
                                             std::string name)
    : platform_(&platform), template_(std::move(commandTemplate)), name_(std::move(name)) {}

// Splits on white space as a shell would, with single or double quotes grouping but no escapes.
// Inside quotes the other quote mark is literal. Quotes may sit inside a word and join it, so a"b
// c"d gives the one argument "ab cd". An empty pair "" still yields an empty argument, because it
// sets inArgument.
std::vector<std::string> CommandImageGenerator::SplitTemplate(std::string_view text) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    char quote = 0;
    for (char c : text) {
        if (quote != 0) {
            if (c == quote) quote = 0;
            else current += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            inArgument = true;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (inArgument) arguments.push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (quote != 0) throw ToolException("The image command has a quotation mark that is not closed.");
    if (inArgument) arguments.push_back(std::move(current));
    return arguments;
}

// Fills placeholders after splitting, so a prompt with spaces stays one argument. Its double
// quotes become single quotes and its line breaks become spaces. At each position the first
// matching placeholder wins, and filled text is not scanned again, so a prompt containing
// "{output}" stays literal. Example: "--size={width}x{height}" with 800 and 600 gives
// "--size=800x600".
std::vector<std::string> CommandImageGenerator::Fill(std::span<const std::string> arguments, std::string_view prompt,
                                                     std::string_view output, int32_t width, int32_t height) {
    std::string oneLine(prompt);
    for (char& c : oneLine) {
        if (c == '"') c = '\'';
        else if (c == '\r' || c == '\n') c = ' ';
    }
    const std::pair<std::string_view, std::string> values[] = {
        {"{prompt}", oneLine}, {"{output}", std::string(output)}, {"{width}", std::to_string(width)},
        {"{height}", std::to_string(height)}};
    std::vector<std::string> filled;
    filled.reserve(arguments.size());
    for (const std::string& argument : arguments) {
        std::string out;
        for (size_t i = 0; i < argument.size();) {
            bool replaced = false;
            for (const auto& [placeholder, value] : values) {
                if (argument.compare(i, placeholder.size(), placeholder) == 0) {
                    out += value;
                    i += placeholder.size();
                    replaced = true;
                    break;
                }
            }
            if (!replaced) out += argument[i++];
        }
        filled.push_back(std::move(out));
    }
    return filled;
}

std::vector<uint8_t> CommandImageGenerator::Generate(const std::string& prompt, int32_t width, int32_t height) {
    const std::vector<std::string> split = SplitTemplate(template_);
    if (split.empty()) throw ToolException("The image command is empty.");
    // Made only after the template has split without error, so a bad or empty template leaves no
    // folder behind. It is removed when Generate returns or throws.
    const WorkFolder folder(*platform_);
    const std::filesystem::path output = folder.Path() / "image.png";
    const std::vector<std::string> arguments = Fill(split, prompt, Utf8Of(output), width, height);

    // The command runs with the work folder as its working directory, so relative outputs land
    // where the search below looks.
    const ProcessOutcome outcome = platform_->Run(arguments, folder.Path(), ImageGenerators::HiddenVariables, Limit);
    if (!outcome.Finished) throw ToolException("the image generator did not finish within five minutes");

    std::error_code error;
    // The exit code is not checked when a picture exists. The file named by {output} comes first;
    // otherwise the newest picture anywhere in the folder serves, for commands that choose their
    // own file name.
    if (std::filesystem::is_regular_file(output, error)) return ReadFile(output);
    if (std::optional<std::filesystem::path> picture = NewestPicture(folder.Path())) return ReadFile(*picture);

    // Standard output and standard error are joined, and only their last 600 units are kept, since
    // the end usually holds the failure.
    const std::string said(TrimWhiteSpace(ValidUtf8(outcome.Output + "\n" + outcome.Error)));
    throw ToolException(name_ + " exited with " + std::to_string(outcome.ExitCode) + " and left no image. " +
                        LastCharacters(said, 600));
}

// ---- the web generator

OpenAiImageGenerator::OpenAiImageGenerator(const ImageGeneratorPlatform& platform, std::string key, std::string model,
                                           std::string base)
    : platform_(&platform), key_(std::move(key)), model_(std::move(model)), base_(std::move(base)) {}

// A ratio above 1.2 picks the landscape size, one below its reciprocal (about 0.833) the portrait
// size, and anything between the square. For example, 1920x1080 has a ratio of 1.78 and gets
// "1536x1024", while 1000x1100 has 0.91 and gets "1024x1024". A height of zero or less divides by
// 1.
std::string OpenAiImageGenerator::SizeFor(int32_t width, int32_t height) {
    const double ratio = static_cast<double>(width) / std::max(height, 1);
    if (ratio > 1.2) return "1536x1024";
    if (ratio < 0.8333333333333334) return "1024x1536";
    return "1024x1024";
}

std::string OpenAiImageGenerator::Body(const std::string& prompt, int32_t width, int32_t height) const {
    JsonWriter writer;
    writer.StartObject();
    writer.PropertyName("model");
    writer.String(model_);
    writer.PropertyName("prompt");
    writer.String(prompt);
    writer.PropertyName("size");
    writer.String(SizeFor(width, height));
    writer.PropertyName("n");
    writer.Int(1);
    writer.EndObject();
    return writer.Take();
}

std::vector<uint8_t> OpenAiImageGenerator::Generate(const std::string& prompt, int32_t width, int32_t height) {
    // A UTF-8 byte order mark is stripped before the status check and the parse. A status outside
    // 200–299 reports the first 400 UTF-16 units of the body.
    HttpAnswer answer = platform_->PostJson(base_ + "/v1/images/generations", key_, Body(prompt, width, height), Limit);
    std::string_view body = answer.Body;
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    if (answer.Status < 200 || answer.Status > 299)
        throw ToolException("OpenAI answered " + std::to_string(answer.Status) + ": " +
                            Utf16Substring(ValidUtf8(std::string(body)), 0, 400));
    const JsonValue root = JsonValue::Parse(body);
    // Only the first item of "data" is used, and only its "b64_json" string. An empty array, a
    // URL-only answer or any other shape ends in "returned no image", while undecodable base64
    // raises FormatError instead.
    std::optional<JsonValue> data = root.IsObject() ? root.Find("data") : std::nullopt;
    if (data && data->IsArray() && !data->Items().empty()) {
        const JsonValue first = data->Items()[0];
        if (std::optional<JsonValue> image = first.IsObject() ? first.Find("b64_json") : std::nullopt;
            image && image->IsString()) {
            std::optional<std::vector<uint8_t>> bytes = Base64Decode(image->GetString());
            if (!bytes) throw FormatError("The image service's picture is not valid base64.");
            return std::move(*bytes);
        }
    }
    throw ToolException("OpenAI returned no image.");
}

// ---- choosing

bool ImageGeneratorPlatform::ChildSees(std::string_view name, std::span<const std::string_view> hidden) {
    // The name is upper-cased and each hidden entry is compared upper-cased too, so entries match
    // in any case. Names ending in _KEY, _TOKEN or _SECRET, or containing PASSWORD, are withheld
    // as well, so OPENAI_API_KEY and "my_token" are both withheld.
    const std::string upper = [&] {
        std::string text(name);
        for (char& c : text) c = AsciiUpper(c);
        return text;
    }();
    for (std::string_view other : hidden)
        if (upper.size() == other.size() && std::equal(upper.begin(), upper.end(), other.begin(),
                                                       [](char a, char b) { return a == AsciiUpper(b); }))
            return false;
    for (std::string_view end : {"_KEY", "_TOKEN", "_SECRET"})
        if (upper.ends_with(end)) return false;
    return upper.find("PASSWORD") == std::string::npos;
}

// The loop runs while start <= size, so a trailing separator yields a final empty entry, which is
// skipped. An empty PATH gives a single empty entry and the answer false. Surrounding quotes are
// stripped, and each candidate file name from ProgramFiles is tried in every folder. An error from
// exists counts as not found.
bool ImageGenerators::OnPath(const ImageGeneratorPlatform& platform, std::string_view name) {
    const std::string path = platform.Variable("PATH").value_or("");
    const std::vector<std::string> files = platform.ProgramFiles(name);
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(platform.PathSeparator(), start);
        if (end == std::string::npos) end = path.size();
        std::string_view entry = std::string_view(path).substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        if (entry.front() == '"' || entry.back() == '"') {
            while (!entry.empty() && entry.front() == '"') entry.remove_prefix(1);
            while (!entry.empty() && entry.back() == '"') entry.remove_suffix(1);
        }
        if (entry.empty()) continue;
        const std::filesystem::path folder = DocumentFiles::PathOf(entry);
        for (const std::string& file : files) {
            std::error_code error;
            if (std::filesystem::exists(folder / DocumentFiles::PathOf(file), error)) return true;
        }
    }
    return false;
}

std::shared_ptr<IImageGenerator> ImageGenerators::FromEnvironment(const ImageGeneratorPlatform& platform) {
    // A named kind wins only when its requirement holds: "command" needs a non-blank command,
    // "openai" a non-blank key, and "codex" nothing. Otherwise the order is command, key, then
    // codex on PATH, else none. For example, a kind of "openai" with no key but with a command
    // gives the command generator.
    const std::string kind = AsciiLowered(TrimWhiteSpace(platform.Variable("ORMOLITE_IMAGE_GENERATOR").value_or("")));
    const std::string command = platform.Variable("ORMOLITE_IMAGE_COMMAND").value_or("");
    const std::string key = platform.Variable("OPENAI_API_KEY").value_or("");
    std::string model = platform.Variable("ORMOLITE_IMAGE_MODEL").value_or("");
    if (model.empty()) model = "gpt-image-2";

    auto commandGenerator = [&] { return std::make_shared<CommandImageGenerator>(platform, command, "command"); };
    auto webGenerator = [&] { return std::make_shared<OpenAiImageGenerator>(platform, key, model); };
    auto codexGenerator = [&] {
        return std::make_shared<CommandImageGenerator>(platform, std::string(CommandImageGenerator::CodexTemplate), "codex");
    };
    if (kind == "command" && !IsBlank(command)) return commandGenerator();
    if (kind == "openai" && !IsBlank(key)) return webGenerator();
    if (kind == "codex") return codexGenerator();
    if (!IsBlank(command)) return commandGenerator();
    if (!IsBlank(key)) return webGenerator();
    if (OnPath(platform, "codex")) return codexGenerator();
    return nullptr;
}

}  // namespace ormolite
