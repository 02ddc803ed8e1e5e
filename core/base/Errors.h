#pragma once
// The one small hierarchy of failures. Every failure carries one English sentence; the kind name is
// stable text (it is what the automation surface prints before ": " for unexpected failures), so it
// never depends on compiler name mangling.
#include <exception>
#include <string>

namespace ormolite {

class Error : public std::exception {
public:
    explicit Error(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }
    // The short, stable name of the failure's kind, e.g. "InvalidOperationException".
    virtual const char* KindName() const noexcept { return "Exception"; }

private:
    std::string message_;
};

// An argument that the callee refuses; ParamName names it (may be empty).
class ArgumentError : public Error {
public:
    explicit ArgumentError(std::string message, std::string paramName = {})
        : Error(std::move(message)), paramName_(std::move(paramName)) {}
    const std::string& ParamName() const noexcept { return paramName_; }
    const char* KindName() const noexcept override { return "ArgumentException"; }

private:
    std::string paramName_;
};

class ArgumentOutOfRangeError : public ArgumentError {
public:
    // The message defaults to a generic sentence naming the parameter.
    explicit ArgumentOutOfRangeError(std::string paramName, std::string message = {});
    const char* KindName() const noexcept override { return "ArgumentOutOfRangeException"; }
};

class ArgumentNullError : public ArgumentError {
public:
    explicit ArgumentNullError(std::string paramName, std::string message = {});
    const char* KindName() const noexcept override { return "ArgumentNullException"; }
};

class InvalidOperationError : public Error {
public:
    using Error::Error;
    const char* KindName() const noexcept override { return "InvalidOperationException"; }
};

// Use of an object after it was released or disposed; ObjectName names its type.
class ObjectDisposedError : public InvalidOperationError {
public:
    explicit ObjectDisposedError(std::string objectName, std::string message = {});
    const std::string& ObjectName() const noexcept { return objectName_; }
    const char* KindName() const noexcept override { return "ObjectDisposedException"; }

private:
    std::string objectName_;
};

class OverflowError : public Error {
public:
    explicit OverflowError(std::string message = "Arithmetic operation resulted in an overflow.")
        : Error(std::move(message)) {}
    const char* KindName() const noexcept override { return "OverflowException"; }
};

class OutOfMemoryError : public Error {
public:
    explicit OutOfMemoryError(std::string message = "Insufficient memory to continue the execution of the program.")
        : Error(std::move(message)) {}
    const char* KindName() const noexcept override { return "OutOfMemoryException"; }
};

class FormatError : public Error {
public:
    using Error::Error;
    const char* KindName() const noexcept override { return "FormatException"; }
};

class IoError : public Error {
public:
    using Error::Error;
    const char* KindName() const noexcept override { return "IOException"; }
};

class AccessDeniedError : public Error {
public:
    using Error::Error;
    const char* KindName() const noexcept override { return "UnauthorizedAccessException"; }
};

class JsonError : public Error {
public:
    using Error::Error;
    const char* KindName() const noexcept override { return "JsonException"; }
};

// The kind name of any exception: ours answer their own; standard ones are mapped onto the same vocabulary.
const char* KindNameOf(const std::exception& error) noexcept;

}  // namespace ormolite
