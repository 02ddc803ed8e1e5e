/*
 * Keeps chosen ids in a vector of places, where a removed member leaves an empty slot and its
 * index goes on a stack, so Add refills the slot freed last before appending. Members, Primary and
 * ToString walk the places in order and skip empty ones.
 */
#include "shell/canvas/ChosenLayers.h"

#include <algorithm>

namespace ormolite::shell {

std::vector<Guid> ChosenLayers::Members() const {
    std::vector<Guid> members;
    // Count is the places minus the freed slots, so this reserves exactly the number of members.
    members.reserve(Count());
    for (const std::optional<Guid>& place : places_)
        if (place) members.push_back(*place);
    return members;
}

bool ChosenLayers::Contains(const Guid& id) const {
    return std::find(places_.begin(), places_.end(), std::optional<Guid>(id)) != places_.end();
}

std::optional<Guid> ChosenLayers::Primary() const {
    for (const std::optional<Guid>& place : places_)
        if (place) return place;
    return std::nullopt;
}

bool ChosenLayers::Add(const Guid& id) {
    if (Contains(id)) return false;
    if (!freed_.empty()) {
        // Example: with places {a, b, c}, removing a and then b leaves {_, _, c} and freed {0, 1};
        // adding d fills place 1, so Members gives d, c.
        places_[freed_.back()] = id;
        freed_.pop_back();
    } else {
        places_.push_back(id);
    }
    return true;
}

bool ChosenLayers::Remove(const Guid& id) {
    auto it = std::find(places_.begin(), places_.end(), std::optional<Guid>(id));
    if (it == places_.end()) return false;
    it->reset();
    freed_.push_back(static_cast<size_t>(it - places_.begin()));
    return true;
}

void ChosenLayers::Clear() noexcept {
    places_.clear();
    freed_.clear();
}

void ChosenLayers::Assign(std::span<const Guid> ids) {
    Clear();
    for (const Guid& id : ids) Add(id);
}

std::string ChosenLayers::ToString() const {
    std::string text = "{";
    bool first = true;
    for (const std::optional<Guid>& place : places_) {
        if (!place) continue;
        if (!first) text += ", ";
        first = false;
        text += place->ToString();
    }
    return text + "}";
}

}  // namespace ormolite::shell
