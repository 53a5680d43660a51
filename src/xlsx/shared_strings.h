// The workbook's shared string table, held compactly: every text in one buffer, read from the part in
// pieces when the part is large.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "container/ooxml_container.h"
#include "error/error.h"

namespace quarn::xlsx {

// The texts in table order. A workbook may hold tens of millions of them (a part of a gigabyte of
// one-letter items), so there is no object per text: each text stands in one buffer behind its length,
// and the buffer offset of every kStride-th text is kept, so that a lookup steps over fewer than
// kStride lengths. A one-letter text costs two bytes and half a byte of offset.
class SharedStrings {
 public:
  static constexpr std::size_t kStride = 16;

  std::size_t size() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }

  // The text at `index`, which must be below size(). Valid until the table changes.
  std::string_view operator[](std::size_t index) const noexcept;

  void push_back(std::string_view text);
  // Room for `count` texts of one letter; longer texts grow the buffer as they come.
  void reserve(std::size_t count);

 private:
  std::string bytes_;  // each text behind its length: 7 bits a byte, low bits first, high bit "more"
  std::vector<std::size_t> marks_;  // where texts 0, kStride, 2 * kStride, ... begin in `bytes_`
  std::size_t count_ = 0;
};

// Reads the shared string part `part`: an absent part gives an empty table; a read failure or an XML
// fault fails. A large part is read in pieces, never held whole.
Result<SharedStrings> read_shared_strings(const container::OoxmlContainer& package, const std::string& part);

}  // namespace quarn::xlsx
