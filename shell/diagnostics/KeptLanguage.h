#pragma once
// The process-wide interface language, put back when a check that switches it ends, also by an
// exception.
#include "core/model/Localizer.h"

namespace ormolite::shell {

class KeptLanguage {
public:
    KeptLanguage() : saved_(Localizer::Current()) {}
    ~KeptLanguage() {
        try {
            Localizer::SetCurrent(saved_);
        } catch (...) {
            // A listener (the menus' rebuild) that fails while the check unwinds must not hide the check's
            // own exception or end the program.
        }
    }
    KeptLanguage(const KeptLanguage&) = delete;
    KeptLanguage& operator=(const KeptLanguage&) = delete;

private:
    Language saved_;
};

}  // namespace ormolite::shell
