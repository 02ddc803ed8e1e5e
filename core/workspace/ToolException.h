#pragma once
// ToolException: a refusal worded for whoever asked, an assistant through a tool or a person through the
// window: one English sentence, usually naming the argument in single quotes. The workspace raises it where
// a request cannot be carried out as asked; the automation server shows it as it is, as the text of a
// result marked as an error, and never prefixes it with a kind name as it does unexpected failures.
#include "core/base/Errors.h"

namespace ormolite {

class ToolException : public Error {
public:
    using Error::Error;
    const char* KindName() const noexcept override { return "ToolException"; }
};

}  // namespace ormolite
