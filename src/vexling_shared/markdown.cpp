// Markdown builders: emphasis ranges, code spans, links, link destinations and images.
#include "vexling_shared/markdown.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace vexling::markdown {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// C0 controls, DEL and C1 controls.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_ascii_alnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Walks units; calls f(begin, end, last_char) for each.
template <typename F>
void for_each_unit(std::string_view text, F&& f) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t begin = pos;
    char32_t c = next_char(text, pos);
    // A backslash joins the next character into one unit only when that character is ASCII
    // punctuation. The unit's last character is then the punctuation, not the backslash. A
    // backslash before a letter stays a unit of its own.
    if (c == '\\' && pos < text.size()) {
      std::size_t after = pos;
      char32_t n = next_char(text, after);
      if (is_ascii_punctuation(n)) {
        pos = after;
        c = n;
      }
    }
    f(begin, pos, c);
  }
}

}  // namespace

char32_t next_char(std::string_view s, std::size_t& pos) {
  auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  std::size_t len = 0;
  char32_t c = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  if (s.size() - pos < len) {
    ++pos;
    return kReplacement;
  }
  for (std::size_t i = 1; i < len; ++i) {
    auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // As in the text library, this rejects overlong forms, values past U+10FFFF and surrogates,
  // consuming one byte.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += len;
  return c;
}

char32_t char_before(std::string_view s, std::size_t pos) {
  std::size_t start = pos - 1;
  // Step back over at most three continuation bytes.
  while (start > 0 && pos - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  std::size_t p = start;
  char32_t c = next_char(s, p);
  return p == pos ? c : kReplacement;
}

Neighbour first_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t pos = 0;
  return next_char(text, pos);
}

bool is_whitespace(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return is_ascii_alnum(c);
  auto u = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
  auto type = u_charType(u);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_ascii_punctuation(char32_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

std::size_t leading_whitespace(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    // A malformed byte decodes to U+FFFD, which is not white space, and stops the scan.
    if (!is_whitespace(next_char(text, next))) break;
    pos = next;
  }
  return pos;
}

std::size_t trailing_whitespace(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t p = start;
    char32_t c = next_char(text, p);
    // The scan stops when the bytes before end are not exactly one well-formed character.
    if (p != end || !is_whitespace(c)) break;
    end = start;
  }
  return text.size() - end;
}

std::string_view trim(std::string_view text) {
  std::size_t lead = leading_whitespace(text);
  text.remove_prefix(lead);
  text.remove_suffix(trailing_whitespace(text));
  return text;
}

bool is_flanking_neutral(char32_t c) {
  if (is_whitespace(c)) return true;
  // A character is neutral unless it is alphanumeric or a control. Punctuation, symbols and U+FFFD
  // are neutral; letters, digits and controls are not.
  return !(is_alphanumeric(c) || is_control(c));
}

std::vector<Range> units(std::string_view text) {
  std::vector<Range> out;
  // Only the ranges are kept; each unit's last character is dropped.
  for_each_unit(text, [&](std::size_t b, std::size_t e, char32_t) { out.emplace_back(b, e); });
  return out;
}

std::optional<Range> emphasis_span(std::string_view text, Neighbour previous, Neighbour next) {
  std::size_t lead = leading_whitespace(text);
  // When the text is all white space, lead covers all of it and trail is forced to 0, so start ==
  // end and nothing is returned.
  std::size_t trail = lead == text.size() ? 0 : trailing_whitespace(text);
  std::size_t start = lead;
  std::size_t end = text.size() - trail;
  if (start >= end) return std::nullopt;

  // With no leading white space and a non-neutral character before, start moves past leading
  // neutral units to the first non-neutral one. With previous 'a' and text "(b)", the '(' is
  // skipped and start is 1. If every unit is neutral, start reaches end.
  if (lead == 0 && previous && !is_flanking_neutral(*previous)) {
    bool stopped = false;
    for_each_unit(text.substr(0, end), [&](std::size_t b, std::size_t e, char32_t last) {
      if (stopped) return;
      if (is_flanking_neutral(last)) {
        start = e;
      } else {
        start = b;
        stopped = true;
      }
    });
    if (!stopped) start = end;
  }
  // The mirror case for the end. Since trail is 0, this walk runs from start to the end of the
  // text and keeps the end of the last non-neutral unit. Text "b)" with next 'c' gives end 1.
  if (trail == 0 && next && !is_flanking_neutral(*next) && start < text.size()) {
    std::size_t found = start;
    bool any = false;
    for_each_unit(text.substr(start), [&](std::size_t, std::size_t e, char32_t last) {
      if (!is_flanking_neutral(last)) {
        found = start + e;
        any = true;
      }
    });
    // With no non-neutral unit, end equals start and nothing is returned.
    end = any ? found : start;
  }
  if (start < end) return Range{start, end};
  return std::nullopt;
}

bool starts_character_reference(std::string_view s) {
  std::size_t semi = s.find(';');
  // Without a ';', or with an empty name before it, nothing can be a reference.
  if (semi == std::string_view::npos || semi == 0) return false;
  std::string_view name = s.substr(0, semi);
  if (name[0] == '#') {
    // The hex form needs 1 to 6 hex digits after "#x" or "#X".
    if (name.size() >= 2 && (name[1] == 'x' || name[1] == 'X')) {
      std::string_view digits = name.substr(2);
      return !digits.empty() && digits.size() <= 6 && std::all_of(digits.begin(), digits.end(), is_hex);
    }
    std::string_view digits = name.substr(1);
    // The decimal form is '#' plus 1 to 7 digits, so name size runs from 2 to 8.
    return name.size() >= 2 && name.size() <= 8 &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  // The named form is 2 to 32 ASCII letters and digits starting with a letter. Whether such a name
  // exists is not checked.
  if (name.size() < 2 || name.size() > 32) return false;
  if (!is_ascii_letter(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return is_ascii_alnum(static_cast<unsigned char>(c)); });
}

std::string code_span(std::string_view text, bool in_table) {
  if (text.empty()) return {};
  std::string content;
  content.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Each CR LF pair, lone CR or lone LF becomes one space, so "a\r\nb" gives "a b".
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      content += ' ';
      ++i;
    } else if (c == '\r' || c == '\n') {
      content += ' ';
    } else {
      content += c;
    }
  }
  // The fence is one backtick longer than the longest run inside, so no inner run can close the
  // span. Content "a``b" gets the fence "```".
  std::size_t longest = 0;
  std::size_t run = 0;
  for (char c : content) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  std::string fence(longest + 1, '`');
  // A space is added inside each fence when the content starts or ends with a backtick. It is also
  // added when the content starts and ends with a space but is not all spaces, so stripping one
  // space from each side still leaves the original.
  bool pad = content.front() == '`' || content.back() == '`' ||
             (content.front() == ' ' && content.back() == ' ' &&
              content.find_first_not_of(' ') != std::string::npos);
  std::string out;
  out.reserve(content.size() + 2 * fence.size() + 2);
  out += fence;
  if (pad) out += ' ';
  for (char c : content) {
    // In a table cell, each pipe gets a backslash even inside the span.
    if (in_table && c == '|') out += '\\';
    out += c;
  }
  if (pad) out += ' ';
  out += fence;
  return out;
}

std::string link_destination(std::string_view d, bool in_table) {
  // The bare form needs non-empty text with no space, angle bracket or control byte. Its
  // parentheses must balance, with no ')' before its matching '('.
  bool bare = !d.empty();
  int open = 0;
  for (char ch : d) {
    auto c = static_cast<unsigned char>(ch);
    if (!bare) break;
    if (c == ' ' || c == '<' || c == '>' || c <= 0x1F || c == 0x7F) bare = false;
    if (c == '(') ++open;
    if (c == ')') {
      if (open == 0) bare = false;
      --open;
    }
  }
  // An unclosed '(' leaves open above zero and forces angle brackets.
  if (open != 0) bare = false;

  std::string out;
  out.reserve(d.size() + 2);
  if (!bare) out += '<';
  for (std::size_t i = 0; i < d.size(); ++i) {
    char c = d[i];
    switch (c) {
      case '\\': {
        bool last = i + 1 == d.size();
        char n = last ? '\0' : d[i + 1];
        // A backslash is doubled where it would otherwise pair with what follows: before ASCII
        // punctuation or a line break, and at the very end, before the closing bracket or
        // parenthesis. Before any other byte it is written alone.
        if (last || n == '\n' || n == '\r' || is_ascii_punctuation(static_cast<unsigned char>(n))) {
          out += "\\\\";
        } else {
          out += '\\';
        }
        break;
      }
      case '<': out += "\\<"; break;
      case '>': out += "\\>"; break;
      // Line breaks are written as percent escapes, not raw.
      case '\n': out += "%0A"; break;
      case '\r': out += "%0D"; break;
      case '&':
        // '&' gets a backslash only when what follows reads as a character reference, e.g.
        // "&amp;x" becomes "\&amp;x".
        if (starts_character_reference(d.substr(i + 1))) out += '\\';
        out += '&';
        break;
      case '|':
        if (in_table) out += '\\';
        out += '|';
        break;
      default: out += c;
    }
  }
  if (!bare) out += '>';
  return out;
}

std::string link(std::string_view text, std::string_view destination, bool in_table) {
  std::string out;
  out.reserve(text.size() + destination.size() + 4);
  out += '[';
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    // Line breaks in link text become spaces.
    if (c == '\n' || c == '\r') {
      out += ' ';
      ++i;
    } else if (c == '[' || c == ']') {
      out += '\\';
      out += c;
      ++i;
    } else if (c == '\\') {
      if (i + 1 == text.size()) {
        out += "\\\\";
        ++i;
      } else if (is_ascii_punctuation(static_cast<unsigned char>(text[i + 1]))) {
        out += text.substr(i, 2);
        i += 2;
      } else {
        out += '\\';
        ++i;
      }
    } else if (c == '`') {
      // k is the length of the opening run. Only a later run of exactly k backticks closes it, so
      // in "`a``b`" the double run is skipped and the last backtick closes.
      std::size_t run_end = text.find_first_not_of('`', i);
      if (run_end == std::string_view::npos) run_end = text.size();
      std::size_t k = run_end - i;
      // Look for a later run of exactly k backticks.
      std::size_t close = std::string_view::npos;
      std::size_t p = run_end;
      while (p < text.size()) {
        std::size_t b = text.find('`', p);
        if (b == std::string_view::npos) break;
        std::size_t e = text.find_first_not_of('`', b);
        if (e == std::string_view::npos) e = text.size();
        if (e - b == k) {
          close = e;
          break;
        }
        p = e;
      }
      // With no closing run, the backticks are literal text. They are copied as they are and the
      // scan goes on after them.
      if (close == std::string_view::npos) {
        out += text.substr(i, k);
        i = run_end;
        continue;
      }
      // The code span is copied through its closing run. Brackets inside are left alone, line
      // breaks become spaces, and in a table a pipe not already after a backslash is escaped.
      for (std::size_t j = i; j < close; ++j) {
        char d = text[j];
        if (d == '\n' || d == '\r') {
          out += ' ';
        } else if (d == '|' && in_table && !(j > 0 && text[j - 1] == '\\')) {
          out += "\\|";
        } else {
          out += d;
        }
      }
      i = close;
    } else if (c == '|' && in_table) {
      out += "\\|";
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  out += "](";
  out += link_destination(destination, in_table);
  out += ')';
  return out;
}

std::string image(std::string_view alt, std::string_view destination, bool in_table) {
  std::string out;
  out.reserve(alt.size() + destination.size() + 5);
  out += "![";
  bool first_word = true;
  std::size_t pos = 0;
  // Each run of white space becomes one space and white space at either end is dropped, so "  a \n
  // b " gives "a b".
  while (pos < alt.size()) {
    // Skip whitespace, then take one word.
    std::size_t ws = pos;
    while (ws < alt.size()) {
      std::size_t n = ws;
      if (!is_whitespace(next_char(alt, n))) break;
      ws = n;
    }
    std::size_t word_end = ws;
    while (word_end < alt.size()) {
      std::size_t n = word_end;
      if (is_whitespace(next_char(alt, n))) break;
      word_end = n;
    }
    pos = word_end;
    // Only white space was left after pos, so nothing is written.
    if (word_end == ws) continue;
    if (!first_word) out += ' ';
    first_word = false;
    std::string_view word = alt.substr(ws, word_end - ws);
    for (std::size_t j = 0; j < word.size(); ++j) {
      char c = word[j];
      switch (c) {
        case '<':
        case '[':
        case '\\':
        case ']':
        // These characters get a backslash so that the alt text reads back as plain text.
        case '`': out += '\\'; break;
        case '&':
          // Same rule as in link_destination: '&' is escaped only before what reads as a character
          // reference.
          if (starts_character_reference(word.substr(j + 1))) out += '\\';
          break;
        case '|':
          if (in_table) out += '\\';
          break;
        default: break;
      }
      out += c;
    }
  }
  out += "](";
  out += link_destination(destination, in_table);
  out += ')';
  return out;
}

}  // namespace vexling::markdown
