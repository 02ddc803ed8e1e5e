/*
 * Builds the JSON report text one member at a time. Each Line overload renders its value and
 * passes it to Member, which appends one indented line ending in a comma to a text that starts as
 * an opening brace. Failures closes the object with the failure list, so it must be the last call.
 * A decimal that is not finite adds to that same shared list before it is written.
 */
#include "shell/diagnostics/SelfTestReport.h"

#include <cmath>
#include <cstdio>

#include "core/base/Numeric.h"
#include "core/base/Utf16.h"

namespace ormolite::shell {

SelfTestReport::SelfTestReport(FailureList& failures) : failures_(failures) {}

std::string SelfTestReport::Quoted(std::string_view text) {
    // Invalid UTF-8 is repaired first, so the escaping can go byte by byte: every byte of a
    // multi-byte sequence is 0x80 or above and passes through unchanged.
    const std::string valid = ValidUtf8(std::string(text));
    std::string out = "\"";
    for (const char c : valid) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

void SelfTestReport::Member(std::string_view name, std::string_view value) {
    text_ += "  ";
    text_ += Quoted(name);
    text_ += ": ";
    // Every member ends with a comma; the JSON stays valid because Failures writes the last member
    // without one.
    text_ += value;
    text_ += ",\n";
}

void SelfTestReport::Line(std::string_view name, std::string_view text) { Member(name, Quoted(text)); }

void SelfTestReport::Line(std::string_view name, bool value) { Member(name, value ? "true" : "false"); }

void SelfTestReport::Line(std::string_view name, int64_t value) { Member(name, std::to_string(value)); }

void SelfTestReport::Line(std::string_view name, double value) {
    // NaN and the infinities become null and a failure text; a finite value gets three decimals,
    // so 2.5 is written as 2.500.
    if (!std::isfinite(value)) {
        failures_.push_back("report member " + std::string(name) + " is not a number");
        Member(name, "null");
        return;
    }
    Member(name, FormatFixed(value, 3, 3));
}

void SelfTestReport::Null(std::string_view name) { Member(name, "null"); }

void SelfTestReport::Support(std::string_view name, const FormatSupport& support) {
    auto flag = [](const char* key, bool on) { return std::string("\"") + key + "\": " + (on ? "true" : "false"); };
    Member(name, "{ " + flag("texture2d", support.Texture2D) + ", " + flag("renderTarget", support.RenderTarget) + ", " +
                     flag("display", support.Display) + ", " + flag("swapChain", support.SwapChain) + " }");
}

void SelfTestReport::Failures() {
    std::string list = "[";
    for (size_t i = 0; i < failures_.size(); ++i) {
        if (i > 0) list += ", ";
        list += Quoted(failures_[i]);
    }
    text_ += "  \"failures\": " + list + "]\n}\n";
}

}  // namespace ormolite::shell
