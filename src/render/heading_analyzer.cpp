// Heading-likeness tests: list bullets and sentences inside heading paragraphs.
#include "render/heading_analyzer.h"

#include <algorithm>
#include <array>

#include "text/chars.h"
#include "text/utf8.h"

namespace quarn::render::heading_analyzer {


namespace {

constexpr std::array<char32_t, 43> kListStarts = {
    U'*',    U'-',    U'>',                                                   // ASCII
    0x00B7, 0x2013, 0x2014, 0x2022, 0x2219, 0x203B,                           // dots and dashes
    0x2190, 0x2192, 0x2194, 0x21D0, 0x21D2, 0x21D4,                           // arrows
    0x25A0, 0x25A1, 0x25AA, 0x25AB, 0x25C6, 0x25C7,                           // squares, diamonds
    0x25B6, 0x25B7, 0x25B9, 0x25BA, 0x25BB, 0x25C0, 0x25C1, 0x25C2, 0x25C3,   // triangles
    0x25CB, 0x25CE, 0x25CF, 0x25E6,                                           // circles
    0x2605, 0x2606, 0x2610, 0x2611, 0x2612, 0x2713, 0x2717,                   // stars, boxes, checks
    0x3147, 0x318D,                                                           // Hangul letters
};

bool is_sentence_end(char32_t c) {
  return c == U'.' || c == U'!' || c == U'?' || c == 0x3002 || c == 0xFF01 || c == 0xFF1F;
}

// Whether `text` holds at least three whitespace-separated words; stops at the third.
bool has_three_words(std::string_view text) {
  std::size_t count = 0;
  bool in_word = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    bool ws = text::is_whitespace(text::next_char(text, pos));
    if (!ws && !in_word && ++count == 3) return true;
    in_word = !ws;
  }
  return false;
}

// Whether the last whitespace-separated word of `text` is one to three ASCII letters. Looks at no
// more than the trailing whitespace and four bytes of the word.
bool ends_with_abbreviation(std::string_view text) {
  std::size_t end = text.size() - text::trailing_whitespace(text);
  std::size_t start = end;
  while (start > 0 && end - start <= 3) {
    char c = text[start - 1];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) break;
    --start;
  }
  if (start == end || end - start > 3) return false;
  if (start == 0) return true;
  // The word must end at whitespace (or the start of the sentence).
  return text::is_whitespace(text::char_before(text, start));
}

}  // namespace

bool looks_like_list_item(std::string_view text) {
  auto c = text::first_char(text);
  return c && std::find(kListStarts.begin(), kListStarts.end(), *c) != kListStarts.end();
}

bool explicit_heading_misused(std::string_view text) {
  if (looks_like_list_item(text)) return true;
  std::size_t sentence_start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t after = pos;
    char32_t c = text::next_char(text, after);
    if (is_sentence_end(c) && after < text.size()) {
      std::size_t probe = after;
      bool followed_by_space = text::is_whitespace(text::next_char(text, probe));
      if (followed_by_space && !text::trim(text.substr(after)).empty()) {
        std::string_view sentence = text.substr(sentence_start, pos - sentence_start);
        if (!ends_with_abbreviation(sentence)) {
          if (has_three_words(sentence)) return true;
          sentence_start = after;
        }
      }
    }
    pos = after;
  }
  return false;
}

}  // namespace quarn::render::heading_analyzer
