#include "shell/platform/windows/WindowProgram.h"

#include <filesystem>
#include <memory>

#include "core/project/DocumentFiles.h"
#include "core/workspace/SessionFiles.h"
#include "shell/platform/AppSettings.h"
#include "shell/platform/windows/MainWindow.h"
#include "shell/platform/windows/ShellEditorServices.h"

namespace ormolite::shell {

namespace {

// The named mutex of the window mode. It is never released explicitly: closing the handle (here, or
// at process end) frees the name.
class InstanceMutex {
public:
    InstanceMutex() : handle_(CreateMutexW(nullptr, TRUE, WindowProgram::MutexName)) {
        existed_ = GetLastError() == ERROR_ALREADY_EXISTS;
    }
    ~InstanceMutex() {
        if (handle_) CloseHandle(handle_);
    }
    InstanceMutex(const InstanceMutex&) = delete;
    InstanceMutex& operator=(const InstanceMutex&) = delete;
    bool Existed() const { return existed_; }

private:
    HANDLE handle_;
    bool existed_ = false;
};

}  // namespace

CanvasDocumentPtr WindowProgram::Open(const std::optional<std::string>& imagePath) {
    std::error_code error;
    if (imagePath && std::filesystem::is_regular_file(DocumentFiles::PathOf(*imagePath), error)) {
        ShellEditorServices services;
        std::vector<uint8_t> bytes = DocumentFiles::ReadImage(DocumentFiles::PathOf(*imagePath));
        PixelBufferRef image = services.DecodeImage(bytes);
        CanvasDocumentPtr document = SessionFiles::FromImage(image.Get(), DocumentFiles::Stem(*imagePath));
        static_cast<void>(image.Detach());  // the document holds it now
        return document;
    }
    auto blank = std::make_shared<CanvasDocument>();
    blank->Width = 1600;
    blank->Height = 1000;
    blank->Resolution = 72;
    return blank;
}

int WindowProgram::Run(const std::optional<std::string>& imagePath) {
    InstanceMutex mutex;
    if (mutex.Existed()) {
        // Another window runs in this logon session: it comes to the front; nothing is handed over.
        MainWindow::ActivateExisting();
        return 0;
    }
    AppSettings::Apply();
    // Declared in start-up order, so they go in the reverse order on every path.
    MainWindow window(1280, 800, true);
    CanvasDocumentPtr first = Open(imagePath);

    MSG message{};
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

}  // namespace ormolite::shell
