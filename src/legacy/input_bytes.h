// The whole input of a legacy reader: bytes it owns, or a caller's bytes read in place.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace quarn::legacy {

class InputBytes {
 public:
  explicit InputBytes(std::vector<std::uint8_t> bytes) : owned_(std::move(bytes)), view_(owned_) {}
  // Reads `bytes` in place; they must outlive this object.
  explicit InputBytes(std::span<const std::uint8_t> bytes) : view_(bytes) {}
  // Moving keeps the owned buffer where the view points; copying would not, so there is none.
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;
  InputBytes(InputBytes&&) noexcept = default;
  InputBytes& operator=(InputBytes&&) noexcept = default;

  std::span<const std::uint8_t> view() const { return view_; }

 private:
  std::vector<std::uint8_t> owned_;
  std::span<const std::uint8_t> view_;
};

}  // namespace quarn::legacy
