// A value that most objects leave at its default, held on the heap only once it is set: one pointer
// in the object otherwise. Copies are deep; an absent value compares equal to a default one.
#pragma once

#include <memory>

namespace quarn::model {

template <typename T>
class RareBox {
 public:
  RareBox() noexcept = default;
  RareBox(const RareBox& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  RareBox(RareBox&&) noexcept = default;
  RareBox& operator=(const RareBox& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  RareBox& operator=(RareBox&&) noexcept = default;

  // The value, or nothing when it was never set.
  const T* get() const noexcept { return value_.get(); }
  // The value, made (default) first when absent.
  T& make() {
    if (!value_) value_ = std::make_unique<T>();
    return *value_;
  }

  friend bool operator==(const RareBox& a, const RareBox& b) {
    if (a.value_ && b.value_) return *a.value_ == *b.value_;
    if (!a.value_ && !b.value_) return true;
    return *(a.value_ ? a.value_ : b.value_) == T{};
  }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace quarn::model
