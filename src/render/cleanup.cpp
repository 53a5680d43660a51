// Clean-up passes: characters, private use, boilerplate, decoration, whitespace, blank lines.
#include "render/cleanup.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "text/chars.h"
#include "text/utf8.h"

namespace quarn::render::cleanup {


namespace {

// Calls f(line) for each line of `text`, split at "\n"; a "\r" before the "\n" goes with the line
// end; a final "\n" starts no line. The lines are visited, not listed: a text of line ends would
// otherwise take a list many times its own size.
template <typename F>
void for_each_line(std::string_view text, F&& f) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      f(text.substr(pos));
      break;
    }
    std::size_t end = nl;
    if (end > pos && text[end - 1] == '\r') --end;
    f(text.substr(pos, end - pos));
    pos = nl + 1;
  }
}

// Lines kept of a text, joined with "\n" as they are added; never longer than the text they come from.
class KeptLines {
 public:
  explicit KeptLines(std::size_t most) { out_.reserve(most); }
  void add(std::string_view line) {
    if (!first_) out_ += '\n';
    first_ = false;
    out_ += line;
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
  bool first_ = true;
};

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string to_nfc(std::string_view text) {
  if (is_ascii(text)) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || nfc == nullptr) return std::string(text);
  icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (nfc->isNormalized(source, status) && U_SUCCESS(status)) return std::string(text);
  status = U_ZERO_ERROR;
  icu::UnicodeString normalized = nfc->normalize(source, status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  normalized.toUTF8String(out);
  return out;
}

// Typographic characters to their plain forms; 0 means the character is removed.
bool replacement_for(char32_t c, char32_t& out) {
  switch (c) {
    case 0x2022: case 0x25E6: case 0x25AA: case 0x25AB:
    case 0x25CB: case 0x25CF: case 0x25A0: case 0x25A1:
      out = 0x2022;
      return true;
    case 0x2012: case 0x2013: case 0x2014: case 0x2212:
      out = U'-';
      return true;
    case 0x2018: case 0x2019:
      out = U'\'';
      return true;
    case 0x00AB: case 0x00BB: case 0x201C: case 0x201D: case 0x201E:
      out = U'"';
      return true;
    case 0x00A0: case 0x2002: case 0x2003: case 0x2009: case 0x200A: case 0x202F:
      out = U' ';
      return true;
    // The zero width space and the byte-order mark are invisible junk. The zero width joiner and
    // non-joiner are not: they spell words of Persian, Kurdish and Indic scripts and join emoji.
    case 0x200B: case 0xFEFF:
      out = 0;
      return true;
    default:
      return false;
  }
}

std::string normalize_characters(std::string text) {
  if (is_ascii(text)) return text;
  std::string composed = to_nfc(text);
  if (is_ascii(composed)) return composed;
  std::string out;
  out.reserve(composed.size());
  std::size_t pos = 0;
  while (pos < composed.size()) {
    std::size_t start = pos;
    char32_t c = text::next_char(composed, pos);
    char32_t r = 0;
    if (replacement_for(c, r)) {
      // A dash that became "-" at the start of a line would start a list item or a rule there.
      if (r == U'-' && (out.empty() || out.find_last_not_of(" \t") == std::string::npos ||
                        out[out.find_last_not_of(" \t")] == '\n')) {
        out += '\\';
      }
      if (r != 0) text::append_utf8(out, r);
    } else {
      out.append(composed, start, pos - start);
    }
  }
  return out;
}

bool is_private_use(char32_t c) {
  return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD);
}

std::string strip_private_use(std::string_view text) {
  return text::replace_chars(text, [](char32_t c) -> std::optional<std::string_view> {
    if (is_private_use(c)) return "";
    return std::nullopt;
  });
}

bool all_ascii_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The Unicode lower-case form of `text`, into `out` (reused between lines).
void lowercase(std::string_view text, std::string& out) {
  out.assign(text);
  if (is_ascii(text)) {
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  out.clear();
  u.toUTF8String(out);
}

// "N of M", both ASCII digits, as a footer counts pages.
bool is_page_count(std::string_view t) {
  const std::size_t of = t.find(" of ");
  return of != std::string_view::npos && all_ascii_digits(text::trim(t.substr(0, of))) &&
         all_ascii_digits(text::trim(t.substr(of + 4)));
}

// A page number in one of the forms a header or footer writes it: "Page 3", "Page 3 of 10",
// "3 of 10", "- 3 -", "3 -". A number alone is content (a year, a count, a title) and stays.
bool is_page_number(std::string_view t) {
  if (t.size() >= 5 && (t.starts_with("Page ") || t.starts_with("page "))) {
    const std::string_view rest = text::trim(t.substr(5));
    if (all_ascii_digits(rest) || is_page_count(rest)) return true;
  }
  if (is_page_count(t)) return true;
  for (std::string_view dash : {std::string_view("-"), std::string_view("\u2014")}) {
    if (t.starts_with(dash)) {
      std::string_view rest = t.substr(dash.size());
      if (rest.ends_with(dash) && all_ascii_digits(text::trim(rest.substr(0, rest.size() - dash.size())))) return true;
    }
    if (t.ends_with(dash) && all_ascii_digits(text::trim(t.substr(0, t.size() - dash.size())))) return true;
  }
  return false;
}

std::size_t word_count(std::string_view t) {
  std::size_t words = 0;
  bool in_word = false;
  for (char c : t) {
    const bool space = c == ' ' || c == '\t';
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

// A line of a table of contents: a title, a leader of at least four dots, a page number.
bool is_dot_leader(std::string_view t) {
  std::size_t leader = t.find("....");
  if (leader == std::string_view::npos) return false;
  std::size_t after = t.find_first_not_of(". \t", leader);
  if (after == std::string_view::npos) return true;
  std::string_view number = t.substr(after);
  return all_ascii_digits(number) || number.find_first_not_of("ivxlcdmIVXLCDM") == std::string_view::npos;
}

// The longest notice taken for boilerplate; a longer line is prose that mentions the word.
constexpr std::size_t kMaxBannerWords = 6;
constexpr std::size_t kMaxNoticeWords = 15;

enum class LineKind : std::uint8_t {
  Content,
  Boilerplate,
  // Begins with "(c)": a copyright notice, or the third of a run of lettered items.
  ParenthesizedC,
};

// The line without the emphasis and heading marks that may stand around a notice.
std::string_view without_marks(std::string_view t) {
  while (!t.empty() && std::string_view("#*_> ").find(t.front()) != std::string_view::npos) t.remove_prefix(1);
  return t;
}

// A short stand-alone boilerplate line: a page number, a copyright notice, a "confidential" banner,
// a dot leader of a table of contents, the heading "Contents". `t` is trimmed and unescaped.
LineKind kind_of_line(std::string_view t, std::string& lower) {
  if (t.empty()) return LineKind::Content;
  if (is_page_number(t)) return LineKind::Boilerplate;
  const std::size_t words = word_count(t);
  if (words > kMaxNoticeWords) return LineKind::Content;
  if (is_dot_leader(t)) return LineKind::Boilerplate;
  lowercase(t, lower);
  const std::string_view bare = without_marks(lower);
  if (bare.starts_with("\u00a9") || bare.starts_with("copyright ") || lower.find("all rights reserved") != std::string::npos) {
    return LineKind::Boilerplate;
  }
  if (bare.starts_with("(c) ")) return LineKind::ParenthesizedC;
  if (words <= kMaxBannerWords &&
      (lower.find("confidential") != std::string::npos || lower.find("proprietary") != std::string::npos)) {
    return LineKind::Boilerplate;
  }
  return bare == "contents" || bare == "table of contents" ? LineKind::Boilerplate : LineKind::Content;
}

// The line without the backslashes that escape ASCII punctuation, as a reader shows it.
std::string_view unescaped(std::string_view line, std::string& scratch) {
  if (line.find('\\') == std::string_view::npos) return line;
  scratch.clear();
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && text::is_ascii_punctuation(static_cast<unsigned char>(line[i + 1]))) {
      ++i;
    }
    scratch += line[i];
  }
  return scratch;
}

// The letter of a lettered item ("(a) Define osmosis.", "- (B) Draw it."), lower case, or 0. Only
// the line's start is looked at, however long the line.
char item_letter(std::string_view line, std::string& scratch) {
  std::string_view t = unescaped(text::trim(line).substr(0, 32), scratch);
  while (!t.empty() && std::string_view("#*_>-+ \t").find(t.front()) != std::string_view::npos) t.remove_prefix(1);
  if (t.size() < 3 || t[0] != '(' || t[2] != ')' || (t.size() > 3 && t[3] != ' ' && t[3] != '\t')) return 0;
  const char c = t[1];
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c >= 'a' && c <= 'z' ? c : 0;
}

// How many non-blank lines either side of a "(c)" line are searched for its neighbours in a run of
// lettered items: enough for an item with a few lines of its own.
constexpr std::size_t kLetteredItemReach = 8;

// The line of `text` before `line` (a view into `text`), or none at the text's start.
std::optional<std::string_view> line_before(std::string_view text, std::string_view line) {
  const std::size_t begin = static_cast<std::size_t>(line.data() - text.data());
  if (begin == 0) return std::nullopt;
  std::size_t end = begin - 1;  // the line feed that ends the line before
  const std::size_t nl = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
  const std::size_t start = nl == std::string_view::npos ? 0 : nl + 1;
  if (end > start && text[end - 1] == '\r') --end;
  return text.substr(start, end - start);
}

// The line of `text` after `line` (a view into `text`), or none past the last one; a final line feed
// starts no line, as for_each_line reads it.
std::optional<std::string_view> line_after(std::string_view text, std::string_view line) {
  const std::size_t nl = text.find('\n', static_cast<std::size_t>(line.data() - text.data()) + line.size());
  if (nl == std::string_view::npos || nl + 1 == text.size()) return std::nullopt;
  const std::size_t start = nl + 1;
  std::size_t end = text.find('\n', start);
  if (end == std::string_view::npos) return text.substr(start);
  if (end > start && text[end - 1] == '\r') --end;
  return text.substr(start, end - start);
}

// Whether `line` (a view into `text`) continues a run of lettered items: the nearest lettered item
// before it is (b), or the nearest after it is (d). The neighbours are found in the text itself, so
// no list of its lines is kept.
bool continues_lettered_run(std::string_view text, std::string_view line, std::string& scratch) {
  const auto nearest = [&](auto step) {
    std::size_t seen = 0;
    for (std::optional<std::string_view> l = step(line); l && seen < kLetteredItemReach; l = step(*l)) {
      if (text::trim(*l).empty()) continue;
      ++seen;
      if (const char letter = item_letter(*l, scratch)) return letter;
    }
    return char{0};
  };
  return nearest([&](std::string_view l) { return line_before(text, l); }) == 'b' ||
         nearest([&](std::string_view l) { return line_after(text, l); }) == 'd';
}

// Removes boilerplate lines, never a table's: a pipe-table row or a line of an HTML table.
std::string remove_boilerplate(std::string_view text) {
  KeptLines kept(text.size());
  std::string lower;
  std::string scratch;
  std::size_t html_tables = 0;  // HTML tables open at the line
  auto count = [](std::string_view line, std::string_view tag) {
    std::size_t n = 0;
    for (std::size_t at = line.find(tag); at != std::string_view::npos; at = line.find(tag, at + 1)) ++n;
    return n;
  };
  for_each_line(text, [&](std::string_view line) {
    std::string_view t = text::trim(line);
    const std::size_t opens = count(line, "<table>");
    const std::size_t closes = count(line, "</table>");
    const bool in_table = html_tables > 0 || opens > 0 || t.starts_with("|");
    html_tables = html_tables + opens > closes ? html_tables + opens - closes : 0;
    if (in_table || t.size() > 400) {
      kept.add(line);
      return;
    }
    switch (kind_of_line(unescaped(t, scratch), lower)) {
      case LineKind::Content: kept.add(line); break;
      case LineKind::Boilerplate: break;
      // "(c)" is the copyright sign unless its line is the item after (b) or before (d).
      case LineKind::ParenthesizedC:
        if (continues_lettered_run(text, line, scratch)) kept.add(line);
        break;
    }
  });
  return kept.take();
}

bool is_decoration(std::string_view line) {
  std::string_view t = text::trim(line);
  return t.size() == 1 && std::string_view("#*-=_|~").find(t[0]) != std::string_view::npos;
}

std::string remove_decoration_lines(std::string_view text) {
  KeptLines kept(text.size());
  for_each_line(text, [&](std::string_view line) {
    if (!is_decoration(line)) kept.add(line);
  });
  return collapse_blank_lines(kept.take());
}

// Appends the line with its leading whitespace as it was, inner runs of whitespace as one space and
// trailing whitespace removed; a line of whitespace only appends nothing.
void append_collapsed_line(std::string& out, std::string_view line) {
  std::size_t lead = text::leading_whitespace(line);
  if (lead == line.size()) return;
  out.append(line.substr(0, lead));
  std::string_view rest = line.substr(lead);
  rest.remove_suffix(text::trailing_whitespace(rest));
  std::size_t pos = 0;
  bool in_space = false;
  while (pos < rest.size()) {
    std::size_t start = pos;
    char32_t c = text::next_char(rest, pos);
    if (text::is_whitespace(c)) {
      if (!in_space) out += ' ';
      in_space = true;
    } else {
      in_space = false;
      out.append(rest, start, pos - start);
    }
  }
}

// Collapses every line, drops empty lines at both ends, and keeps one empty line of each run of
// them (after collapsing, a blank line is an empty one).
std::string collapse_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool started = false;
  bool pending_blank = false;
  for_each_line(text, [&](std::string_view line) {
    std::size_t mark = out.size();
    if (started) out += pending_blank ? "\n\n" : "\n";
    std::size_t body = out.size();
    append_collapsed_line(out, line);
    if (out.size() == body) {
      out.resize(mark);
      if (started) pending_blank = true;
      return;
    }
    started = true;
    pending_blank = false;
  });
  return out;
}

}  // namespace

std::string collapse_blank_lines(std::string_view text) {
  KeptLines kept(text.size());
  bool previous_blank = false;
  for_each_line(text, [&](std::string_view line) {
    bool blank = text::trim(line).empty();
    if (blank && previous_blank) return;
    previous_blank = blank;
    kept.add(line);
  });
  return kept.take();
}

std::string clean_text(std::string_view text, const CleanupOptions& o) {
  std::string_view block;
  std::string_view body = text;
  if (o.preserve_frontmatter && text.size() >= 4 && text.starts_with("---\n")) {
    std::size_t close = text.find("\n---\n", 4);
    if (close != std::string_view::npos) {
      block = text.substr(0, close + 4);
      std::size_t rest = close + 4;
      while (rest < text.size() && text[rest] == '\n') ++rest;
      body = text.substr(rest);
    }
  }

  std::string work(body);
  if (o.normalize_characters) work = normalize_characters(std::move(work));
  if (o.strip_private_use) work = strip_private_use(work);
  if (o.remove_boilerplate) work = remove_boilerplate(work);
  if (o.remove_decoration_lines) work = remove_decoration_lines(work);
  if (o.collapse_whitespace) work = collapse_whitespace(work);

  if (block.empty()) return work;
  std::string out;
  out.reserve(block.size() + 1 + work.size());
  out.append(block);
  out += '\n';
  out += work;
  return out;
}

}  // namespace quarn::render::cleanup
