// Link and image destination normalisation.
#include "commonmark/refine/link.h"

namespace quarn::commonmark::refine::link {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":", two characters or more before ":".
bool has_scheme(std::string_view d) {
  // i ends up as the count of characters before ":". A one-letter prefix such as the drive in
  // "C:\x" stops at 1 and is not taken as a scheme.
  if (d.empty() || !is_alpha(d[0])) return false;
  std::size_t i = 1;
  while (i < d.size() && (is_alpha(d[i]) || is_digit(d[i]) || d[i] == '+' || d[i] == '-' || d[i] == '.')) ++i;
  return i >= 2 && i < d.size() && d[i] == ':';
}

}  // namespace

std::string normalize(std::string_view d) {
  if (d.find("://") != std::string_view::npos || d.substr(0, 2) == "//" || has_scheme(d)) return std::string(d);
  std::string out;
  out.reserve(d.size());
  for (char c : d) {
    // The backslash is converted before the run check, so a mixed run such as "\/" also collapses
    // to a single "/".
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  return out;
}

Event rewrite_event(Event event) {
  // Only start events carry the destination in their text; end events leave it empty.
  if (event.kind == EventKind::Start && (event.node == Node::Link || event.node == Node::Image))
    event.text = normalize(event.text);
  return event;
}

}  // namespace quarn::commonmark::refine::link
