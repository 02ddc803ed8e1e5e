#pragma once
// What the JPEG reader and writer share around libjpeg: its fatal errors leave through longjmp (the
// library is C and cannot carry an exception), so each use keeps its libjpeg state in one context
// object, runs the library in a function that holds no object with a destructor, and turns the saved
// message into an exception after the jump. The library's warnings are dropped, never printed.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace ormolite::shell::jpeg {

struct ErrorManager {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

inline void ExitWithMessage(j_common_ptr info) {
    auto* error = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, error->Message);
    std::longjmp(error->Jump, 1);
}

inline void DropMessage(j_common_ptr) {}
inline void DropMessageLevel(j_common_ptr, int) {}

// Installs the manager on a libjpeg object before it is created.
inline jpeg_error_mgr* Install(ErrorManager& error) {
    jpeg_error_mgr* manager = jpeg_std_error(&error.Manager);
    manager->error_exit = ExitWithMessage;
    manager->output_message = DropMessage;
    manager->emit_message = DropMessageLevel;
    error.Message[0] = '\0';
    return manager;
}

}  // namespace ormolite::shell::jpeg
