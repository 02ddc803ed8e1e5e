#pragma once
// DropDestination: where a drop on the window lands, as the chrome reads it from the drop point. A point
// on a document tab names that tab (it becomes active before the drop is applied); a point on the free
// part of the tab strip asks for every dropped image to open as a tab of its own; anywhere else (the
// canvas, the panels, or a window without a chrome) is neither, and images become layers of the
// document shown.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/base/Record.h"

namespace ormolite::shell {

struct DropDestination {
    std::optional<int32_t> Tab;
    bool NewTab = false;

    DropDestination WithTab(std::optional<int32_t> v) const { auto c = *this; c.Tab = v; return c; }
    DropDestination WithNewTab(bool v) const { auto c = *this; c.NewTab = v; return c; }

    static constexpr std::string_view TypeName = "DropDestination";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Tab", &DropDestination::Tab), RecordMember("NewTab", &DropDestination::NewTab)};
    }
    friend bool operator==(const DropDestination& a, const DropDestination& b) { return MembersEqual(a, b); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }
};

}  // namespace ormolite::shell
