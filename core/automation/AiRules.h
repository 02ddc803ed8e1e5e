#pragma once
// AiRules: the person's rules for AI assistants, a Markdown file ("ai-rules.md") they edit in any text
// editor. The file is read afresh on every call, so an edit takes effect at the next request without a
// restart. File-system trouble never raises: reading falls back to the default text, the version to the
// zero time stamp, creating answers false. Where the file lives is the host's business (it passes the
// path), so this class stays free of platform folders.
#include <filesystem>
#include <functional>
#include <string>

namespace ormolite {

class AiRules {
public:
    // `defaultText` is asked each time the default is needed, so it follows the interface language.
    AiRules(std::filesystem::path path, std::function<std::string()> defaultText);

    const std::filesystem::path& Path() const noexcept { return path_; }

    // The rules in force: the file's text trimmed, or the default text (trimmed) when there is no file,
    // it cannot be read, or it holds only white space. A byte-order mark decides the encoding.
    std::string Text() const;
    // The file's last write time; the zero time stamp when there is no file or it cannot be examined.
    // Callers only compare two versions for equality.
    std::filesystem::file_time_type Version() const;
    // Creates the file with the default text (trimmed, then CR LF, UTF-8 without a mark) when it does
    // not exist; never touches an existing file. False when it had to be written and writing failed.
    bool Ensure() const;

private:
    std::string DefaultText() const;

    std::filesystem::path path_;
    std::function<std::string()> defaultText_;
};

}  // namespace ormolite
