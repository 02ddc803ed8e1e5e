#pragma once
// A hidden window of the system's own class, destroyed with the object: clipboard owners and other
// tests that only need a handle want nothing more.
#include <windows.h>

namespace ormolite::shell::testing {

class HiddenWindow {
public:
    explicit HiddenWindow(const wchar_t* title = L"test window")
        : handle_(CreateWindowExW(0, L"STATIC", title, 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr)) {}
    ~HiddenWindow() {
        if (handle_) DestroyWindow(handle_);
    }
    HiddenWindow(const HiddenWindow&) = delete;
    HiddenWindow& operator=(const HiddenWindow&) = delete;
    HWND Handle() const { return handle_; }

private:
    HWND handle_;
};

}  // namespace ormolite::shell::testing
