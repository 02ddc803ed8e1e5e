/*
 * Reads, versions and creates a rules text file at a given path. It uses the error_code overloads,
 * so file-system failures become fallbacks rather than exceptions. Text and Ensure share
 * DefaultText, which trims whatever the supplied function returns.
 */
#include "core/automation/AiRules.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "core/automation/LineReader.h"
#include "core/base/Utf16.h"

namespace ormolite {

AiRules::AiRules(std::filesystem::path path, std::function<std::string()> defaultText)
    : path_(std::move(path)), defaultText_(std::move(defaultText)) {}

std::string AiRules::DefaultText() const {
    // With no function the default is empty.
    return defaultText_ ? std::string(TrimWhiteSpace(defaultText_())) : std::string();
}

std::string AiRules::Text() const {
    std::error_code error;
    if (std::filesystem::is_regular_file(path_, error)) {
        std::ifstream file(path_, std::ios::binary);
        if (file) {
            // Reads the whole file as raw bytes; decoding is left to LineReader::DecodeText.
            std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (!file.bad()) {
                std::string text(TrimWhiteSpace(LineReader::DecodeText(bytes)));
                if (!text.empty()) return text;
            }
        }
    }
    return DefaultText();
}

std::filesystem::file_time_type AiRules::Version() const {
    std::error_code error;
    if (!std::filesystem::exists(path_, error) || error) return {};
    auto time = std::filesystem::last_write_time(path_, error);
    return error ? std::filesystem::file_time_type{} : time;
}

bool AiRules::Ensure() const {
    std::error_code error;
    // If exists itself fails, it sets error and answers false, so creation is still attempted.
    if (std::filesystem::exists(path_, error)) return true;
    if (path_.has_parent_path()) {
        std::filesystem::create_directories(path_.parent_path(), error);
        if (error) return false;
    }
    std::string bytes = DefaultText() + "\r\n";
    std::ofstream file(path_, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before checking fail makes a failed flush count as a write failure.
    file.close();
    return !file.fail();
}

}  // namespace ormolite
