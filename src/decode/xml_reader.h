// The XML pull parser every streaming reader runs over a decoded (UTF-8) part text.
//
// It reads either a whole text or a text delivered in pieces by a ChunkSource.
// - Whole text: it tokenizes in place; every view in an event points into the text (or into names the
//   reader keeps), so the views stay valid for as long as the text and the reader.
// - Pieces: the reader keeps a window of the text that holds from the start of the current event; the
//   views of an event are valid until the next call that reads (next, skip_element, read_element_text)
//   and never after. The window has a fixed size and grows only for one event bigger than it (up to
//   the size of the whole text), so a long part is read in little memory. Names of open elements and
//   namespace bindings are the reader's own copies, so the pieces may be cut anywhere: events, offsets
//   and errors are those of the whole text.
// A document type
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
#include <memory>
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

// One event. Plain data over views into the parsed text; cheap to copy, and valid as the top of this file
// says (as long as a whole text; until the next read for a text in pieces).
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
  // Byte offset of `raw` in the whole text (pieces included).
  std::size_t offset = 0;
  // Text: the piece goes on in the next event (see XmlReader::split_long_text).
  bool continues = false;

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

// The producer of a text read in pieces.
class ChunkSource {
 public:
  virtual ~ChunkSource() = default;
  // Copies the next bytes of the text, at most `capacity` (never 0), to `out`; 0 at the end of the text,
  // and again on every later call. A failure ends the reading; the reader reports it as it is.
  virtual Result<std::size_t> read(char* out, std::size_t capacity) = 0;
};

// A text in memory handed out in pieces of at most `chunk` bytes: for tests, and for parts read whole.
class TextChunks final : public ChunkSource {
 public:
  TextChunks(std::string_view text, std::size_t chunk) : text_(text), chunk_(chunk == 0 ? 1 : chunk) {}
  Result<std::size_t> read(char* out, std::size_t capacity) override;

 private:
  std::string_view text_;
  std::size_t chunk_;
};

// The deepest nesting of elements a text may hold, its root element at depth 1. The parts of real
// documents nest a few dozen elements deep (tables in table cells, groups of shapes, equations); a
// text nested deeper than this is no document but a stack of open elements, which every reader
// would carry to the text's end. An element past it fails the text (XmlParse): 1024 lets the slide
// renderer's trees keep their own, shallower bound and leave out what lies past it, and reads an
// equation of a few hundred nested fractions.
inline constexpr std::size_t kMaxXmlDepth = 1024;

class XmlReader {
 public:
  // The window a reader of pieces starts with: large enough that only an unusual event grows it.
  static constexpr std::size_t kWindowBytes = std::size_t{64} << 10;

  // `text` is UTF-8; a byte order mark at its start is skipped. The text must outlive the reader and its
  // events.
  explicit XmlReader(std::string_view text, ReadSettings settings = ReadSettings::Trimmed);
  // Reads the UTF-8 text `source` delivers (a byte order mark at its start is skipped), through a window
  // of `window` bytes at first (at least 1). `source` must outlive the reader. An event that needs more
  // than `limit` bytes of window fails (XmlParse); a caller that knows the text's size passes it.
  XmlReader(ChunkSource& source, ReadSettings settings, std::size_t window = kWindowBytes,
            std::size_t limit = SIZE_MAX);

  // The next event, or an `XmlParse` error whose text describes the fault and its byte offset: an end
  // tag whose name differs from the open element's, an end tag with no open element, markup cut off by
  // the end of input (a tag, comment, CDATA section, declaration or document type declaration), an
  // element nested deeper than kMaxXmlDepth (is_too_deep). Elements still open at the end of input are
  // not an error. After an error the reader stays failed and repeats it.
  Result<XmlEvent> next();

  // Number of open elements: after a Start event it counts that element, after its End it no longer does.
  std::size_t depth() const { return open_.size(); }
  // Byte offset in the text where the next event begins.
  std::size_t position() const { return base_ + pos_; }
  // The whole text of a reader of a whole text (of pieces: the window, which changes with every event).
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

  // While `sink` is set, every byte of text the reader moves past from now on is appended to it: the
  // source of a stretch of events, which a reader of pieces does not keep. Null stops it. Without
  // `with_text` the bytes of Text events are left out: the markup alone, for a caller that looks
  // only for elements and would otherwise hold a second copy of a long text.
  void record(std::string* sink, bool with_text = true);

  // A reader of pieces with Verbatim settings: a text piece that fills the whole window comes in
  // several Text events, every one but the last with `continues` set, rather than growing the window
  // to hold it whole. No piece ends between a carriage return and what follows it, nor inside a
  // reference. For readers that join the text of consecutive events.
  void split_long_text(bool on) { split_text_ = on; }

 private:
  Result<XmlEvent> fail(std::string message);
  // The event cannot be told from the window: the caller returns at once, and next() reads more of
  // the text and tries the event again. Only a reader of pieces with text still to come starves.
  Result<XmlEvent> starve();
  bool more_to_come() const { return !source_done_; }
  Result<void> refill();
  Result<XmlEvent> next_in_window();
  Result<XmlEvent> read_markup();
  Result<XmlEvent> read_bang(std::size_t start);
  Result<XmlEvent> read_question(std::size_t start);
  Result<XmlEvent> read_end_tag(std::size_t start);
  Result<XmlEvent> read_start_tag(std::size_t start);

  // One xmlns declaration in scope; `depth` is the depth of the element that declares it.
  struct Binding {
    std::string prefix;
    XmlNs ns;
    std::size_t depth;
    bool renamed;  // the readers write this namespace with another prefix
  };
  void declare_namespaces(std::string_view attr_source, std::size_t depth);
  void end_scope();
  void push_open(std::string_view name);
  void pop_open();
  const Binding* binding_of(std::string_view prefix) const;
  // A name in the readers' prefixes: a view of `scratch_` (until the next call) or `name` itself.
  std::string_view reader_name(std::string_view name);
  // The element's own name in the readers' prefixes, valid as the event's views are.
  std::string_view event_name(std::string_view name);
  std::string_view reader_attributes(std::string_view source);

  // The text being read: the whole text, or the window of a reader of pieces.
  std::string_view text_;
  std::size_t pos_ = 0;
  // Offset in the whole text of `text_`'s first byte.
  std::size_t base_ = 0;
  ReadSettings settings_;
  // Names of the open elements as written: views into the whole text, or for a reader of pieces into
  // its own copies, one after the other in `open_names_`.
  std::vector<std::string_view> open_;
  std::string open_names_;
  // Offset of the first "<" at or after the text being read (the text's size when there is none).
  std::size_t next_lt_ = 0;
  bool after_start_ = false;  // the last event was a Start
  std::vector<Binding> bindings_;
  std::size_t renamed_ = 0;  // bindings in `bindings_` with `renamed` set
  // Names and attribute sources in the readers' prefixes; nodes never move, so views stay valid. A reader
  // of pieces keeps them in `event_name_` and `event_attrs_` instead, for the current event only.
  std::unordered_set<std::string> kept_;
  std::string scratch_;
  std::string event_name_;
  std::string event_attrs_;
  std::optional<Error> failed_;

  // Reading pieces: the source, and the window over [base_, base_ + filled_) of the text.
  ChunkSource* source_ = nullptr;
  std::unique_ptr<char[]> window_;
  std::size_t capacity_ = 0;
  std::size_t limit_ = 0;
  bool source_done_ = true;
  bool starved_ = false;
  bool mark_checked_ = true;  // whether a byte order mark was looked for
  // Recording: where it goes, and the window offset from which the text is not appended yet.
  std::string* record_ = nullptr;
  std::size_t recorded_to_ = 0;
  bool record_text_ = true;
  bool split_text_ = false;
};

// Turns a parser failure into the located form a reader reports ("XML parse error in <location>: ...").
// Errors of any other kind are returned unchanged.
Error xml_error_in(const Error& error, std::string_view location);

// Whether `error` is a reader's refusal of an element nested deeper than kMaxXmlDepth, as the reader
// gave it or located. Such a text is refused whole: readers that leave out a faulty element, or end a
// part quietly at a fault, pass this one on, so that the parse fails rather than giving a document
// with the part missing.
bool is_too_deep(const Error& error);

// A refusal for depth not located yet, located at `part`; any other error unchanged (a refusal located
// already names the part it came from). For readers whose other XML faults name no part.
Error too_deep_in(const Error& error, std::string_view part);

}  // namespace quarn::decode
