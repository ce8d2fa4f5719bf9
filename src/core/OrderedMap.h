#pragma once
// OrderedMap: a small mapping that keeps insertion order (options screens, options
// text, score tables and record lists all depend on the order). Small maps are searched
// in order; past kIndexFrom items a hash index keeps look-ups constant, so a settings
// file with many keys is not read in time that grows with the square of its keys.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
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
        const std::size_t i = IndexOf(key);
        return i == npos ? nullptr : &items_[i].second;
    }
    V* Find(const std::string& key) {
        const std::size_t i = IndexOf(key);
        return i == npos ? nullptr : &items_[i].second;
    }
    bool Contains(const std::string& key) const { return IndexOf(key) != npos; }
    const V& At(const std::string& key) const {
        if (const V* v = Find(key)) return *v;
        throw std::out_of_range("no key " + key);
    }
    // Replaces in place, keeping the key's position; new keys go to the end.
    void Set(const std::string& key, V value) {
        if (V* v = Find(key)) {
            *v = std::move(value);
            return;
        }
        items_.emplace_back(key, std::move(value));
        if (!index_.empty())
            index_.emplace(key, items_.size() - 1);
        else if (items_.size() > kIndexFrom)
            Reindex();
    }
    bool Erase(const std::string& key) {
        const std::size_t i = IndexOf(key);
        if (i == npos) return false;
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
        Reindex();
        return true;
    }

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    bool operator==(const OrderedMap& other) const { return items_ == other.items_; }

private:
    static constexpr std::size_t kIndexFrom = 16;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    std::size_t IndexOf(const std::string& key) const {
        if (!index_.empty()) {
            const auto it = index_.find(key);
            return it == index_.end() ? npos : it->second;
        }
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i].first == key) return i;
        return npos;
    }
    void Reindex() {
        index_.clear();
        if (items_.size() <= kIndexFrom) return;
        for (std::size_t i = 0; i < items_.size(); ++i) index_.emplace(items_[i].first, i);
    }

    std::vector<Item> items_;
    std::unordered_map<std::string, std::size_t> index_;  // empty while the map is small
};
