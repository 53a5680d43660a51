// What one parse may spend on the model's own structure: paragraphs, runs, cells, rows and the
// like, their texts apart. A package of a few megabytes can deflate to a gigabyte of tiny elements,
// each costing the model many times its few bytes of XML; the budget stops such a parse with
// InvalidData long before it takes the host's memory. A real document stays far below it: its
// elements cost stored bytes too, and the budget grows with the size of the file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "error/error.h"

namespace quarn::model {

// The budget of any file: two million paragraphs fit in it.
inline constexpr std::size_t kMinStructureBytes = std::size_t{384} << 20;
// What each byte of the file adds beyond that.
inline constexpr std::size_t kStructureBytesPerInputByte = 16;

class StructureBudget {
 public:
  // The budget of a parse of a file of `input_bytes` bytes.
  explicit StructureBudget(std::size_t input_bytes)
      : limit_(std::max(kMinStructureBytes, input_bytes > SIZE_MAX / kStructureBytesPerInputByte
                                                ? SIZE_MAX
                                                : input_bytes * kStructureBytesPerInputByte)) {}

  // Counts `bytes` more; InvalidData once the total would pass the limit.
  Result<void> spend(std::size_t bytes) {
    if (bytes > limit_ - spent_) {
      spent_ = limit_;
      return make_error(Error::invalid_data("the document's paragraphs, runs and cells pass the limit of " +
                                            std::to_string(limit_ >> 20) + " MiB"));
    }
    spent_ += bytes;
    return {};
  }
  // Counts `count` objects of type T.
  template <typename T>
  Result<void> spend_objects(std::size_t count) {
    if (count > SIZE_MAX / sizeof(T)) return spend(SIZE_MAX);
    return spend(count * sizeof(T));
  }
  std::size_t spent() const { return spent_; }
  std::size_t limit() const { return limit_; }

 private:
  std::size_t limit_;
  std::size_t spent_ = 0;
};

}  // namespace quarn::model
