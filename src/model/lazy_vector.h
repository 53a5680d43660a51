// A vector that costs one pointer while it is empty: for members that most objects leave empty,
// such as the tables nested in a table cell.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quarn::model {

// Holds its elements behind a single owning pointer that stays null until something is stored, so
// an unused member costs one pointer.
template <typename T>
class LazyVector {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  LazyVector() noexcept = default;
  // Goes through the vector assignment, so an empty vector leaves nothing allocated.
  LazyVector(std::vector<T> items) { *this = std::move(items); }
  LazyVector(std::initializer_list<T> items) { *this = std::vector<T>(items); }
  // Copies are deep: each copy gets its own vector, or none when the source has none.
  LazyVector(const LazyVector& other) : items_(other.items_ ? std::make_unique<std::vector<T>>(*other.items_) : nullptr) {}
  LazyVector(LazyVector&&) noexcept = default;
  LazyVector& operator=(const LazyVector& other) {
    if (this != &other) items_ = other.items_ ? std::make_unique<std::vector<T>>(*other.items_) : nullptr;
    return *this;
  }
  LazyVector& operator=(LazyVector&&) noexcept = default;
  // An empty vector resets the pointer rather than storing an empty vector, keeping the
  // one-pointer form.
  LazyVector& operator=(std::vector<T> items) {
    if (items.empty()) items_.reset();
    else items_ = std::make_unique<std::vector<T>>(std::move(items));
    return *this;
  }
  LazyVector& operator=(std::initializer_list<T> items) { return *this = std::vector<T>(items); }

  // The inner vector can exist yet be empty, after reserve() or clear-free paths such as
  // reserve(0), so both cases count as empty.
  bool empty() const noexcept { return !items_ || items_->empty(); }
  std::size_t size() const noexcept { return items_ ? items_->size() : 0; }

  // With nothing allocated, begin and end are both null and equal, so a range-for over an empty
  // LazyVector runs zero times.
  T* begin() noexcept { return items_ ? items_->data() : nullptr; }
  T* end() noexcept { return items_ ? items_->data() + items_->size() : nullptr; }
  const T* begin() const noexcept { return items_ ? items_->data() : nullptr; }
  const T* end() const noexcept { return items_ ? items_->data() + items_->size() : nullptr; }

  T& operator[](std::size_t i) { return (*items_)[i]; }
  const T& operator[](std::size_t i) const { return (*items_)[i]; }
  // Throws std::out_of_range when nothing is allocated; otherwise the inner vector's at() checks
  // the index.
  T& at(std::size_t i) { return checked().at(i); }
  const T& at(std::size_t i) const { return checked().at(i); }
  T& front() { return items_->front(); }
  const T& front() const { return items_->front(); }
  T& back() { return items_->back(); }
  const T& back() const { return items_->back(); }

  // Adding, emplacing or reserving allocates the inner vector on first use through made().
  void push_back(T item) { made().push_back(std::move(item)); }
  template <typename... Args>
  T& emplace_back(Args&&... args) {
    return made().emplace_back(std::forward<Args>(args)...);
  }
  void reserve(std::size_t n) { made().reserve(n); }
  // Frees the inner vector, returning to the one-pointer form rather than keeping capacity.
  void clear() noexcept { items_.reset(); }

  // Compares sizes and then elements, so a null pointer and an allocated empty vector compare
  // equal.
  friend bool operator==(const LazyVector& a, const LazyVector& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!(a[i] == b[i])) return false;
    return true;
  }

 private:
  std::vector<T>& made() {
    if (!items_) items_ = std::make_unique<std::vector<T>>();
    return *items_;
  }
  std::vector<T>& checked() {
    if (!items_) throw std::out_of_range("LazyVector::at");
    return *items_;
  }
  const std::vector<T>& checked() const {
    if (!items_) throw std::out_of_range("LazyVector::at");
    return *items_;
  }

  // Null until the first element or reserve, and again after clear() or assignment of an empty
  // vector or an empty source.
  std::unique_ptr<std::vector<T>> items_;
};

}  // namespace quarn::model
