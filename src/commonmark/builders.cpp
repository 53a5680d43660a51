// Markdown builders: emphasis ranges, code spans, links, link destinations and images.
#include "commonmark/builders.h"

#include <algorithm>

#include "text/chars.h"
#include "text/utf8.h"

namespace quarn::commonmark {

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

bool is_space_or_edge(Neighbour n) { return !n || is_whitespace(*n); }

bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

// The end of the line that starts at `pos` (its "\n", or the end of the text).
std::size_t line_end(std::string_view text, std::size_t pos) {
  std::size_t nl = text.find('\n', pos);
  return nl == std::string_view::npos ? text.size() : nl;
}

// Where, in the line `line` (without its line end), a backslash must go so that the line opens no
// block; npos when it opens none.
std::size_t block_start_escape(std::string_view line) {
  std::size_t lead = 0;
  while (lead < line.size() && is_space_or_tab(line[lead])) ++lead;
  if (lead == line.size()) return std::string_view::npos;
  const std::string_view rest = line.substr(lead);
  const char c = rest[0];
  auto ends_marker = [&rest](std::size_t at) { return at == rest.size() || is_space_or_tab(rest[at]); };
  // A line of one of "-", "*", "_", "=" and blanks is a thematic break or a setext underline.
  if (c == '-' || c == '*' || c == '_' || c == '=') {
    const char line_chars[] = {c, ' ', '\t'};
    if (rest.find_first_not_of(std::string_view(line_chars, 3)) == std::string_view::npos) return lead;
  }
  switch (c) {
    case '>': return lead;
    case '-':
    case '+':
    case '*': return ends_marker(1) ? lead : std::string_view::npos;
    case '#': {
      std::size_t n = rest.find_first_not_of('#');
      if (n == std::string_view::npos) n = rest.size();
      return n <= 6 && ends_marker(n) ? lead : std::string_view::npos;
    }
    case '~': return rest.size() >= 3 && rest[1] == '~' && rest[2] == '~' ? lead : std::string_view::npos;
    default: break;
  }
  if (c >= '0' && c <= '9') {
    std::size_t n = rest.find_first_not_of("0123456789");
    if (n != std::string_view::npos && n <= 9 && (rest[n] == '.' || rest[n] == ')') && ends_marker(n + 1)) {
      return lead + n;
    }
  }
  return std::string_view::npos;
}

// A line that starts with a pipe, colon or dash and holds a pipe and a dash may be read as a
// table's delimiter row under the line before it.
bool may_be_delimiter_row(std::string_view line) {
  std::size_t first = line.find_first_not_of(" \t");
  return first != std::string_view::npos && std::string_view("|:-").find(line[first]) != std::string_view::npos &&
         line.find('|') != std::string_view::npos && line.find('-') != std::string_view::npos;
}

}  // namespace

void append_escaped(std::string& out, std::string_view text, bool in_table, Neighbour before, Neighbour after) {
  std::size_t copied = 0;
  std::size_t i = 0;
  auto escape_at = [&](std::size_t at) {
    out.append(text, copied, at - copied);
    out += '\\';
    copied = at;
  };
  while (i < text.size()) {
    const char c = text[i];
    switch (c) {
      case '\\':
      case '[':
      case ']':
      case '`': escape_at(i); break;
      case '|':
        if (in_table) escape_at(i);
        break;
      case '*':
      case '_':
      case '~': {
        // A run of one delimiter character opens or closes emphasis (or strikethrough) unless
        // white space or a line's edge stands on both sides; an "_" between letters or digits can
        // do neither.
        std::size_t end = text.find_first_not_of(c, i);
        if (end == std::string_view::npos) end = text.size();
        const Neighbour prev = i > 0 ? Neighbour(text::char_before(text, i)) : before;
        const Neighbour next = end < text.size() ? text::first_char(text.substr(end)) : after;
        bool plain = is_space_or_edge(prev) && is_space_or_edge(next);
        if (c == '_' && prev && next && is_alphanumeric(*prev) && is_alphanumeric(*next)) plain = true;
        if (!plain) {
          for (std::size_t k = i; k < end; ++k) escape_at(k);
        }
        i = end;
        continue;
      }
      case '<':  // always: what follows it may be cut off or come from the next run
        escape_at(i);
        break;
      case '&':
        if (starts_character_reference(text.substr(i + 1))) escape_at(i);
        break;
      case '!':
        // Before a link or note reference written right after the text, "!" would make an image.
        if (i + 1 == text.size() && after == U'[') escape_at(i);
        break;
      default: break;
    }
    ++i;
  }
  out.append(text, copied, text.size() - copied);
}

void escape_block_starts(std::string& out, std::size_t from, bool first_line) {
  // The region is rewritten once, into `fixed`, only when some line needs a backslash: inserting
  // in place would move the rest of the region once per line.
  std::string fixed;
  std::size_t copied = from;  // out[from, copied) is in `fixed` once it is in use
  bool changed = false;
  auto escape_at = [&](std::size_t at) {
    if (!changed) fixed.reserve(out.size() - from + 16);
    changed = true;
    fixed.append(out, copied, at - copied);
    fixed += '\\';
    copied = at;
  };
  std::size_t pos = from;
  if (!first_line) {
    pos = line_end(out, from);
    if (pos == out.size()) return;
    ++pos;
  }
  while (pos <= out.size()) {
    const std::size_t end = line_end(out, pos);
    std::string_view line(out.data() + pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t at = block_start_escape(line);
    if (pos != from && may_be_delimiter_row(line)) {
      // Every pipe escaped: the row has no cells left to delimit.
      for (std::size_t k = 0; k < line.size(); ++k) {
        if (at == k) {
          escape_at(pos + k);
          at = std::string_view::npos;
        }
        if (line[k] == '|' && (k == 0 || line[k - 1] != '\\')) escape_at(pos + k);
      }
    } else if (at != std::string_view::npos) {
      escape_at(pos + at);
    }
    if (end == out.size()) break;
    pos = end + 1;
  }
  if (!changed) return;
  fixed.append(out, copied, out.size() - copied);
  out.resize(from);
  out += fixed;
}

void escape_heading_text(std::string& out, std::size_t from) {
  for (std::size_t i = from; i < out.size(); ++i) {
    if (out[i] == '\n' || out[i] == '\r') out[i] = ' ';
  }
  std::string_view text(out.data() + from, out.size() - from);
  std::size_t end = text.find_last_not_of(" \t");
  if (end == std::string_view::npos || text[end] != '#') return;
  std::size_t first = text.find_last_not_of('#', end);
  first = first == std::string_view::npos ? 0 : first + 1;
  // A "#" run after a blank (or the whole text) closes the heading; one after a backslash does not.
  if (first == 0 || is_space_or_tab(text[first - 1])) out.insert(from + first, 1, '\\');
}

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
  std::size_t lead = leading_whitespace(text);
  std::size_t trail = lead == text.size() ? 0 : trailing_whitespace(text);
  std::size_t start = lead;
  std::size_t end = text.size() - trail;
  if (start >= end) return std::nullopt;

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
  std::size_t longest = 0;
  std::size_t run = 0;
  for (char c : content) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  std::string fence(longest + 1, '`');
  bool pad = content.front() == '`' || content.back() == '`' ||
             (content.front() == ' ' && content.back() == ' ' &&
              content.find_first_not_of(' ') != std::string::npos);
  std::string out;
  out.reserve(content.size() + 2 * fence.size() + 2);
  out += fence;
  if (pad) out += ' ';
  for (char c : content) {
    if (in_table && c == '|') out += '\\';
    out += c;
  }
  if (pad) out += ' ';
  out += fence;
  return out;
}

std::string link_destination(std::string_view d, bool in_table) {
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
  // The description is read as inline text too (emphasis in it would vanish from the alt text):
  // its words, joined by single spaces, are escaped as any text is.
  std::string words;
  words.reserve(alt.size());
  std::size_t pos = 0;
  while (pos < alt.size()) {
    std::size_t start = pos;
    if (is_whitespace(next_char(alt, pos))) {
      if (!words.empty() && words.back() != ' ') words += ' ';
    } else {
      words.append(alt, start, pos - start);
    }
  }
  if (!words.empty() && words.back() == ' ') words.pop_back();
  std::string out;
  out.reserve(words.size() + destination.size() + 8);
  out += "![";
  append_escaped(out, words, in_table);
  out += "](";
  out += link_destination(destination, in_table);
  out += ')';
  return out;
}

}  // namespace quarn::commonmark
