// Markdown builders: emphasis ranges, code spans, links, link destinations and images.
#include "markdown/builders.h"

#include <algorithm>

#include "text/chars.h"
#include "text/utf8.h"

namespace quarn::markdown {

using text::is_alphanumeric;
using text::is_ascii_punctuation;
using text::is_whitespace;
using text::leading_whitespace;
using text::next_char;
using text::trailing_whitespace;

namespace {

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_ascii_alnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Walks units; calls f(begin, end, last_char) for each.
template <typename F>
void for_each_unit(std::string_view text, F&& f) {
  // A unit is one character, or a backslash with the ASCII punctuation after it, reported with
  // that punctuation as last_char; any other backslash stands alone. Example: \*a gives [0,2) as
  // '*' and [2,3) as 'a'.
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t begin = pos;
    char32_t c = next_char(text, pos);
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

// Whitespace and anything that is neither alphanumeric nor a control count as neutral, so
// punctuation and symbols are neutral while letters, digits and controls are not.
bool is_flanking_neutral(char32_t c) {
  if (is_whitespace(c)) return true;
  return !(is_alphanumeric(c) || is_control(c));
}

std::vector<Range> units(std::string_view text) {
  std::vector<Range> out;
  for_each_unit(text, [&](std::size_t b, std::size_t e, char32_t) { out.emplace_back(b, e); });
  return out;
}

std::optional<Range> emphasis_span(std::string_view text, Neighbour previous, Neighbour next) {
  // Finds the part of text that emphasis markers may wrap: outer whitespace is left out, and
  // all-whitespace text gives no span, since trail is 0 and start equals end.
  std::size_t lead = leading_whitespace(text);
  std::size_t trail = lead == text.size() ? 0 : trailing_whitespace(text);
  std::size_t start = lead;
  std::size_t end = text.size() - trail;
  if (start >= end) return std::nullopt;

  // With no leading whitespace and a non-neutral character before the text, start moves past
  // leading neutral units to the first non-neutral one, and all-neutral text leaves no span.
  // Example: previous a, text (b), next c gives start 1.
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
  // The mirror case moves end back to just after the last non-neutral unit; in the example above
  // end becomes 2, so the span is [1, 2).
  if (trail == 0 && next && !is_flanking_neutral(*next) && start < text.size()) {
    std::size_t found = start;
    bool any = false;
    for_each_unit(text.substr(start), [&](std::size_t, std::size_t e, char32_t last) {
      if (!is_flanking_neutral(last)) {
        found = start + e;
        any = true;
      }
    });
    end = any ? found : start;
  }
  if (start < end) return Range{start, end};
  return std::nullopt;
}

bool starts_character_reference(std::string_view s) {
  // s is the text after an ampersand, checked up to its first semicolon: #x with 1-6 hex digits, #
  // with 1-7 decimal digits, or 2-32 ASCII alphanumerics starting with a letter. Example: amp;x is
  // true, #; is false.
  std::size_t semi = s.find(';');
  if (semi == std::string_view::npos || semi == 0) return false;
  std::string_view name = s.substr(0, semi);
  if (name[0] == '#') {
    if (name.size() >= 2 && (name[1] == 'x' || name[1] == 'X')) {
      std::string_view digits = name.substr(2);
      return !digits.empty() && digits.size() <= 6 && std::all_of(digits.begin(), digits.end(), is_hex);
    }
    std::string_view digits = name.substr(1);
    return name.size() >= 2 && name.size() <= 8 &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  if (name.size() < 2 || name.size() > 32) return false;
  if (!is_ascii_letter(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return is_ascii_alnum(static_cast<unsigned char>(c)); });
}

std::string code_span(std::string_view text, bool in_table) {
  if (text.empty()) return {};
  std::string content;
  content.reserve(text.size());
  // Each CRLF, CR or LF becomes one space, since the span is written on one line.
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      content += ' ';
      ++i;
    } else if (c == '\r' || c == '\n') {
      content += ' ';
    } else {
      content += c;
    }
  }
  // The fence is one backtick longer than the longest run inside, so no inner run can close it:
  // a``b gets a three-backtick fence.
  std::size_t longest = 0;
  std::size_t run = 0;
  for (char c : content) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  std::string fence(longest + 1, '`');
  // CommonMark strips one space from each end when both ends are spaces and the content is not all
  // spaces, and an edge backtick would join the fence; the padding space covers both cases.
  bool pad = content.front() == '`' || content.back() == '`' ||
             (content.front() == ' ' && content.back() == ' ' &&
              content.find_first_not_of(' ') != std::string::npos);
  std::string out;
  out.reserve(content.size() + 2 * fence.size() + 2);
  out += fence;
  if (pad) out += ' ';
  for (char c : content) {
    // In a table a bare pipe would end the cell, so it is escaped.
    if (in_table && c == '|') out += '\\';
    out += c;
  }
  if (pad) out += ' ';
  out += fence;
  return out;
}

std::string link_destination(std::string_view d, bool in_table) {
  // The bare form needs a non-empty destination with no space, angle bracket or control, and
  // balanced parentheses where no ) comes before its (; otherwise the result is wrapped in angle
  // brackets. Example: a(b)c stays bare, a)b( does not.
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
  if (open != 0) bare = false;

  std::string out;
  out.reserve(d.size() + 2);
  if (!bare) out += '<';
  for (std::size_t i = 0; i < d.size(); ++i) {
    char c = d[i];
    switch (c) {
      case '\\': {
        // A backslash is doubled when it ends the text or comes before a line break or ASCII
        // punctuation, so that it stays a literal backslash; elsewhere a single one is kept.
        bool last = i + 1 == d.size();
        char n = last ? '\0' : d[i + 1];
        if (last || n == '\n' || n == '\r' || is_ascii_punctuation(static_cast<unsigned char>(n))) {
          out += "\\\\";
        } else {
          out += '\\';
        }
        break;
      }
      case '<': out += "\\<"; break;
      case '>': out += "\\>"; break;
      case '\n': out += "%0A"; break;
      case '\r': out += "%0D"; break;
      case '&':
        // An ampersand is escaped only where it would start a character reference.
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
  // Link text: line breaks become spaces, brackets are escaped, backslash-punctuation pairs pass
  // unchanged and a trailing backslash is doubled.
  while (i < text.size()) {
    char c = text[i];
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
      // A backtick run opens a code span only if a later run of exactly the same length exists;
      // runs of other lengths are skipped whole, so a triple run never closes a single backtick.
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
      if (close == std::string_view::npos) {
        out += text.substr(i, k);
        i = run_end;
        continue;
      }
      // The code span is copied up to its closing run with only line breaks and unescaped table
      // pipes changed, because escapes inside it would show.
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
  // Alt text is rebuilt word by word, so runs of whitespace collapse to one space and outer
  // whitespace is dropped.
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
    if (word_end == ws) continue;
    if (!first_word) out += ' ';
    first_word = false;
    std::string_view word = alt.substr(ws, word_end - ws);
    for (std::size_t j = 0; j < word.size(); ++j) {
      char c = word[j];
      // Brackets, backslash, backtick and < are always escaped; & only before a character
      // reference, and | only in a table.
      switch (c) {
        case '<':
        case '[':
        case '\\':
        case ']':
        case '`': out += '\\'; break;
        case '&':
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

}  // namespace quarn::markdown
