// Quoting of delimited fields.
#include "model/delimited.h"

#include "text/utf8.h"

namespace quarn::model::csv {

void push_delimiter(std::string& out, char32_t d) {
  // A value that is no Unicode scalar value cannot be written in UTF-8.
  if ((d >= 0xD800 && d <= 0xDFFF) || d > 0x10FFFF) d = 0xFFFD;
  text::append_utf8(out, d);
}

void push_field(std::string& out, std::string_view field, char32_t delimiter) {
  std::string encoded;
  push_delimiter(encoded, delimiter);
  push_field(out, field, encoded);
}

void push_field(std::string& out, std::string_view field, std::string_view delimiter) {
  if (field.empty()) return;
  bool quote = field.find_first_of("\"\r\n") != std::string_view::npos ||
               field.find(delimiter) != std::string_view::npos;
  if (!quote) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace quarn::model::csv
