// Delimited (comma- or tab-separated) fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarn::model::csv {

// A cell's text with its spans, as the delimited export places it.
struct Cell {
  std::string text;
  std::uint32_t row_span = 1;
  std::uint32_t col_span = 1;
};

// Appends `delimiter` (a Unicode scalar value) to `out` in UTF-8.
void push_delimiter(std::string& out, char32_t delimiter);

// Appends one field: unchanged, or between double quotes with inner quotes doubled when it holds
// the delimiter, a double quote, a carriage return or a line feed. An empty field appends nothing.
void push_field(std::string& out, std::string_view field, char32_t delimiter);
// The same with the delimiter already in UTF-8.
void push_field(std::string& out, std::string_view field, std::string_view delimiter);
// Appends `piece` `count` times: the empty fields of a padded row, written at the speed of a copy.
void push_repeated(std::string& out, std::string_view piece, std::size_t count);
// How many bytes push_field appends for `field`.
std::size_t field_size(std::string_view field, std::string_view delimiter);

}  // namespace quarn::model::csv
