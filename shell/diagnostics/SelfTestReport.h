#pragma once
// SelfTestReport: the self-test's JSON report, built member by member in a fixed order and written out
// once. One member a line:
//
//   {
//     "name": value,
//     ...
//     "failures": ["text", "text"]
//   }
//
// with single line feeds and a two-space indent. Texts are quoted with JSON's escapes for the quote,
// the backslash and every control character, and bytes that are not UTF-8 become U+FFFD, so the report
// parses whatever an adapter name, a path or an exception's message holds. Decimals have exactly three
// digits after the point; a decimal that is not a number is written as null and recorded as a failure,
// since a measurement that came out as no number is itself a fault.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ormolite::shell {

// The four format-support flags the device reports for one pixel format.
struct FormatSupport {
    bool Texture2D = false;
    bool RenderTarget = false;
    bool Display = false;
    bool SwapChain = false;

    friend bool operator==(const FormatSupport&, const FormatSupport&) = default;
};

// The self-test's failures in the order they were found: they decide the exit code.
using FailureList = std::vector<std::string>;

class SelfTestReport {
public:
    // `failures` receives the failures the report itself finds (decimals that are no number) and must
    // outlive the report.
    explicit SelfTestReport(FailureList& failures);

    void Line(std::string_view name, std::string_view text);
    void Line(std::string_view name, const char* text) { Line(name, std::string_view(text)); }
    void Line(std::string_view name, bool value);
    void Line(std::string_view name, int64_t value);
    void Line(std::string_view name, double value);
    // A figure that was not measured (the member that explains why is the caller's).
    void Null(std::string_view name);
    void Support(std::string_view name, const FormatSupport& support);
    // The closing member: the failure list, then the closing brace. The report is complete after it.
    void Failures();

    const std::string& Text() const noexcept { return text_; }

    // `text` quoted as a JSON string (see above).
    static std::string Quoted(std::string_view text);

private:
    void Member(std::string_view name, std::string_view value);

    FailureList& failures_;
    std::string text_ = "{\n";
};

}  // namespace ormolite::shell
