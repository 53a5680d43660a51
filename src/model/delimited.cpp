// Quoting of delimited fields.
#include "model/delimited.h"

namespace quarn::model::csv {

void push_delimiter(std::string& out, char32_t d) {
  // A value that is no Unicode scalar value cannot be written in UTF-8.
  if ((d >= 0xD800 && d <= 0xDFFF) || d > 0x10FFFF) d = 0xFFFD;
  if (d < 0x80) {
    out += static_cast<char>(d);
  } else if (d < 0x800) {
    out += static_cast<char>(0xC0 | (d >> 6));
    out += static_cast<char>(0x80 | (d & 0x3F));
  } else if (d < 0x10000) {
    out += static_cast<char>(0xE0 | (d >> 12));
    out += static_cast<char>(0x80 | ((d >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (d & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | ((d >> 18) & 0x07));
    out += static_cast<char>(0x80 | ((d >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((d >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (d & 0x3F));
  }
}

void push_field(std::string& out, std::string_view field, char32_t delimiter) {
  if (field.empty()) return;
  std::string encoded;
  push_delimiter(encoded, delimiter);
  bool quote = field.find_first_of("\"\r\n") != std::string_view::npos ||
               field.find(encoded) != std::string_view::npos;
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
