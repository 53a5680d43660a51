// Quoting of delimited fields.
#include "model/delimited.h"

#include <algorithm>
#include <cstring>

#include "text/utf8.h"

namespace quarn::model::csv {

void push_delimiter(std::string& out, char32_t d) {
  // A value that is no Unicode scalar value cannot be written in UTF-8.
  if ((d >= 0xD800 && d <= 0xDFFF) || d > 0x10FFFF) d = 0xFFFD;
  text::append_utf8(out, d);
}

void push_field(std::string& out, std::string_view field, char32_t delimiter) {
  // The delimiter is encoded once into a local string, and the string_view overload does the rest.
  std::string encoded;
  push_delimiter(encoded, delimiter);
  push_field(out, field, encoded);
}

namespace {

// The delimiter is searched as its whole UTF-8 sequence, so a multi-byte delimiter is matched only
// by all of its bytes together.
bool needs_quotes(std::string_view field, std::string_view delimiter) {
  return field.find_first_of("\"\r\n") != std::string_view::npos || field.find(delimiter) != std::string_view::npos;
}

}  // namespace

void push_repeated(std::string& out, std::string_view piece, std::size_t count) {
  if (count == 0 || piece.empty()) return;
  if (piece.size() == 1) {
    // A one-byte piece uses the string's own fill.
    out.append(count, piece[0]);
    return;
  }
  const std::size_t start = out.size();
  const std::size_t total = piece.size() * count;
  out.resize(start + total);
  char* at = out.data() + start;
  std::memcpy(at, piece.data(), piece.size());
  // Each copy doubles what is written.
  for (std::size_t done = piece.size(); done < total;) {
    // For example, "ab" five times has a total of 10 bytes: done goes 2, 4, 8, then 10 with a last
    // copy of 2 bytes.
    const std::size_t n = std::min(done, total - done);
    std::memcpy(at + done, at, n);
    done += n;
  }
}

std::size_t field_size(std::string_view field, std::string_view delimiter) {
  // For example, a"b with a comma delimiter gives 3 bytes, plus 1 doubled quote, plus 2 enclosing
  // quotes, which is 6, matching push_field's "a""b". An empty field is 0, just as push_field
  // appends nothing.
  if (field.empty() || !needs_quotes(field, delimiter)) return field.size();
  std::size_t quotes = 0;
  for (char c : field) quotes += c == '"';
  return field.size() + quotes + 2;
}

void push_field(std::string& out, std::string_view field, std::string_view delimiter) {
  if (field.empty()) return;
  const bool quote = needs_quotes(field, delimiter);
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
