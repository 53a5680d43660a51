// The refinement pass's CommonMark writer.
#include "commonmark/refine/writer.h"

#include <algorithm>

namespace quarn::commonmark::refine {
namespace {

// The longest run of backticks that the parser takes as a code span's fence.
constexpr std::size_t kMaxCodeSpanFence = 32;

bool is_alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80; }
bool is_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Label matching as CommonMark does it, for ASCII: case folded, whitespace runs collapsed, trimmed.
std::string fold_label(std::string_view s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

// A URI that an autolink can carry: a scheme of 2 to 32 characters, ":", then no space, "<" or ">".
bool is_autolink_destination(std::string_view d) {
  std::size_t i = 0;
  if (d.empty() || !is_alpha(static_cast<unsigned char>(d[0]))) return false;
  while (i < d.size() && (is_alpha(static_cast<unsigned char>(d[i])) || (d[i] >= '0' && d[i] <= '9') || d[i] == '+' ||
                          d[i] == '-' || d[i] == '.'))
    ++i;
  if (i < 2 || i > 32 || i >= d.size() || d[i] != ':') return false;
  for (char c : d)
    if (static_cast<unsigned char>(c) <= ' ' || c == '<' || c == '>') return false;
  return true;
}

std::size_t longest_run_at_line_start(const std::string& text, char fence) {
  std::size_t best = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t i = pos;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t run = 0;
    while (i + run < text.size() && text[i + run] == fence) ++run;
    best = std::max(best, run);
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return best;
}

}  // namespace

Writer::Writer(std::vector<LinkDefinition> definitions, std::size_t expected_size, std::size_t max_size)
    : definitions_(std::move(definitions)), max_size_(max_size) {
  out_.reserve(std::min(expected_size + expected_size / 4 + 64, max_size));
}

bool Writer::write(const Event& e) {
  if (failed_) return false;
  switch (e.kind) {
    case EventKind::Start: start(e); break;
    case EventKind::End: end(e); break;
    case EventKind::Text: text(e); break;
  }
  // One event writes little beyond its own text, so the text never grows far past its most.
  if (out_.size() > max_size_) {
    failed_ = true;
    too_large_ = true;
  }
  return !failed_;
}

std::string Writer::prefix(bool blank) const {
  std::string p;
  for (const Container& c : containers_) {
    if (c.quote)
      p += "> ";
    else if (!c.marker_pending)
      p.append(c.marker.size(), ' ');
  }
  if (blank)
    while (!p.empty() && p.back() == ' ') p.pop_back();
  return p;
}

void Writer::line_start() {
  line_dirty_ = true;
  for (Container& c : containers_) {
    if (c.quote) {
      out_ += "> ";
    } else if (c.marker_pending) {
      out_ += c.marker;
      c.marker_pending = false;
    } else {
      out_.append(c.marker.size(), ' ');
    }
  }
}

void Writer::newline() {
  out_ += '\n';
  line_start();
}

bool Writer::tight_here() const {
  return !containers_.empty() && !containers_.back().quote && !lists_.empty() && lists_.back().tight;
}

void Writer::open_block() {
  if (implicit_paragraph_) close_implicit_paragraph();
  if (!blocks_.empty()) ++blocks_.back().children;
  // Containers write nothing themselves: the line ends owed stay pending for their first line.
  if (line_dirty_) {
    int n = std::max(pending_, 1);
    out_ += '\n';
    for (int i = 1; i < n; ++i) {
      out_ += prefix(true);
      out_ += '\n';
    }
    line_dirty_ = false;
    pending_ = 0;
  }
  // Any block breaks the adjacency of two lists (a list start has read it already): after an HTML
  // comment that keeps a renumbered list apart from the one before, the list keeps its "." marker.
  ended_list_depth_ = static_cast<std::size_t>(-1);
}

// What an inner block still owed is superseded by the separation after the block that closes.
void Writer::finish_block(int line_ends) { pending_ = tight_here() ? 1 : line_ends; }

void Writer::ensure_inline() {
  if (in_heading_ || in_cell_ || implicit_paragraph_) return;
  if (!blocks_.empty() && (blocks_.back().node == Node::Paragraph)) return;
  // Text directly inside a list item of a tight list: a paragraph without its own events.
  open_block();
  ended_list_depth_ = static_cast<std::size_t>(-1);
  line_start();
  implicit_paragraph_ = true;
  inline_line_start_ = true;
  line_text_start_ = out_.size();
}

void Writer::close_implicit_paragraph() {
  guard_line();
  implicit_paragraph_ = false;
  finish_block(2);
}

void Writer::start(const Event& e) {
  switch (e.node) {
    case Node::Document: return;
    case Node::BlockQuote:
      open_block();
      blocks_.push_back({e.node});
      containers_.push_back(Container{true, {}, false});
      if (containers_.size() > kMaxDepth) failed_ = true;
      return;
    case Node::BulletList:
    case Node::OrderedList: {
      bool ordered = e.node == Node::OrderedList;
      bool follows_list = ended_list_depth_ == blocks_.size() && ended_list_ordered_ == ordered;
      char previous_mark = ended_list_mark_;
      bool right_under_line = line_dirty_ && pending_ <= 1;
      open_block();
      List l;
      l.ordered = ordered;
      l.tight = e.tight;
      l.next = e.number;
      l.mark = ordered ? '.' : '*';
      if (follows_list && previous_mark == l.mark) l.mark = ordered ? ')' : '-';
      l.right_under_line = right_under_line;
      lists_.push_back(l);
      blocks_.push_back({e.node});
      return;
    }
    case Node::Item: {
      if (implicit_paragraph_) close_implicit_paragraph();
      Container c;
      if (lists_.empty()) {
        c.marker = "* ";
      } else if (lists_.back().ordered) {
        c.marker = std::to_string(lists_.back().next) + lists_.back().mark + ' ';
        ++lists_.back().next;
      } else {
        c.marker = std::string(1, lists_.back().mark) + ' ';
      }
      c.marker_pending = true;
      c.first_item = !lists_.empty() && lists_.back().items++ == 0;
      containers_.push_back(std::move(c));
      if (containers_.size() > kMaxDepth) failed_ = true;
      blocks_.push_back({e.node});
      return;
    }
    case Node::Rule:
      open_block();
      line_start();
      out_ += "___";
      blocks_.push_back({e.node});
      return;
    case Node::Heading:
      open_block();
      line_start();
      out_.append(std::clamp<std::uint32_t>(e.number, 1, 6), '#');
      out_ += ' ';
      blocks_.push_back({e.node});
      in_heading_ = true;
      inline_line_start_ = false;
      heading_ = e;
      heading_content_start_ = out_.size();
      return;
    case Node::CodeBlock:
      open_block();
      blocks_.push_back({e.node});
      verbatim_.clear();
      code_info_ = e.text;
      return;
    case Node::HtmlBlock:
      open_block();
      blocks_.push_back({e.node});
      verbatim_.clear();
      return;
    case Node::Paragraph:
      open_block();
      line_start();
      blocks_.push_back({e.node});
      inline_line_start_ = true;
      line_text_start_ = out_.size();
      return;
    case Node::Table:
      open_block();
      blocks_.push_back({e.node});
      aligns_.clear();
      row_index_ = 0;
      return;
    case Node::TableHead: in_head_ = true; return;
    case Node::TableBody: return;
    case Node::TableRow:
      if (row_index_++ == 0)
        line_start();
      else
        newline();
      out_ += '|';
      return;
    case Node::TableHeaderCell:
    case Node::TableCell:
      if (in_head_) aligns_.push_back(e.align);
      out_ += ' ';
      in_cell_ = true;
      inline_line_start_ = false;
      return;
    case Node::Emphasis:
    case Node::Strong:
    case Node::Strikethrough:
      ensure_inline();
      if (open_spans_[span_index(e.node)] > 0) {
        // A span inside a span of its own kind adds nothing, and its delimiters could not be told
        // from the outer ones where they meet ("**a*b*" reads back as something else).
        spans_.push_back({e.node, true});
        return;
      }
      spans_.push_back({e.node, false});
      ++open_spans_[span_index(e.node)];
      if (!closed_spans_.empty() && closed_spans_.back().end == out_.size() && closed_spans_.back().node == e.node) {
        // Right after a span of the same kind: "*a**b*" would read back as one span holding
        // "a**b", so the two are written as one span "*ab*".
        out_.resize(out_.size() - (e.node == Node::Emphasis ? 1 : 2));
        closed_spans_.pop_back();
        return;
      }
      out_ += e.node == Node::Emphasis ? "*" : e.node == Node::Strong ? "**" : "~~";
      return;
    case Node::Link:
    case Node::Image:
      ensure_inline();
      inline_line_start_ = false;
      out_ += e.node == Node::Image ? "![" : "[";
      links_.push_back(OpenLink{e.node == Node::Image, e.text, e.title, out_.size(), {}});
      links_.back().has_title = e.has_title;
      return;
    case Node::Code:
      ensure_inline();
      inline_line_start_ = false;
      in_code_span_ = true;
      verbatim_.clear();
      return;
  }
}

// Whether an end event closes what is open. The parser has been seen to end a link it never
// started; such a stream is not written.
bool Writer::closes_open(const Event& e) const {
  switch (e.node) {
    case Node::BlockQuote:
    case Node::Item:
      if (containers_.empty()) return false;
      [[fallthrough]];
    case Node::BulletList:
    case Node::OrderedList:
      if ((e.node == Node::BulletList || e.node == Node::OrderedList) && lists_.empty()) return false;
      [[fallthrough]];
    case Node::Rule:
    case Node::Heading:
    case Node::CodeBlock:
    case Node::HtmlBlock:
    case Node::Paragraph:
    case Node::Table: return !blocks_.empty() && blocks_.back().node == e.node;
    case Node::Emphasis:
    case Node::Strong:
    case Node::Strikethrough: return !spans_.empty() && spans_.back().node == e.node;
    case Node::Link:
    case Node::Image: return !links_.empty() && links_.back().image == (e.node == Node::Image);
    case Node::Code: return in_code_span_;
    default: return true;
  }
}

void Writer::end(const Event& e) {
  if (!closes_open(e)) {
    failed_ = true;
    return;
  }
  switch (e.node) {
    case Node::Document: return;
    case Node::BlockQuote: {
      if (implicit_paragraph_) close_implicit_paragraph();
      bool empty = !blocks_.empty() && blocks_.back().children == 0;
      if (empty) {
        line_start();
        while (!out_.empty() && out_.back() == ' ') out_.pop_back();
      }
      containers_.pop_back();
      blocks_.pop_back();
      finish_block(2);
      return;
    }
    case Node::BulletList:
    case Node::OrderedList: {
      char mark = lists_.back().mark;
      lists_.pop_back();
      blocks_.pop_back();
      finish_block(2);
      ended_list_depth_ = blocks_.size();
      ended_list_ordered_ = e.node == Node::OrderedList;
      ended_list_mark_ = mark;
      return;
    }
    case Node::Item: {
      if (implicit_paragraph_) close_implicit_paragraph();
      if (containers_.back().marker_pending) {
        // An empty item: its marker alone. As the first item of a list right under a line of text
        // the parser took the marker's trailing space as what made it an item rather than more
        // text of that line, so the space stays.
        bool keep_space = containers_.back().first_item && !lists_.empty() && lists_.back().right_under_line;
        open_block();
        line_start();
        while (!out_.empty() && out_.back() == ' ') out_.pop_back();
        if (keep_space) out_ += ' ';
      }
      containers_.pop_back();
      blocks_.pop_back();
      bool tight = !lists_.empty() && lists_.back().tight;
      pending_ = tight ? 1 : 2;
      ended_list_depth_ = static_cast<std::size_t>(-1);
      return;
    }
    case Node::Rule:
      blocks_.pop_back();
      finish_block(2);
      return;
    case Node::Heading: {
      in_heading_ = false;
      while (out_.size() > heading_content_start_ && (out_.back() == ' ' || out_.back() == '\t')) out_.pop_back();
      if (out_.size() == heading_content_start_) out_.pop_back();  // no text: "#" alone before the block
      if (heading_.has_id || !heading_.classes.empty() || !heading_.attributes.empty()) {
        out_ += " {";
        if (heading_.has_id) {
          out_ += " #";
          write_attribute(heading_.id);
        }
        for (const std::string& c : heading_.classes) {
          out_ += " .";
          write_attribute(c);
        }
        for (const std::string& a : heading_.attributes) {
          out_ += ' ';
          write_attribute(a);
        }
        out_ += " }";
      }
      blocks_.pop_back();
      finish_block(2);
      return;
    }
    case Node::CodeBlock:
      write_code_block();
      blocks_.pop_back();
      finish_block(2);
      return;
    case Node::HtmlBlock:
      write_html_block();
      blocks_.pop_back();
      finish_block(2);
      return;
    case Node::Paragraph:
      guard_line();
      blocks_.pop_back();
      finish_block(2);
      return;
    case Node::Table:
      blocks_.pop_back();
      finish_block(2);
      return;
    case Node::TableHead:
      in_head_ = false;
      newline();
      out_ += '|';
      for (Align a : aligns_) {
        switch (a) {
          case Align::None: out_ += " --- |"; break;
          case Align::Left: out_ += " :-- |"; break;
          case Align::Center: out_ += " :-: |"; break;
          case Align::Right: out_ += " --: |"; break;
        }
      }
      return;
    case Node::TableBody:
    case Node::TableRow: return;
    case Node::TableHeaderCell:
    case Node::TableCell:
      out_ += " |";
      in_cell_ = false;
      return;
    case Node::Emphasis:
    case Node::Strong:
    case Node::Strikethrough: {
      bool elided = !spans_.empty() && spans_.back().elided;
      if (!spans_.empty()) spans_.pop_back();
      if (elided) return;
      --open_spans_[span_index(e.node)];
      // Closing delimiters written one after the other are kept together, so that spans reopened
      // right after them all join their predecessors.
      if (!closed_spans_.empty() && closed_spans_.back().end != out_.size()) closed_spans_.clear();
      out_ += e.node == Node::Emphasis ? "*" : e.node == Node::Strong ? "**" : "~~";
      closed_spans_.push_back({e.node, out_.size()});
      return;
    }
    case Node::Link:
    case Node::Image: end_link(); return;
    case Node::Code:
      in_code_span_ = false;
      write_code_span(verbatim_);
      verbatim_.clear();
      return;
  }
}

void Writer::text(const Event& e) {
  if (!blocks_.empty() && (blocks_.back().node == Node::CodeBlock || blocks_.back().node == Node::HtmlBlock)) {
    verbatim_ += e.text;
    return;
  }
  if (in_code_span_) {
    verbatim_ += e.text;
    for (OpenLink& l : links_) l.plain += e.text;
    return;
  }
  ensure_inline();
  switch (e.text_kind) {
    case TextKind::Normal:
      write_text(e.text, e.escaped);
      for (OpenLink& l : links_) l.plain += e.text;
      break;
    case TextKind::NullChar: out_ += "\xEF\xBF\xBD"; break;
    case TextKind::HardBreak:
      if (in_heading_ || in_cell_) {
        out_ += ' ';
      } else {
        guard_line();
        out_ += '\\';
        newline();
        inline_line_start_ = true;
        line_text_start_ = out_.size();
      }
      break;
    case TextKind::SoftBreak:
      // The link text without markup holds the break as written, so that a link whose text is
      // written as it reads can stay a shortcut reference.
      for (OpenLink& l : links_) l.plain += in_heading_ || in_cell_ ? ' ' : '\n';
      if (in_heading_ || in_cell_) {
        out_ += ' ';
      } else {
        guard_line();
        newline();
        inline_line_start_ = true;
        line_text_start_ = out_.size();
      }
      break;
    case TextKind::Entity:
    case TextKind::Html:
    case TextKind::Code:
      out_ += e.text;
      inline_line_start_ = false;
      break;
  }
}

void Writer::write_text(const std::string& s, bool escaped) {
  if (s.empty()) return;
  if (escaped) {
    out_ += '\\';
    out_ += s;
    inline_line_start_ = false;
    return;
  }
  const std::size_t n = s.size();
  std::size_t i = 0;
  // A "&" that ended the text before, with nothing written since, would start an entity with this.
  if (out_.size() == bare_ampersand_end_ && (is_alpha(static_cast<unsigned char>(s[0])) || s[0] == '#'))
    out_.insert(out_.size() - 1, 1, '\\');
  if (s[0] == ':' && out_.size() == shortcut_at_line_start_end_) out_ += '\\';
  // At the start of a paragraph line by position: a span's delimiters written there and taken back
  // again (two spans joined) leave the text at the start.
  if (inline_line_start_ && out_.size() == line_text_start_) {
    char c = s[0];
    if (c == '#' || c == '>' || c == '=' || c == '+' || c == '-') {
      out_ += '\\';
      out_ += c;
      i = 1;
    }
  }
  for (; i < n; ++i) {
    char c = s[i];
    switch (c) {
      case '\\':
      case '*':
      case '`':
      case '~':
      case '<':
        out_ += '\\';
        out_ += c;
        break;
      case '_': {
        unsigned char prev = i > 0 ? static_cast<unsigned char>(s[i - 1])
                                   : (out_.empty() ? ' ' : static_cast<unsigned char>(out_.back()));
        unsigned char next = i + 1 < n ? static_cast<unsigned char>(s[i + 1]) : ' ';
        if (!(is_alnum(prev) && is_alnum(next) && i > 0)) out_ += '\\';
        out_ += c;
        break;
      }
      case '&':
        if (i + 1 < n && (is_alpha(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '#')) out_ += '\\';
        out_ += c;
        if (i + 1 == n) bare_ampersand_end_ = out_.size();
        break;
      case ']':  // would end the text of the link it stands in
        if (!links_.empty()) out_ += '\\';
        out_ += c;
        break;
      case '|':
        if (in_cell_) out_ += '\\';
        out_ += c;
        break;
      case '\n':  // not sent by the parser outside verbatim text
        out_ += ' ';
        break;
      default: out_ += c; break;
    }
  }
}

// Escapes, once a paragraph line is complete, what the line would otherwise start when read back;
// the line arrives in pieces cut wherever the parser found possible markup, so only the whole line
// tells:
// - digits followed by "." or ")" would start an ordered list item;
// - a line made only of pipes, colons and dashes would be the delimiter row of a table under the
//   line before it (in the input it was, say, a lazy continuation line of a block quote).
void Writer::guard_line() {
  if (line_text_start_ >= out_.size()) return;
  std::string_view line(out_.data() + line_text_start_, out_.size() - line_text_start_);
  std::size_t digits = 0;
  while (digits < line.size() && digits < 10 && line[digits] >= '0' && line[digits] <= '9') ++digits;
  std::size_t at = std::string_view::npos;
  if (digits > 0 && digits <= 9 && digits < line.size() && (line[digits] == '.' || line[digits] == ')'))
    at = line_text_start_ + digits;
  else if ((line[0] == '|' || line[0] == ':') && line.find('-') != std::string_view::npos &&
           line.find_first_not_of("|:- \t") == std::string_view::npos)
    at = line_text_start_;
  if (at == std::string_view::npos) return;
  out_.insert(at, 1, '\\');
  for (OpenLink& l : links_)
    if (l.content_start > at) ++l.content_start;
}

// Characters of an attribute block that would otherwise start inline markup are escaped, so the
// block reads back as the same text.
void Writer::write_attribute(const std::string& s) {
  for (char c : s) {
    if (c == '\\' || c == '*' || c == '_' || c == '`' || c == '<' || c == '[' || c == ']' || c == '!' || c == '&' ||
        c == '~' || c == '|')
      out_ += '\\';
    out_ += c;
  }
}

void Writer::write_code_span(const std::string& raw) {
  std::string code = raw;
  std::replace(code.begin(), code.end(), '\n', ' ');
  if (in_cell_) {
    std::string escaped;
    for (std::size_t i = 0; i < code.size(); ++i) {
      if (code[i] == '|' && (i == 0 || code[i - 1] != '\\')) escaped += '\\';
      escaped += code[i];
    }
    code = std::move(escaped);
  }
  // The fence is the shortest run of backticks that the code holds no run of: a longer one may
  // not read back, since the parser takes no code span fence beyond kMaxCodeSpanFence.
  bool run_present[kMaxCodeSpanFence + 1] = {};
  std::size_t run = 0;
  for (std::size_t i = 0; i <= code.size(); ++i) {
    if (i < code.size() && code[i] == '`') {
      ++run;
      continue;
    }
    if (run > 0 && run <= kMaxCodeSpanFence) run_present[run] = true;
    run = 0;
  }
  std::size_t fence_length = 1;
  while (fence_length <= kMaxCodeSpanFence && run_present[fence_length]) ++fence_length;
  if (fence_length > kMaxCodeSpanFence) {
    // Code holding every run length a fence could have: written as text, which is what it reads as.
    write_text(code, false);
    return;
  }
  // An empty code span cannot be written; a lone space is the closest that parses back as code.
  // GCC 12 reports an overlapping copy inside the assignment of a literal (-Wrestrict, a false
  // positive of its string inlining).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  if (code.empty()) code = " ";
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  std::string fence(fence_length, '`');
  bool all_spaces = code.find_first_not_of(' ') == std::string::npos;
  bool pad = !code.empty() && (code.front() == '`' || code.back() == '`' ||
                               (!all_spaces && code.front() == ' ' && code.back() == ' '));
  out_ += fence;
  if (pad) out_ += ' ';
  out_ += code;
  if (pad) out_ += ' ';
  out_ += fence;
}

void Writer::write_code_block() {
  // Fenced with backticks unless the info string holds one; the fence is longer than any run of
  // fence characters that starts a line of the code, so the code cannot close it.
  char fence_char = code_info_.find('`') == std::string::npos ? '`' : '~';
  std::size_t length = std::max<std::size_t>(4, longest_run_at_line_start(verbatim_, fence_char) + 1);
  std::string fence(length, fence_char);
  line_start();
  out_ += fence;
  for (char c : code_info_) {
    if (c == '\\') out_ += '\\';
    out_ += c;
  }
  std::string_view body = verbatim_;
  while (!body.empty()) {
    std::size_t nl = body.find('\n');
    std::string_view line = body.substr(0, nl);
    out_ += '\n';
    if (line.empty()) {
      out_ += prefix(true);
    } else {
      line_start();
      out_ += line;
    }
    if (nl == std::string_view::npos) break;
    body.remove_prefix(nl + 1);
  }
  newline();
  out_ += fence;
}

void Writer::write_html_block() {
  std::string_view body = verbatim_;
  while (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  bool first = true;
  while (true) {
    std::size_t nl = body.find('\n');
    std::string_view line = body.substr(0, nl);
    if (!first) out_ += '\n';
    if (line.empty() && !first) {
      out_ += prefix(true);
    } else {
      line_start();
      out_ += line;
    }
    first = false;
    if (nl == std::string_view::npos) break;
    body.remove_prefix(nl + 1);
  }
}

void Writer::write_destination(const std::string& d, const std::string& title, bool has_title) {
  int depth = 0;
  bool balanced = true;
  // A destination that starts like a title is taken as one by the parser.
  bool needs_angle = d.empty() || d.front() == '<' || d.front() == '"' || d.front() == '\'' || d.front() == '(';
  for (char c : d) {
    if (c == '(') ++depth;
    if (c == ')' && --depth < 0) balanced = false;
    if (static_cast<unsigned char>(c) <= ' ') needs_angle = true;
  }
  if (depth != 0) balanced = false;
  // Backticks and angle brackets are escaped everywhere: the parser finds code spans, autolinks and
  // raw HTML before links, and one that began inside the destination or title would break the link.
  // In a table cell a pipe would end the cell.
  if (needs_angle || !balanced) {
    out_ += '<';
    for (char c : d) {
      if (c == '<' || c == '>' || c == '\\' || c == '`' || (c == '|' && in_cell_)) out_ += '\\';
      out_ += c == '\n' ? ' ' : c;
    }
    out_ += '>';
  } else {
    for (char c : d) {
      if (c == '\\' || c == '`' || c == '<' || c == '>' || (c == '|' && in_cell_)) out_ += '\\';
      out_ += c;
    }
  }
  if (has_title) {
    out_ += " \"";
    for (char c : title) {
      if (c == '"' || c == '\\' || c == '`' || c == '<' || c == '>' || (c == '|' && in_cell_)) out_ += '\\';
      out_ += c == '\n' ? ' ' : c;
    }
    out_ += '"';
  }
}

void Writer::end_link() {
  OpenLink l = std::move(links_.back());
  links_.pop_back();
  if (!l.image) {
    // A link that a definition with the same label, destination and title makes stays a shortcut
    // reference ("[^1]"), so what it points at stays a definition.
    std::string_view written(out_.data() + l.content_start, out_.size() - l.content_start);
    std::string folded = fold_label(l.plain);
    // Only a label in plain form: the parser matches a label that starts or ends with white space,
    // or holds a line break, to its definition in some documents and not in others.
    bool plain_label = !l.plain.empty() && l.plain.front() != ' ' && l.plain.back() != ' ' &&
                       l.plain.find_first_of("\t\n\r\f\v") == std::string::npos &&
                       l.plain.find("  ") == std::string::npos;
    for (const LinkDefinition& def : definitions_) {
      if (!plain_label) break;
      if (def.destination != l.destination || def.has_title != l.has_title || def.title != l.title) continue;
      if (fold_label(def.label) != folded || written != l.plain) continue;
      out_ += ']';
      // At the start of a line, "[label]" followed by ":" would read back as a definition.
      if (l.content_start == line_text_start_ + 1) shortcut_at_line_start_end_ = out_.size();
      return;
    }
  }
  if (!l.image && !l.has_title && l.plain == l.destination && out_.size() - l.content_start == l.plain.size() &&
      is_autolink_destination(l.destination)) {
    out_.resize(l.content_start - 1);
    out_ += '<';
    out_ += l.destination;
    out_ += '>';
    return;
  }
  out_ += "](";
  write_destination(l.destination, l.title, l.has_title);
  out_ += ')';
}

std::string Writer::finish() {
  std::vector<const LinkDefinition*> written;
  for (const LinkDefinition& def : definitions_) {
    bool seen = std::any_of(written.begin(), written.end(), [&](const LinkDefinition* w) {
      return w->label == def.label && w->destination == def.destination && w->has_title == def.has_title &&
             w->title == def.title;
    });
    if (seen) continue;
    written.push_back(&def);
  }
  if (!written.empty()) {
    if (!out_.empty()) out_ += "\n\n";
    for (std::size_t i = 0; i < written.size(); ++i) {
      const LinkDefinition& def = *written[i];
      if (i != 0) out_ += '\n';
      out_ += '[';
      out_ += def.label;
      out_ += "]: ";
      write_destination(def.destination, def.title, def.has_title);
    }
  }
  return std::move(out_);
}

}  // namespace quarn::commonmark::refine
