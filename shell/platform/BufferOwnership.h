#pragma once
// Taking over and handing on pixel-buffer references in the shell's platform code, whichever form the
// producer uses: a PixelBufferRef guard, or a counted PixelBufferPtr the caller must release.
#include <type_traits>
#include <utility>

#include "core/base/PixelBuffer.h"

namespace ormolite::shell {

inline PixelBufferRef Owned(PixelBufferRef buffer) { return buffer; }
inline PixelBufferRef Owned(PixelBufferPtr buffer) { return PixelBufferRef::Adopt(std::move(buffer)); }

// The reference in the form `Result` that an interface hands on (a guard or a counted pointer).
template <class Result>
Result Handed(PixelBufferRef buffer) {
    if constexpr (std::is_same_v<Result, PixelBufferRef>) {
        return buffer;
    } else {
        return buffer.Detach();
    }
}

}  // namespace ormolite::shell
