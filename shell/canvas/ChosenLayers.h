#pragma once
// ChosenLayers: the layers chosen in the layers panel, as an ordered set.
//
// Members keep the order in which they were added, with one rule that the layers panel relies on: an id
// added after removals takes the place a removed member held, the place freed last first, and goes to
// the end only when no freed place is left. So Ctrl-clicking the first member off and another layer on
// makes that layer the primary one. Clearing forgets every place.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/Guid.h"

namespace ormolite::shell {

class ChosenLayers {
public:
    ChosenLayers() = default;

    // The members in order.
    std::vector<Guid> Members() const;
    size_t Count() const noexcept { return places_.size() - freed_.size(); }
    bool Empty() const noexcept { return Count() == 0; }
    bool Contains(const Guid& id) const;
    // The first member; none when empty.
    std::optional<Guid> Primary() const;

    // Adds an id that is not a member yet (into the place freed last, else at the end); false when it
    // already was one.
    bool Add(const Guid& id);
    // Removes a member, freeing its place; false when it was none.
    bool Remove(const Guid& id);
    // Forgets every member and every freed place.
    void Clear() noexcept;
    // Clear, then Add of each id in order.
    void Assign(std::span<const Guid> ids);

    // "{a, b}" with lower-case ids; the freed places do not show.
    std::string ToString() const;
    // Same members in the same order (freed places aside).
    friend bool operator==(const ChosenLayers& a, const ChosenLayers& b) { return a.Members() == b.Members(); }

private:
    std::vector<std::optional<Guid>> places_;
    std::vector<size_t> freed_;  // the place freed last at the back
};

}  // namespace ormolite::shell
