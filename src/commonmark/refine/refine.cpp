// The refinement pass: front matter, table repair, parsing, heading ids, writing.
#include "commonmark/refine/refine.h"

#include <md4c.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <algorithm>
#include <map>

#include "commonmark/refine/frontmatter.h"
#include "commonmark/refine/link.h"
#include "commonmark/refine/table.h"
#include "commonmark/refine/writer.h"

namespace quarn::commonmark::refine {
namespace {

constexpr std::string_view kSpace = " \t\r\n\f\v";

bool is_ascii_punct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// Resolves backslash escapes of ASCII punctuation.
std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && is_ascii_punct(s[i + 1])) ++i;
    out += s[i];
  }
  return out;
}

// ---- Link reference definitions ----------------------------------------------------------------
// md4c consumes definitions without reporting them. A single-line definition at the top level is
// recovered from the source: a line of the definition form on which the parser reported no text.

std::optional<LinkDefinition> definition_on(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && i < 3 && line[i] == ' ') ++i;
  if (i >= line.size() || line[i] != '[') return std::nullopt;
  std::size_t label_start = ++i;
  while (i < line.size() && line[i] != ']') {
    if (line[i] == '[') return std::nullopt;
    if (line[i] == '\\') ++i;
    ++i;
  }
  if (i >= line.size() || i + 1 >= line.size() || line[i + 1] != ':') return std::nullopt;
  std::string_view label = line.substr(label_start, i - label_start);
  if (label.find_first_not_of(kSpace) == std::string_view::npos || label.size() > 999) return std::nullopt;
  i += 2;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i >= line.size()) return std::nullopt;
  std::string_view dest;
  if (line[i] == '<') {
    std::size_t close = i + 1;
    while (close < line.size() && line[close] != '>') {
      if (line[close] == '<') return std::nullopt;
      if (line[close] == '\\') ++close;
      ++close;
    }
    if (close >= line.size()) return std::nullopt;
    dest = line.substr(i + 1, close - i - 1);
    i = close + 1;
  } else {
    std::size_t s = i;
    while (i < line.size() && static_cast<unsigned char>(line[i]) > ' ') ++i;
    dest = line.substr(s, i - s);
  }
  LinkDefinition def;
  def.label = std::string(label);
  def.destination = link::normalize(unescape(dest));
  std::size_t before_title = i;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i < line.size()) {
    if (i == before_title) return std::nullopt;
    char open = line[i];
    char close = open == '(' ? ')' : open;
    if (open != '"' && open != '\'' && open != '(') return std::nullopt;
    std::size_t end = line.find_last_not_of(kSpace);
    if (end <= i || line[end] != close) return std::nullopt;
    std::string_view title = line.substr(i + 1, end - i - 1);
    for (std::size_t k = 0; k < title.size(); ++k) {
      if (title[k] == '\\') {
        ++k;
        continue;
      }
      if (title[k] == close || (open == '(' && title[k] == '(')) return std::nullopt;
    }
    def.title = unescape(title);
    def.has_title = true;
  }
  return def;
}

std::vector<LinkDefinition> recover_definitions(std::string_view text, std::vector<std::size_t> text_offsets) {
  std::vector<LinkDefinition> out;
  if (text.find("]:") == std::string_view::npos) return out;
  std::sort(text_offsets.begin(), text_offsets.end());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    std::string_view line = text.substr(pos, end - pos);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    auto reported = std::lower_bound(text_offsets.begin(), text_offsets.end(), pos);
    bool has_text = reported != text_offsets.end() && *reported < end;
    if (!has_text) {
      // Definitions inside block quotes count too: their markers are stripped first.
      std::size_t body = 0;
      while (body < line.size() && (line[body] == '>' || line[body] == ' ' || line[body] == '\t')) ++body;
      std::size_t quoted = line.substr(0, body).find('>');
      if (quoted != std::string_view::npos) line = line.substr(body);
      if (auto def = definition_on(line)) out.push_back(std::move(*def));
    }
    pos = end;
  }
  return out;
}

// ---- Parsing into events ----------------------------------------------------------------------

std::string attribute_text(const MD_ATTRIBUTE& a) {
  std::string out;
  if (a.text == nullptr) return out;
  for (unsigned i = 0; a.substr_offsets[i] < a.size; ++i) {
    std::string_view piece(a.text + a.substr_offsets[i], a.substr_offsets[i + 1] - a.substr_offsets[i]);
    if (a.substr_types[i] == MD_TEXT_NULLCHAR)
      out += "\xEF\xBF\xBD";
    else
      out += piece;
  }
  return out;
}

Align align_of(MD_ALIGN a) {
  switch (a) {
    case MD_ALIGN_LEFT: return Align::Left;
    case MD_ALIGN_CENTER: return Align::Center;
    case MD_ALIGN_RIGHT: return Align::Right;
    default: return Align::None;
  }
}

// Recognises a heading attribute block ("{#id .class key=value}") at the end of a heading's text
// and moves it into the heading start. The block may have been cut into several text pieces (at
// escaped characters), so the trailing text pieces are read together.
void take_attribute_block(Event& start, std::vector<Event>& content) {
  std::size_t first = content.size();
  while (first > 0 && content[first - 1].kind == EventKind::Text && content[first - 1].text_kind == TextKind::Normal)
    --first;
  if (first == content.size()) return;
  std::string t;
  std::vector<std::size_t> piece_start;
  for (std::size_t i = first; i < content.size(); ++i) {
    piece_start.push_back(t.size());
    t += content[i].text;
  }
  std::size_t end = t.find_last_not_of(kSpace);
  if (end == std::string::npos || t[end] != '}') return;
  std::size_t open = t.rfind('{', end);
  if (open == std::string::npos) return;
  // The opening brace must stand in a piece of its own text, not be an escaped one.
  std::size_t piece = static_cast<std::size_t>(std::upper_bound(piece_start.begin(), piece_start.end(), open) -
                                               piece_start.begin()) - 1;
  if (content[first + piece].escaped) return;
  std::string_view inner(t.data() + open + 1, end - open - 1);
  std::size_t pos = 0;
  while (pos < inner.size()) {
    std::size_t b = inner.find_first_not_of(kSpace, pos);
    if (b == std::string_view::npos) break;
    std::size_t e = inner.find_first_of(kSpace, b);
    if (e == std::string_view::npos) e = inner.size();
    std::string_view token = inner.substr(b, e - b);
    if (token.size() > 1 && token[0] == '#') {
      start.id = std::string(token.substr(1));
      start.has_id = true;
    } else if (token.size() > 1 && token[0] == '.') {
      start.classes.emplace_back(token.substr(1));
    } else if (token.find('=') != std::string_view::npos) {
      start.attributes.emplace_back(token);
    }
    pos = e;
  }
  // Keep the pieces before the brace, the one holding it cut short, and trim what ends the text.
  content.resize(first + piece + 1);
  std::string& cut = content.back().text;
  cut.erase(open - piece_start[piece]);
  while (!content.empty()) {
    Event& last = content.back();
    if (last.kind != EventKind::Text || last.text_kind != TextKind::Normal || last.escaped) break;
    // Spaces and tabs only, as the writer strips before it appends a block: a vertical tab or
    // form feed ending the text is the heading's own.
    std::size_t keep = last.text.find_last_not_of(" \t");
    last.text.erase(keep == std::string::npos ? 0 : keep + 1);
    if (!last.text.empty()) break;
    content.pop_back();
  }
}

// The event pipeline: md4c callbacks build events, links are normalised, headings gathered and
// given ids, and everything goes to the writer.
struct Pipeline {
  std::string_view source;
  Writer* writer = nullptr;
  std::map<std::string, std::uint32_t, std::less<>> slug_counts;
  bool in_heading = false;
  Event heading;
  std::vector<Event> heading_content;
  std::vector<std::size_t>* text_offsets = nullptr;  // filled on the first parse only

  int emit(Event e) {
    e = link::rewrite_event(std::move(e));
    if (e.kind == EventKind::Start && e.node == Node::Heading) {
      in_heading = true;
      heading = std::move(e);
      heading_content.clear();
      return 0;
    }
    if (in_heading && !(e.kind == EventKind::End && e.node == Node::Heading)) {
      heading_content.push_back(std::move(e));
      return 0;
    }
    if (in_heading) {
      in_heading = false;
      take_attribute_block(heading, heading_content);
      if (!heading.has_id) {
        std::string text;
        for (const Event& c : heading_content)
          if (c.kind == EventKind::Text && (c.text_kind == TextKind::Normal || c.text_kind == TextKind::Code))
            text += c.text;
        std::string s = slug(text);
        auto it = slug_counts.find(s);
        if (it == slug_counts.end()) {
          slug_counts.emplace(s, 0);
          heading.id = s;
        } else {
          heading.id = s + "-" + std::to_string(++it->second);
        }
        heading.has_id = true;
      }
      if (!writer->write(heading)) return 1;
      for (const Event& c : heading_content)
        if (!writer->write(c)) return 1;
      heading_content.clear();
    }
    return writer->write(e) ? 0 : 1;
  }
};

Node block_node(MD_BLOCKTYPE t) {
  switch (t) {
    case MD_BLOCK_DOC: return Node::Document;
    case MD_BLOCK_QUOTE: return Node::BlockQuote;
    case MD_BLOCK_UL: return Node::BulletList;
    case MD_BLOCK_OL: return Node::OrderedList;
    case MD_BLOCK_LI: return Node::Item;
    case MD_BLOCK_HR: return Node::Rule;
    case MD_BLOCK_H: return Node::Heading;
    case MD_BLOCK_CODE: return Node::CodeBlock;
    case MD_BLOCK_HTML: return Node::HtmlBlock;
    case MD_BLOCK_P: return Node::Paragraph;
    case MD_BLOCK_TABLE: return Node::Table;
    case MD_BLOCK_THEAD: return Node::TableHead;
    case MD_BLOCK_TBODY: return Node::TableBody;
    case MD_BLOCK_TR: return Node::TableRow;
    case MD_BLOCK_TH: return Node::TableHeaderCell;
    case MD_BLOCK_TD: return Node::TableCell;
  }
  return Node::Document;
}

int on_enter_block(MD_BLOCKTYPE type, void* detail, void* user) {
  Event e;
  e.kind = EventKind::Start;
  e.node = block_node(type);
  switch (type) {
    case MD_BLOCK_UL: e.tight = static_cast<MD_BLOCK_UL_DETAIL*>(detail)->is_tight != 0; break;
    case MD_BLOCK_OL: {
      auto* d = static_cast<MD_BLOCK_OL_DETAIL*>(detail);
      e.tight = d->is_tight != 0;
      e.number = d->start;
      break;
    }
    case MD_BLOCK_H: e.number = static_cast<MD_BLOCK_H_DETAIL*>(detail)->level; break;
    case MD_BLOCK_CODE: {
      auto* d = static_cast<MD_BLOCK_CODE_DETAIL*>(detail);
      e.text = attribute_text(d->info);
      break;
    }
    case MD_BLOCK_TH:
    case MD_BLOCK_TD: e.align = align_of(static_cast<MD_BLOCK_TD_DETAIL*>(detail)->align); break;
    default: break;
  }
  return static_cast<Pipeline*>(user)->emit(std::move(e));
}

int on_leave_block(MD_BLOCKTYPE type, void*, void* user) {
  Event e;
  e.kind = EventKind::End;
  e.node = block_node(type);
  return static_cast<Pipeline*>(user)->emit(std::move(e));
}

Node span_node(MD_SPANTYPE t) {
  switch (t) {
    case MD_SPAN_EM: return Node::Emphasis;
    case MD_SPAN_STRONG: return Node::Strong;
    case MD_SPAN_A: return Node::Link;
    case MD_SPAN_IMG: return Node::Image;
    case MD_SPAN_CODE: return Node::Code;
    case MD_SPAN_DEL: return Node::Strikethrough;
    default: return Node::Emphasis;  // extensions that stay off
  }
}

int on_enter_span(MD_SPANTYPE type, void* detail, void* user) {
  Event e;
  e.kind = EventKind::Start;
  e.node = span_node(type);
  if (type == MD_SPAN_A) {
    auto* d = static_cast<MD_SPAN_A_DETAIL*>(detail);
    e.text = attribute_text(d->href);
    e.has_title = d->title.text != nullptr && d->title.size != 0;
    e.title = attribute_text(d->title);
  } else if (type == MD_SPAN_IMG) {
    auto* d = static_cast<MD_SPAN_IMG_DETAIL*>(detail);
    e.text = attribute_text(d->src);
    e.has_title = d->title.text != nullptr && d->title.size != 0;
    e.title = attribute_text(d->title);
  }
  return static_cast<Pipeline*>(user)->emit(std::move(e));
}

int on_leave_span(MD_SPANTYPE type, void*, void* user) {
  Event e;
  e.kind = EventKind::End;
  e.node = span_node(type);
  return static_cast<Pipeline*>(user)->emit(std::move(e));
}

int on_text(MD_TEXTTYPE type, const MD_CHAR* p, MD_SIZE size, void* user) {
  auto* pipe = static_cast<Pipeline*>(user);
  Event e;
  e.kind = EventKind::Text;
  const char* base = pipe->source.data();
  bool in_source = p >= base && p < base + pipe->source.size();
  if (in_source && pipe->text_offsets) pipe->text_offsets->push_back(static_cast<std::size_t>(p - base));
  switch (type) {
    case MD_TEXT_NORMAL:
      e.text_kind = TextKind::Normal;
      if (in_source && size == 1 && is_ascii_punct(p[0])) {
        // Escaped when an odd run of backslashes stands right before it.
        std::size_t run = 0;
        while (p - run > base && p[-1 - static_cast<std::ptrdiff_t>(run)] == '\\') ++run;
        e.escaped = run % 2 == 1;
      }
      break;
    case MD_TEXT_NULLCHAR: e.text_kind = TextKind::NullChar; break;
    case MD_TEXT_BR: e.text_kind = TextKind::HardBreak; break;
    case MD_TEXT_SOFTBR: e.text_kind = TextKind::SoftBreak; break;
    case MD_TEXT_ENTITY: e.text_kind = TextKind::Entity; break;
    case MD_TEXT_CODE: e.text_kind = TextKind::Code; break;
    case MD_TEXT_HTML: e.text_kind = TextKind::Html; break;
    default: e.text_kind = TextKind::Normal; break;
  }
  if (type != MD_TEXT_BR && type != MD_TEXT_SOFTBR && type != MD_TEXT_NULLCHAR) e.text.assign(p, size);
  return pipe->emit(std::move(e));
}

// Parses `text` and writes it back; nothing when the writer fails (`too_large` set when it failed for
// passing `max_size`).
std::optional<std::string> rewrite(std::string_view text, std::size_t max_size, bool& too_large) {
  // Definitions are recovered first: the writer needs them to keep references to them.
  std::vector<std::size_t> offsets;
  std::vector<LinkDefinition> definitions;
  MD_PARSER parser{};
  parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH;
  parser.enter_block = on_enter_block;
  parser.leave_block = on_leave_block;
  parser.enter_span = on_enter_span;
  parser.leave_span = on_leave_span;
  parser.text = on_text;
  if (text.find("]:") != std::string_view::npos) {
    // A first pass records where the parser reported text, into a writer that is thrown away.
    Writer scratch({}, 0, max_size);
    Pipeline first{text, &scratch, {}, false, {}, {}, &offsets};
    md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &first);
    definitions = recover_definitions(text, std::move(offsets));
  }
  Writer writer(std::move(definitions), text.size(), max_size);
  Pipeline pipe{text, &writer, {}, false, {}, {}, nullptr};
  int rc = md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &pipe);
  too_large = too_large || writer.too_large();
  if (rc != 0 || writer.failed()) return std::nullopt;
  return writer.finish();
}

// The text as the parser reads it, in a form that reads the same wherever it is cut up:
// - The parser ends a line at "\r\n", "\n" or a lone "\r"; the line-based table repair splits at
//   "\n" only. Both see the same lines once every line end is a "\n" (the writer writes no other).
// - A NUL character stands for U+FFFD, and the writer writes it so; but the parser takes a raw NUL
//   as no character at all when it reads link destinations and definitions, where it does take a
//   U+FFFD. Replacing it first makes the input read as the written text will.
std::string normalized_input(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t copied = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\0') continue;
    out.append(text, copied, i - copied);
    if (text[i] == '\0') {
      out += "\xEF\xBF\xBD";
    } else {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    copied = i + 1;
  }
  out.append(text, copied, text.size() - copied);
  return out;
}

// Step two of the pass: missing delimiter rows inserted, ragged tables widened. Nothing, with
// `too_large` set, when the tables hold more cells than a text of `max_size` bytes can write: the
// writer gives each cell two bytes at least.
std::optional<std::string> repair_tables(std::string_view text, std::size_t max_size, bool& too_large) {
  std::string repaired = table::insert_missing_delimiters(text);
  if (table::table_cell_bound(repaired) > max_size / 2) {
    too_large = true;
    return std::nullopt;
  }
  bool too_many_cells = false;
  std::vector<table::RaggedTable> ragged = table::find_ragged(repaired, max_size / 2, too_many_cells);
  if (too_many_cells) {
    too_large = true;
    return std::nullopt;
  }
  if (!ragged.empty()) repaired = table::widen_ragged(repaired, ragged);
  return repaired;
}

// Rounds of refining the written text again; real text stands after the first.
constexpr int kMaxSettlingRounds = 8;

}  // namespace

std::string slug(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  icu::UnicodeString kept;
  for (int32_t i = 0; i < u.length();) {
    UChar32 c = u.char32At(i);
    i += U16_LENGTH(c);
    int8_t type = u_charType(c);
    bool numeric = type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
    if (c == ' ' || c == '-' || c == '_') {
      kept.append(c == ' ' ? static_cast<UChar32>('-') : c);
    } else if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || numeric) {
      kept.append(c);
    }
  }
  std::string out;
  kept.toUTF8String(out);
  return out.empty() ? std::string("section") : out;
}

namespace {

// The pass; `too_large` set when a writing of it passed `max_size`.
std::string refine_text(std::string_view markdown, std::size_t max_size, bool& too_large) {
  auto front = frontmatter::split(markdown);
  std::string_view body = front ? front->body : markdown;
  std::string normalized_body;
  if (body.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos) {
    normalized_body = normalized_input(body);
    body = normalized_body;
  }
  std::optional<std::string> repaired = repair_tables(body, max_size, too_large);
  if (!repaired) return std::string(markdown);
  std::optional<std::string> written = rewrite(*repaired, max_size, too_large);
  if (!written) return std::string(markdown);
  // Refining the result must change nothing. Two things can still change it, and the written text
  // is therefore refined again until it stands (the first check nearly always finds it does):
  // - the writer separates every block by an empty line, so a pipe row that followed a heading or
  //   a thematic break in the input follows an empty line in the written text, where the table
  //   repair applies;
  // - the parser reads some runs of emphasis delimiters by rules of its own ("*-**-***" is not
  //   the emphasis and strong emphasis it was written for), so a written span may read back as
  //   another.
  // A text that has not settled after the last round comes back unchanged, like one the writer
  // cannot write, so that refining it again gives it once more.
  bool settled = false;
  for (int round = 0; round < kMaxSettlingRounds && !settled; ++round) {
    std::optional<std::string> again = repair_tables(*written, max_size, too_large);
    if (again) again = rewrite(*again, max_size, too_large);
    settled = !again || *again == *written;
    if (!settled) written = std::move(again);
  }
  if (!settled) return std::string(markdown);
  if (!front) return std::move(*written);
  std::string out = frontmatter::normalize(front->block);
  // A closing line that ends the text gets its line end, as it has when the result is refined.
  if (out.back() != '\n') out += '\n';
  out += '\n';
  // Line ends and blanks only: a vertical tab or form feed starting the body is text of its first
  // paragraph, and without it the rest could read as something else ("\v#" is no heading).
  std::size_t body_start = written->find_first_not_of(" \t\r\n");
  if (body_start != std::string::npos) out.append(*written, body_start, std::string::npos);
  return out;
}

}  // namespace

std::string refine(std::string_view markdown, const RefineOptions&) {
  bool too_large = false;
  return refine_text(markdown, static_cast<std::size_t>(-1), too_large);
}

std::optional<std::string> refine_within(std::string_view markdown, std::size_t max_size) {
  bool too_large = false;
  std::string out = refine_text(markdown, max_size, too_large);
  if (too_large) return std::nullopt;
  return out;
}

}  // namespace quarn::commonmark::refine
