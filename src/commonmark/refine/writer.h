// A CommonMark writer for the refinement pass: one fixed style, no recursion on nesting depth.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "commonmark/refine/events.h"

namespace quarn::commonmark::refine {

// A link reference definition, written back after the document.
struct LinkDefinition {
  std::string label;        // as written between the brackets
  std::string destination;  // backslash escapes resolved, entities as written
  std::string title;        // backslash escapes resolved, entities as written
  bool has_title = false;
};

// Writes events as CommonMark: "**" strong, "*" emphasis, "*" bullets, "." after counted-up
// ordered numbers, fenced code with at least four backticks, ATX headings with an attribute block
// when they carry an id, pipe tables, a blank line after each block (a line end only between the
// children of a tight list item). The link reference definitions are appended after the document.
class Writer {
 public:
  // Containers (block quotes and list items) nested deeper than this are not written.
  static constexpr std::size_t kMaxDepth = 128;

  // `max_size`: the writer fails once its text passes it. Padding the rows of a table to its widest
  // can make a text of a few megabytes a hundred times longer.
  explicit Writer(std::vector<LinkDefinition> definitions, std::size_t expected_size = 0,
                  std::size_t max_size = static_cast<std::size_t>(-1));

  // False once the writer has failed; it then ignores further events.
  bool write(const Event& e);
  bool failed() const { return failed_; }
  // Whether it failed for passing its most.
  bool too_large() const { return too_large_; }
  // The text written, followed by the definitions.
  std::string finish();

 private:
  struct Container {
    bool quote = false;
    std::string marker;  // list item: "* " or "3. "
    bool marker_pending = false;
    bool first_item = false;  // list item: the first of its list
  };
  struct List {
    bool ordered = false;
    bool tight = false;
    std::uint32_t next = 1;
    char mark = '*';  // bullet, or the delimiter after an ordered number
    std::size_t items = 0;
    bool right_under_line = false;  // starts on the line after a line of text, no empty line between
  };
  struct Block {
    Node node;
    std::size_t children = 0;
  };
  struct Span {  // an open emphasis, strong or strikethrough span
    Node node;
    bool elided = false;  // inside a span of its own kind: written as its content alone
  };
  struct OpenLink {
    bool image = false;
    std::string destination;
    std::string title;
    std::size_t content_start = 0;  // in out_
    std::string plain;               // the link text without markup
    bool has_title = false;
  };

  void start(const Event& e);
  void end(const Event& e);
  bool closes_open(const Event& e) const;
  void text(const Event& e);

  void open_block();
  void finish_block(int line_ends);
  void line_start();
  void newline();
  std::string prefix(bool blank) const;
  bool tight_here() const;
  void ensure_inline();
  void close_implicit_paragraph();
  void guard_line();
  static std::size_t span_index(Node node) { return node == Node::Emphasis ? 0 : node == Node::Strong ? 1 : 2; }
  void write_text(const std::string& s, bool escaped);
  void write_code_span(const std::string& code);
  void write_attribute(const std::string& s);
  void write_code_block();
  void write_html_block();
  void write_destination(const std::string& d, const std::string& title, bool has_title);
  void end_link();

  std::vector<LinkDefinition> definitions_;
  std::string out_;
  std::vector<Container> containers_;
  std::vector<List> lists_;
  std::vector<Block> blocks_;
  std::vector<OpenLink> links_;
  std::vector<Span> spans_;
  std::size_t open_spans_[3] = {0, 0, 0};  // written open spans by kind: emphasis, strong, strikethrough
  std::size_t bare_ampersand_end_ = static_cast<std::size_t>(-1);  // in out_: after a text "&" unescaped
  std::vector<Align> aligns_;
  int pending_ = 0;
  bool line_dirty_ = false;  // the current line holds text and has no line end yet
  bool implicit_paragraph_ = false;
  bool inline_line_start_ = false;
  std::size_t line_text_start_ = 0;  // in out_: where the text of the current paragraph line starts
  // In out_: after the closing delimiter of the last emphasis, strong or strikethrough span.
  struct ClosedSpan {
    Node node;
    std::size_t end;
  };
  std::vector<ClosedSpan> closed_spans_;
  std::size_t shortcut_at_line_start_end_ = static_cast<std::size_t>(-1);  // in out_: after such a "[label]"
  bool in_heading_ = false;
  bool in_cell_ = false;
  bool in_head_ = false;
  std::size_t row_index_ = 0;
  // Buffered verbatim text of a code block, HTML block or code span.
  std::string verbatim_;
  std::string code_info_;
  bool in_code_span_ = false;
  Event heading_;
  std::size_t heading_content_start_ = 0;
  // A list that just ended at a depth: a following list of the same kind there takes the other
  // marker, so the two stay apart.
  std::size_t ended_list_depth_ = static_cast<std::size_t>(-1);
  bool ended_list_ordered_ = false;
  char ended_list_mark_ = 0;
  std::size_t max_size_;
  bool failed_ = false;
  bool too_large_ = false;
};

}  // namespace quarn::commonmark::refine
