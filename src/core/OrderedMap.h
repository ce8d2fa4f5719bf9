#pragma once
// OrderedMap: a small mapping that keeps insertion order (options screens, options
// text, score tables and record lists all depend on the order).
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

template <class V>
class OrderedMap {
public:
    using Item = std::pair<std::string, V>;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<Item> items) {
        for (const auto& it : items) Set(it.first, it.second);
    }

    const V* Find(const std::string& key) const {
        for (const auto& it : items_)
            if (it.first == key) return &it.second;
        return nullptr;
    }
    V* Find(const std::string& key) {
        for (auto& it : items_)
            if (it.first == key) return &it.second;
        return nullptr;
    }
    bool Contains(const std::string& key) const { return Find(key) != nullptr; }
    const V& At(const std::string& key) const {
        if (const V* v = Find(key)) return *v;
        throw std::out_of_range("no key " + key);
    }
    // Replaces in place, keeping the key's position; new keys go to the end.
    void Set(const std::string& key, V value) {
        if (V* v = Find(key))
            *v = std::move(value);
        else
            items_.emplace_back(key, std::move(value));
    }
    bool Erase(const std::string& key) {
        for (auto it = items_.begin(); it != items_.end(); ++it)
            if (it->first == key) {
                items_.erase(it);
                return true;
            }
        return false;
    }

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    bool operator==(const OrderedMap&) const = default;

private:
    std::vector<Item> items_;
};
