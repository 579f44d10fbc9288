// A vector of pointers that owns what they point to.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace stl {

template <typename T>
class _vector {
 public:
  _vector() = default;
  _vector(const _vector&) = delete;
  _vector& operator=(const _vector&) = delete;
  _vector(_vector&& other) noexcept : items_(std::move(other.items_)) {}
  _vector& operator=(_vector&& other) noexcept {
    if (this != &other) {
      clear();
      items_ = std::move(other.items_);
    }
    return *this;
  }
  ~_vector() { clear(); }

  void push(std::unique_ptr<T> x) { items_.push_back(x.release()); }
  // Inserts at index (0..count), taking ownership.
  void insertAt(int32_t index, std::unique_ptr<T> x) { items_.insert(items_.begin() + index, x.release()); }
  // Removes the element at index and hands it back.
  std::unique_ptr<T> takeAt(int32_t index) {
    std::unique_ptr<T> x(items_[size_t(index)]);
    items_.erase(items_.begin() + index);
    return x;
  }
  // Shrinking deletes the elements cut off; growing adds null slots.
  void resize(int32_t n) {
    for (size_t i = size_t(n); i < items_.size(); ++i) delete items_[i];
    items_.resize(size_t(n), nullptr);
  }
  void clear() {
    for (T* p : items_) delete p;
    items_.clear();
  }

  T* operator[](int32_t i) const { return items_[size_t(i)]; }
  int32_t count() const { return int32_t(items_.size()); }
  T* const* items() const { return items_.data(); }
  T** items() { return items_.data(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 protected:
  std::vector<T*> items_;
};

}  // namespace stl
