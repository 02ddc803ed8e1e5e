#pragma once
// WindowsImageGeneratorPlatform: what the image generators need of Windows. A child starts through
// CreateProcessW with each argument quoted by the rules CommandLineToArgvW reads back, suspended until it
// is inside a job object that kills every process of the tree when the limit passes (and when the call
// ends, so nothing the generator started outlives it). A batch file (.cmd, .bat) runs under the system's
// cmd.exe by its full path with /d /v:off /s /c; since cmd expands %...% even inside quotation marks and
// a quotation mark would end the quoting, an argument holding %, a quotation mark, a carriage return or
// a line feed is refused for a batch file rather than passed. HTTP goes through WinHTTP without
// redirects. The work folder is made with an access list that names the current user alone.
#include "core/workspace/BasicEditorServices.h"
#include "core/workspace/ImageGenerators.h"

namespace ormolite::shell {

class WindowsImageGeneratorPlatform final : public ImageGeneratorPlatform {
public:
    static const WindowsImageGeneratorPlatform& Instance();

    std::optional<std::string> Variable(std::string_view name) const override;
    char PathSeparator() const override { return ';'; }
    // name.exe, name.cmd, name.bat.
    std::vector<std::string> ProgramFiles(std::string_view name) const override;
    std::filesystem::path TemporaryFolder() const override;
    bool MakePrivateFolder(const std::filesystem::path& folder) const override;
    ProcessOutcome Run(std::span<const std::string> arguments, const std::filesystem::path& folder,
                       std::span<const std::string_view> hidden, std::chrono::seconds limit) const override;
    HttpAnswer PostJson(const std::string& url, const std::string& key, const std::string& body,
                        std::chrono::seconds limit) const override;

    // One argument quoted for CreateProcess: as it is when it has no space, tab, line break or quotation
    // mark (and is not empty); otherwise in quotation marks, with backslashes doubled before a quotation
    // mark (inner or closing) and inner quotation marks escaped.
    static std::wstring Quote(std::wstring_view argument);
};


}  // namespace ormolite::shell
