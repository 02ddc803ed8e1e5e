/*
 * Gives the argument and disposal errors a default English sentence when they are built with an
 * empty message, and maps any exception, ours or the standard library's, onto the kind names that
 * Error subclasses report.
 */
#include "core/base/Errors.h"

#include <new>
#include <stdexcept>
#include <system_error>

namespace ormolite {

// The message goes first to ArgumentError and the parameter name second, so the name is kept apart
// from the text; an empty message selects the generic sentence.
ArgumentOutOfRangeError::ArgumentOutOfRangeError(std::string paramName, std::string message)
    : ArgumentError(message.empty() ? "Specified argument was out of the range of valid values." : std::move(message),
                    std::move(paramName)) {}

ArgumentNullError::ArgumentNullError(std::string paramName, std::string message)
    : ArgumentError(message.empty() ? "Value cannot be null." : std::move(message), std::move(paramName)) {}

ObjectDisposedError::ObjectDisposedError(std::string objectName, std::string message)
    : InvalidOperationError(message.empty() ? "Cannot access a disposed object." : std::move(message)),
      objectName_(std::move(objectName)) {}

// Our own Error types are asked first, so their override wins; a standard exception matching none
// of the listed types falls back to the generic name.
const char* KindNameOf(const std::exception& error) noexcept {
    if (auto* own = dynamic_cast<const Error*>(&error)) return own->KindName();
    if (dynamic_cast<const std::bad_alloc*>(&error)) return "OutOfMemoryException";
    if (dynamic_cast<const std::out_of_range*>(&error)) return "ArgumentOutOfRangeException";
    if (dynamic_cast<const std::invalid_argument*>(&error)) return "ArgumentException";
    if (dynamic_cast<const std::overflow_error*>(&error)) return "OverflowException";
    if (dynamic_cast<const std::system_error*>(&error)) return "IOException";
    return "Exception";
}

}  // namespace ormolite
