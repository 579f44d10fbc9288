// A sorted, owning set of named elements: ordered by name ignoring case, in
// the direction fixed for the element type, never holding two equal names.
#pragma once

#include <algorithm>
#include <memory>

#include "stl/search.h"
#include "stl/vector.h"

namespace stl {

template <typename T>
class _set : public _vector<T> {
 public:
  _set() = default;
  // Deep copy: every element copied, then sorted in the set's order again.
  _set(const _set& other) : _vector<T>() { copyFrom(other); }
  _set& operator=(const _set& other) {
    if (this != &other) {
      this->clear();
      copyFrom(other);
    }
    return *this;
  }
  _set(_set&&) noexcept = default;
  _set& operator=(_set&&) noexcept = default;

  // Takes x when no equal element is present; refused, x still owns it.
  bool insert(std::unique_ptr<T>& x) {
    int32_t n = this->count();
    if (n == 0) {
      this->push(std::move(x));
      return true;
    }
    int32_t mid = narrow(*x, this->items(), n);
    T* at = (*this)[mid];
    if (setEqual(*x, *at)) return false;
    // Decide the place before the argument list moves x out.
    int32_t index = goesAfter(*x, *at) ? mid + 1 : mid;
    this->insertAt(index, std::move(x));
    return true;
  }
  bool insert(std::unique_ptr<T>&& x) { return insert(x); }

  // Index of the element named like probe, or -1.
  int32_t find(const T& probe) const { return _binary_search<T>().find(probe, this->items(), this->count()); }
  // The element called name (ignoring case), or null.
  T* findName(const char* name) const {
    const int32_t n = this->count();
    if (n == 0) return nullptr;
    // Element types ordered by name alone: see goesAfter.
    T* at = (*this)[narrowWith(this->items(), n, [name](const T& x) { return StrICmp(name, setKey(x)); })];
    return StrICmp(name, setKey(*at)) == 0 ? at : nullptr;
  }

  // Appends copies of every element of other, without looking for equal
  // names, then sorts again.
  void appendCopies(const _set& other) {
    for (T* p : other) this->push(std::make_unique<T>(*p));
    sort();
  }

  void sort() {
    std::stable_sort(this->items_.begin(), this->items_.end(), [](const T* a, const T* b) { return goesAfter(*b, *a); });
  }

 private:
  void copyFrom(const _set& other) {
    for (T* p : other) this->push(std::make_unique<T>(*p));
    sort();
  }
};

}  // namespace stl
