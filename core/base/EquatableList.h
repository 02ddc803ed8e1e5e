/*
 * Wraps the elements in one shared Items block that nothing changes after construction, so a copy
 * is a pointer copy and the hash cached in the block serves every sharer. Checked reads go through
 * CheckIndex, With makes a changed copy in a fresh block, equality tries pointer identity before
 * comparing elements, and Hash fills the block's cache on its first call.
 */
#pragma once
// EquatableList<T>: an immutable list with element-wise equality (records by value, buffers by
// identity, see ValueEquals) and a hash computed on first request and cached. Copies share the array.
#include <atomic>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/Record.h"

namespace ormolite {

template <class T>
class EquatableList {
public:
    // Every default-constructed list of one T points at the same static block, so two such lists
    // compare equal on the pointer test alone.
    EquatableList() : items_(EmptyItems()) {}
    explicit EquatableList(std::vector<T> items)
        : items_(std::make_shared<Items>(std::move(items))) {}
    EquatableList(std::initializer_list<T> items) : items_(std::make_shared<Items>(std::vector<T>(items))) {}
    template <class It>
    EquatableList(It first, It last) : items_(std::make_shared<Items>(std::vector<T>(first, last))) {}

    static const EquatableList& Empty() {
        static const EquatableList empty;
        return empty;
    }

    int32_t Count() const noexcept { return static_cast<int32_t>(items_->values.size()); }
    bool IsEmpty() const noexcept { return items_->values.empty(); }
    // Index outside 0 ... Count - 1 is an ArgumentOutOfRangeError naming "index".
    const T& operator[](int32_t index) const {
        CheckIndex(index);
        return items_->values[static_cast<size_t>(index)];
    }
    const T& At(int32_t index) const { return (*this)[index]; }
    auto begin() const noexcept { return items_->values.cbegin(); }
    auto end() const noexcept { return items_->values.cend(); }
    std::span<const T> AsSpan() const noexcept { return items_->values; }
    const std::vector<T>& Vector() const noexcept { return items_->values; }

    // A new list equal to this one except at index.
    EquatableList With(int32_t index, T item) const {
        CheckIndex(index);
        std::vector<T> copy = items_->values;
        copy[static_cast<size_t>(index)] = std::move(item);
        return EquatableList(std::move(copy));
    }

    // Lists sharing one block are equal without looking at elements; otherwise the lengths must
    // match before ValueEquals runs on each position in order.
    friend bool operator==(const EquatableList& a, const EquatableList& b) {
        if (a.items_ == b.items_) return true;
        if (a.items_->values.size() != b.items_->values.size()) return false;
        for (size_t i = 0; i < a.items_->values.size(); ++i)
            if (!ValueEquals(a.items_->values[i], b.items_->values[i])) return false;
        return true;
    }

    // The cache lives in the shared block, so the first caller on any copy computes it for all; an
    // empty list hashes to the starting constant, since the loop adds nothing.
    uint64_t Hash() const {
        uint64_t cached = items_->hash.load(std::memory_order_relaxed);
        if (cached != 0) return cached;
        uint64_t h = 0x84222325CBF29CE4ull;
        for (const T& item : items_->values) h = HashCombine(h, ValueHash(item));
        if (h == 0) h = 1;  // 0 means "not computed yet"
        items_->hash.store(h, std::memory_order_relaxed);
        return h;
    }

    std::string ToString() const { return "EquatableList"; }

private:
    struct Items {
        explicit Items(std::vector<T> v) : values(std::move(v)) {}
        std::vector<T> values;
        // Mutable and atomic so that the const Hash can fill the cache in a block that other
        // copies also read.
        mutable std::atomic<uint64_t> hash{0};
    };
    static const std::shared_ptr<Items>& EmptyItems() {
        static const std::shared_ptr<Items> empty = std::make_shared<Items>(std::vector<T>());
        return empty;
    }
    void CheckIndex(int32_t index) const {
        if (index < 0 || index >= Count())
            throw ArgumentOutOfRangeError("index", "Index was out of range. Must be non-negative and less than the size of the collection.");
    }

    std::shared_ptr<Items> items_;
};

}  // namespace ormolite
