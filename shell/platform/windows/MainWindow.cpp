#include "shell/platform/windows/MainWindow.h"

#include "core/model/Localizer.h"
#include "shell/platform/windows/DarkFrame.h"
#include "shell/platform/windows/Win32.h"

namespace ormolite::shell {

MainWindow::MainWindow(int width, int height, bool show) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.style = CS_HREDRAW | CS_VREDRAW;
    type.lpfnWndProc = &MainWindow::Procedure;
    type.hInstance = instance;
    type.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(32512));
    type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    type.lpszClassName = ClassName;
    if (!RegisterClassExW(&type)) {
        const DWORD error = GetLastError();
        if (error != ERROR_CLASS_ALREADY_EXISTS) throw Win32Exception("RegisterClassExW failed", error);
    }
    const std::wstring title = Win32::Utf8ToWide(Localizer::Text(TextKey::AppTitle));
    window_ = CreateWindowExW(0, ClassName, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, width, height,
                              nullptr, nullptr, instance, this);
    if (!window_) throw Win32Exception("CreateWindowExW failed", GetLastError());
    DarkFrame::Apply(window_);
    if (show) {
        ShowWindow(window_, SW_SHOWNORMAL);
        UpdateWindow(window_);
    }
}

MainWindow::~MainWindow() {
    if (window_) DestroyWindow(window_);
}

bool MainWindow::ActivateExisting() {
    HWND other = FindWindowW(ClassName, nullptr);
    if (!other) return false;
    if (IsIconic(other)) ShowWindow(other, SW_RESTORE);
    SetForegroundWindow(other);
    return true;
}

LRESULT CALLBACK MainWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    LRESULT result = 0;
    if (DarkFrame::Handle(window, message, wParam, lParam, result)) return result;
    switch (message) {
        case WM_NCDESTROY:
            // The object may outlive its window (closed by the person); it must not destroy it again.
            if (auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA))) self->window_ = nullptr;
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace ormolite::shell
