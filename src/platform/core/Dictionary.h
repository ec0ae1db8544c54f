#pragma once

#include <cstddef>
#include <deque>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

// Insertion-ordered map with case-sensitive text keys. Assigning an existing key keeps its
// place; removing a key keeps the order of the others.
template <class V>
class Dictionary {
 public:
  std::size_t Count() const { return keys_.size(); }
  bool HasKey(const std::string& key) const { return index_.count(key) != 0; }

  // The key at position i (0-based, in insertion order). Throws std::out_of_range.
  const std::string& Key(std::size_t i) const { return keys_.at(i); }

  // Throws std::out_of_range for a missing key.
  const V& Value(const std::string& key) const { return values_.at(index_.at(key)); }
  V& Value(const std::string& key) { return values_.at(index_.at(key)); }

  // Inserts at the end, or replaces the value of an existing key in place.
  void Set(const std::string& key, V value) {
    auto it = index_.find(key);
    if (it != index_.end()) {
      values_[it->second] = std::move(value);
      return;
    }
    index_.emplace(key, keys_.size());
    keys_.push_back(key);
    values_.push_back(std::move(value));
  }

  // Returns false when the key was not there.
  bool Remove(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    const std::size_t at = it->second;
    index_.erase(it);
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(at));
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(at));
    for (std::size_t i = at; i < keys_.size(); ++i) index_[keys_[i]] = i;
    return true;
  }

  void Clear() {
    keys_.clear();
    values_.clear();
    index_.clear();
  }

  const std::vector<std::string>& Keys() const { return keys_; }

 private:
  std::vector<std::string> keys_;
  std::deque<V> values_;  // not vector: vector<bool> hands out no references
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace platform
