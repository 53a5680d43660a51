// The CommonMark event stream that the refinement pass reads, rewrites and writes back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarn::commonmark::refine {

enum class EventKind : std::uint8_t { Start, End, Text };

enum class Node : std::uint8_t {
  Document,
  BlockQuote,
  BulletList,
  OrderedList,
  Item,
  Rule,
  Heading,
  CodeBlock,
  HtmlBlock,
  Paragraph,
  Table,
  TableHead,
  TableBody,
  TableRow,
  TableHeaderCell,
  TableCell,
  Emphasis,
  Strong,
  Link,
  Image,
  Code,
  Strikethrough,
};

enum class TextKind : std::uint8_t { Normal, NullChar, HardBreak, SoftBreak, Entity, Code, Html };

enum class Align : std::uint8_t { None, Left, Center, Right };

struct Event {
  EventKind kind = EventKind::Text;
  Node node = Node::Document;      // Start and End
  TextKind text_kind = TextKind::Normal;  // Text
  // Text: a Normal piece that stood backslash-escaped in the source (one punctuation character).
  bool escaped = false;
  // Lists: tight; Heading: level; OrderedList: start number; TableHeaderCell/TableCell: Align;
  // CodeBlock: fence character in the source (0 for an indented block).
  bool tight = false;
  std::uint32_t number = 0;
  Align align = Align::None;
  // Text: the text. Link/Image: the destination. CodeBlock: the info string.
  std::string text;
  // Link/Image: the title.
  std::string title{};
  bool has_title = false;
  // Heading: id, classes and further attributes of its attribute block.
  std::string id{};
  bool has_id = false;
  std::vector<std::string> classes{};
  std::vector<std::string> attributes{};
};

}  // namespace quarn::commonmark::refine
