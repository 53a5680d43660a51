// The XML pull parser every streaming reader runs over a decoded (UTF-8) part text.
//
// It tokenizes in place: every view in an event points into the text handed to the reader (or into
// names the reader keeps), so the text and the reader must outlive the events. A document type
// declaration is skipped whole (entities it declares are not expanded), every entity or character
// reference in text is an event of its own, and a CDATA section is text.
//
// Names come in the readers' prefixes. The namespaces the readers know (decode/namespaces.h) are
// resolved through the xmlns declarations in scope, Strict URIs as their transitional twins, and an
// element or attribute of such a namespace is named with the prefix the readers write: "w:p" for a
// WordprocessingML paragraph written <x:p> or <p xmlns="...">, "row" for a SpreadsheetML row written
// <x:row>, "r:id" for an attribute ns:id bound to the relationships namespace. So a reader that compares
// "w:p" matches by namespace and local name. Names in unbound prefixes or in other namespaces stay as
// written. The prefixes are resolved once per tag, and only while some prefix in scope differs from the
// readers' own: the common package that binds the usual prefixes costs one look for "xmlns" per tag.
//
// Typical use:
//
//   decode::XmlReader reader(text, decode::ReadSettings::Trimmed);
//   for (;;) {
//     auto ev = reader.next();
//     if (!ev) return make_error(decode::xml_error_in(ev.error(), "word/document.xml"));
//     if (ev->kind == decode::XmlEventKind::Eof) break;
//     if (ev->is_open("w:p")) { ... }                       // start tag or empty-element tag
//     if (ev->kind == decode::XmlEventKind::Text) out += decode::normalize_line_endings(ev->text, buf);
//     if (auto val = ev->attr("w:val")) { ... }              // raw value, first occurrence
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "decode/namespaces.h"
#include "error/error.h"

namespace quarn::decode {

// How text between markup is delivered. Both settings check end-tag names, refuse end tags without an
// open element, report empty-element tags as such and take a lone "&" as text.
enum class ReadSettings : std::uint8_t {
  // White space (space, tab, LF, CR) is removed at both ends of every text piece; a piece that is white
  // space only is not reported.
  Trimmed,
  // Text exactly as written.
  Verbatim,
};

enum class XmlEventKind : std::uint8_t {
  Start,     // <name attr="v">: `name`, attributes
  End,       // </name>: `name`
  Empty,     // <name attr="v"/>: `name`, attributes; never split into Start and End
  Text,      // `text`: raw characters between two pieces of markup or references (never holds a
             // reference), or the content of a CDATA section (`raw` is then the whole section)
  Ref,       // &name; in text: `name` is what stands between "&" and ";" (amp, #160, #x2019)
  Comment,   // <!--...-->: `text` is the content
  Decl,      // <?xml ...?>: `text` is what follows "xml"
  PI,        // <?target ...?>: `name` is the target, `text` the rest
  DocType,   // <!DOCTYPE ...>: `text` is everything after "DOCTYPE", internal subset included
  Eof,       // end of input; repeated by every later call
};

// Name and raw value of one attribute; the value is the text between the quotes, references not replaced
// (decode::attr_value normalizes it).
struct XmlAttribute {
  std::string_view name;
  std::string_view value;

  // What follows the first ":" of the name (the whole name when there is none).
  std::string_view local_name() const;
};

// Walks the attributes of a tag in document order. Duplicates are delivered; a malformed attribute (a
// name without "=", an unquoted value, a value without a name) is skipped on its own.
class XmlAttributeIterator {
 public:
  using value_type = XmlAttribute;
  using difference_type = std::ptrdiff_t;

  XmlAttributeIterator() = default;
  explicit XmlAttributeIterator(std::string_view rest) : rest_(rest) { advance(); }

  const XmlAttribute& operator*() const { return current_; }
  const XmlAttribute* operator->() const { return &current_; }
  XmlAttributeIterator& operator++() {
    advance();
    return *this;
  }
  XmlAttributeIterator operator++(int) {
    auto copy = *this;
    advance();
    return copy;
  }
  friend bool operator==(const XmlAttributeIterator& a, const XmlAttributeIterator& b) {
    return a.done_ == b.done_ && (a.done_ || a.current_.name.data() == b.current_.name.data());
  }

 private:
  void advance();

  std::string_view rest_;
  XmlAttribute current_;
  bool done_ = true;
};

struct XmlAttributeRange {
  std::string_view source;
  XmlAttributeIterator begin() const { return XmlAttributeIterator(source); }
  XmlAttributeIterator end() const { return {}; }
};

// One event. Plain data over views into the parsed text; cheap to copy and valid as long as the text is.
struct XmlEvent {
  XmlEventKind kind = XmlEventKind::Eof;
  // Qualified name in the readers' prefixes for Start, End and Empty (see the top of this file);
  // reference name for Ref; target for PI.
  std::string_view name;
  // Text, Comment, Decl, PI and DocType content (see XmlEventKind).
  std::string_view text;
  // The event's whole source span ("<w:t xml:space=\"preserve\">", "&amp;", the untrimmed text piece).
  std::string_view raw;
  // Start and Empty: the source between the name and the closing ">" or "/>"; with attribute names
  // in the readers' prefixes (then a copy the reader keeps).
  std::string_view attr_source;
  // Byte offset of `raw` in the parsed text.
  std::size_t offset = 0;

  // A start tag or an empty-element tag.
  bool is_tag_open() const { return kind == XmlEventKind::Start || kind == XmlEventKind::Empty; }
  // A start tag or an empty-element tag with this qualified name.
  bool is_open(std::string_view qname) const { return is_tag_open() && name == qname; }
  // An end tag with this qualified name.
  bool is_close(std::string_view qname) const { return kind == XmlEventKind::End && name == qname; }
  // A start tag or an empty-element tag with this local name, whatever its prefix.
  bool is_open_local(std::string_view local) const { return is_tag_open() && local_name() == local; }

  // What follows the first ":" of `name` (the whole name when there is none).
  std::string_view local_name() const;
  // What precedes the first ":" of `name` (empty when there is none).
  std::string_view prefix() const;

  // The attributes of a Start or Empty event in document order (empty for every other kind).
  XmlAttributeRange attributes() const { return {attr_source}; }
  // Raw value of the first attribute with this qualified name.
  std::optional<std::string_view> attr(std::string_view qname) const;
  // Raw value of the first attribute with this local name, whatever its prefix.
  std::optional<std::string_view> attr_local(std::string_view local) const;
};

class XmlReader {
 public:
  // `text` is UTF-8; a byte order mark at its start is skipped. The text must outlive the reader and its
  // events.
  explicit XmlReader(std::string_view text, ReadSettings settings = ReadSettings::Trimmed);

  // The next event, or an `XmlParse` error whose text describes the fault and its byte offset: an end
  // tag whose name differs from the open element's, an end tag with no open element, markup cut off by
  // the end of input (a tag, comment, CDATA section, declaration or document type declaration). Elements
  // still open at the end of input are not an error. After an error the reader stays failed and repeats
  // it.
  Result<XmlEvent> next();

  // Number of open elements: after a Start event it counts that element, after its End it no longer does.
  std::size_t depth() const { return open_.size(); }
  // Byte offset in the text where the next event begins.
  std::size_t position() const { return pos_; }
  std::string_view source() const { return text_; }
  ReadSettings settings() const { return settings_; }

  // Right after a Start event: consume events up to and including the element's End (or the end of
  // input). After any other event it does nothing.
  Result<void> skip_element();
  // Right after a Start event: the element's text up to its End, descendants included, as readers take
  // text: each text piece through normalize_line_endings and each reference through resolve_general_ref.
  // CDATA sections are text, comments are not. After any other event (an empty-element tag included)
  // it reads nothing and gives the empty text.
  Result<std::string> read_element_text();

  // Takes the namespace declarations in scope at the current event of `outer` as declared around this
  // reader's text: for a fragment cut out of a part that `outer` is reading. Call before the first
  // event.
  void inherit_namespaces(const XmlReader& outer);

  // The namespace a prefix ("" for the default namespace) is bound to at the current event.
  XmlNs namespace_of(std::string_view prefix) const;

 private:
  Result<XmlEvent> fail(std::string message);
  Result<XmlEvent> read_markup();
  Result<XmlEvent> read_bang(std::size_t start);
  Result<XmlEvent> read_question(std::size_t start);
  Result<XmlEvent> read_end_tag(std::size_t start);
  Result<XmlEvent> read_start_tag(std::size_t start);

  // One xmlns declaration in scope; `depth` is the depth of the element that declares it.
  struct Binding {
    std::string_view prefix;
    XmlNs ns;
    std::size_t depth;
    bool renamed;  // the readers write this namespace with another prefix
  };
  void declare_namespaces(std::string_view attr_source, std::size_t depth);
  void end_scope();
  const Binding* binding_of(std::string_view prefix) const;
  std::string_view reader_name(std::string_view name);
  std::string_view reader_attributes(std::string_view source);

  std::string_view text_;
  std::size_t pos_ = 0;
  ReadSettings settings_;
  std::vector<std::string_view> open_;
  // Offset of the first "<" at or after the text being read (the text's size when there is none).
  std::size_t next_lt_ = 0;
  bool after_start_ = false;  // the last event was a Start
  std::vector<Binding> bindings_;
  std::size_t renamed_ = 0;  // bindings in `bindings_` with `renamed` set
  // Names and attribute sources in the readers' prefixes; nodes never move, so views stay valid.
  std::unordered_set<std::string> kept_;
  std::string scratch_;
  std::optional<Error> failed_;
};

// Turns a parser failure into the located form a reader reports ("XML parse error in <location>: ...").
// Errors of any other kind are returned unchanged.
Error xml_error_in(const Error& error, std::string_view location);

}  // namespace quarn::decode
