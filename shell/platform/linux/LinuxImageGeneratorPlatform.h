#pragma once
// LinuxImageGeneratorPlatform: what the image generators need of Linux. Child processes start through
// posix_spawnp with the argument vector as it is (no shell), in a process group of their own so that the
// limit kills the child and everything it started; standard input is /dev/null and both outputs are
// read through pipes with poll, so a chatty child never blocks on a full pipe. HTTP goes through libcurl
// (HTTP and HTTPS only, no redirects, no verbose output, so the key is never printed).
//
// A grandchild that leaves the process group on purpose (setsid) escapes the kill; nothing short of a
// container could stop that.
#include "core/workspace/ImageGenerators.h"

namespace ormolite::shell {

class LinuxImageGeneratorPlatform final : public ImageGeneratorPlatform {
public:
    // The one instance of the process (it holds no state).
    static const LinuxImageGeneratorPlatform& Instance();

    std::optional<std::string> Variable(std::string_view name) const override;
    char PathSeparator() const override { return ':'; }
    // The program itself: Linux programs have no extension.
    std::vector<std::string> ProgramFiles(std::string_view name) const override { return {std::string(name)}; }
    std::filesystem::path TemporaryFolder() const override;
    // mkdir with mode 0700, so the folder is never open to others, not even for a moment.
    bool MakePrivateFolder(const std::filesystem::path& folder) const override;
    ProcessOutcome Run(std::span<const std::string> arguments, const std::filesystem::path& folder,
                       std::span<const std::string_view> hidden, std::chrono::seconds limit) const override;
    HttpAnswer PostJson(const std::string& url, const std::string& key, const std::string& body,
                        std::chrono::seconds limit) const override;
};

}  // namespace ormolite::shell
