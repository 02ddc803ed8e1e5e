#pragma once
// The editor's one top-level window: its class, creation, activation of a running instance and the
// window procedure's frame handling. The canvas, chrome and menus attach to it as they are built.
#include <windows.h>

namespace ormolite::shell {

class MainWindow {
public:
    static constexpr const wchar_t* ClassName = L"OrmoliteRodediRovMain";

    // Registers the class and creates the window (width x height, shown when asked); Win32Exception
    // "RegisterClassExW failed" / "CreateWindowExW failed" with the error number.
    MainWindow(int width, int height, bool show);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND Handle() const noexcept { return window_; }

    // Finds the running instance's window, restores it when minimised and brings it to the front;
    // false when there is none.
    static bool ActivateExisting();

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
};

}  // namespace ormolite::shell
