// What one parse may spend on the model's own structure: paragraphs, runs, cells, rows and the
// like, their texts apart. A package of a few megabytes can deflate to a gigabyte of tiny elements,
// each costing the model many times its few bytes of XML; the budget stops such a parse with
// InvalidData long before it takes the host's memory, while a real document stays far below it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "error/error.h"

namespace quarn::model {

// A document of two million paragraphs stays within it.
inline constexpr std::size_t kMaxStructureBytes = std::size_t{384} << 20;

class StructureBudget {
 public:
  // Counts `bytes` more; InvalidData once the total would pass kMaxStructureBytes.
  Result<void> spend(std::size_t bytes) {
    if (bytes > kMaxStructureBytes - spent_) {
      spent_ = kMaxStructureBytes;
      return make_error(Error::invalid_data("the document's paragraphs, runs and cells pass the limit of " +
                                            std::to_string(kMaxStructureBytes >> 20) + " MiB"));
    }
    spent_ += bytes;
    return {};
  }
  // Counts `count` objects of type T.
  template <typename T>
  Result<void> spend_objects(std::size_t count) {
    if (count > kMaxStructureBytes / sizeof(T)) return spend(SIZE_MAX);
    return spend(count * sizeof(T));
  }
  std::size_t spent() const { return spent_; }

 private:
  std::size_t spent_ = 0;
};

}  // namespace quarn::model
