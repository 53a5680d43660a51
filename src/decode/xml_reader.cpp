// The XML pull parser: a single forward pass over the text (or a window sliding over it), every event
// a set of views into it.
#include "decode/xml_reader.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fmt/format.h>

#include "decode/text.h"

namespace quarn::decode {
namespace {

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view local_of(std::string_view name) {
  auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view trim(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string_view trim_start(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && is_space(s[b])) ++b;
  return s.substr(b);
}

// Offset of the ";" closing a reference whose "&" sits at `amp`, or npos when a "<" or another "&" comes
// first (the "&" is then plain text), or the text's size when the text ends first.
std::size_t reference_end(std::string_view text, std::size_t amp) {
  for (std::size_t i = amp + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == ';') return i;
    if (c == '<' || c == '&') return std::string_view::npos;
  }
  return text.size();
}

// The first '>', '"' or '\'' in [p, end), or end: where a tag may close or an attribute value open.
const char* find_tag_stop(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i gt = _mm_set1_epi8('>');
  const __m128i dq = _mm_set1_epi8('"');
  const __m128i sq = _mm_set1_epi8('\'');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, dq)), _mm_cmpeq_epi8(v, sq));
    const int bits = _mm_movemask_epi8(hit);
    if (bits != 0) return p + __builtin_ctz(static_cast<unsigned>(bits));
    p += 16;
  }
#endif
  while (p < end && *p != '>' && *p != '"' && *p != '\'') ++p;
  return p;
}

// Whether a tag's attribute source may hold an xmlns attribute: the cheap test run on every tag.
bool declares_namespace(std::string_view attrs) {
  const char* p = attrs.data();
  const char* const end = p + attrs.size();
  while (end - p >= 5) {
    const void* x = std::memchr(p, 'x', static_cast<std::size_t>(end - p - 4));
    if (!x) return false;
    p = static_cast<const char*>(x);
    if (std::memcmp(p + 1, "mlns", 4) == 0) return true;
    ++p;
  }
  return false;
}

// Shortens a name for an error message, so a hostile megabyte-long name does not end up in the text.
std::string_view clip(std::string_view s) { return s.size() > 64 ? s.substr(0, 64) : s; }

// How the refusal of a text nested too deep begins: no other fault's text begins so, and none holds
// input before its first words.
constexpr std::string_view kTooDeep = "elements nested more than ";

}  // namespace

std::string_view XmlAttribute::local_name() const { return local_of(name); }

void XmlAttributeIterator::advance() {
  done_ = true;
  for (;;) {
    std::size_t i = 0;
    const std::size_t n = rest_.size();
    while (i < n && is_space(rest_[i])) ++i;
    if (i == n) {
      rest_ = {};
      return;
    }
    const std::size_t name_begin = i;
    while (i < n && !is_space(rest_[i]) && rest_[i] != '=' && rest_[i] != '"' && rest_[i] != '\'') ++i;
    std::string_view name = rest_.substr(name_begin, i - name_begin);
    std::size_t j = i;
    while (j < n && is_space(rest_[j])) ++j;
    if (j < n && rest_[j] == '=') {
      ++j;
      while (j < n && is_space(rest_[j])) ++j;
      if (j < n && (rest_[j] == '"' || rest_[j] == '\'')) {
        const char quote = rest_[j];
        std::size_t close = rest_.find(quote, j + 1);
        if (close == std::string_view::npos) {  // unterminated: nothing more can be read
          rest_ = {};
          return;
        }
        std::string_view value = rest_.substr(j + 1, close - j - 1);
        rest_ = rest_.substr(close + 1);
        if (name.empty()) continue;  // a value without a name
        current_ = {name, value};
        done_ = false;
        return;
      }
      // An unquoted value: skip it up to the next white space.
      while (j < n && !is_space(rest_[j])) ++j;
      rest_ = rest_.substr(j);
      continue;
    }
    if (j < n && (rest_[j] == '"' || rest_[j] == '\'')) {
      // A quoted value without "=": skip it.
      std::size_t close = rest_.find(rest_[j], j + 1);
      rest_ = close == std::string_view::npos ? std::string_view{} : rest_.substr(close + 1);
      continue;
    }
    // A name without a value.
    rest_ = rest_.substr(i > name_begin ? i : name_begin + 1);
  }
}

std::string_view XmlEvent::local_name() const { return local_of(name); }

std::string_view XmlEvent::prefix() const {
  auto colon = name.find(':');
  return colon == std::string_view::npos ? std::string_view{} : name.substr(0, colon);
}

std::optional<std::string_view> XmlEvent::attr(std::string_view qname) const {
  for (const XmlAttribute& a : attributes()) {
    if (a.name == qname) return a.value;
  }
  return std::nullopt;
}

std::optional<std::string_view> XmlEvent::attr_local(std::string_view local) const {
  for (const XmlAttribute& a : attributes()) {
    if (a.local_name() == local) return a.value;
  }
  return std::nullopt;
}

Result<std::size_t> TextChunks::read(char* out, std::size_t capacity) {
  const std::size_t n = std::min({capacity, chunk_, text_.size()});
  if (n == 0) return n;
  std::memcpy(out, text_.data(), n);
  text_.remove_prefix(n);
  return n;
}

XmlReader::XmlReader(std::string_view text, ReadSettings settings) : text_(text), settings_(settings) {
  if (text_.size() >= 3 && text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  open_.reserve(32);
}

XmlReader::XmlReader(ChunkSource& source, ReadSettings settings, std::size_t window, std::size_t limit)
    : settings_(settings),
      source_(&source),
      capacity_(std::max<std::size_t>(std::min(window, limit), 1)),
      limit_(std::max<std::size_t>(limit, 1)),
      source_done_(false),
      mark_checked_(false) {
  window_ = std::make_unique<char[]>(capacity_);
  text_ = std::string_view(window_.get(), 0);
  open_.reserve(32);
  open_names_.reserve(256);  // on the heap from the start, so the views of open names survive a move
}

Result<XmlEvent> XmlReader::fail(std::string message) {
  failed_ = Error::xml_parse(std::move(message));
  return make_error(*failed_);
}

Result<XmlEvent> XmlReader::starve() {
  starved_ = true;
  return XmlEvent{};
}

// Keeps the text from the current event on, moved to the front of the window, and fills the rest from
// the source. A window the event fills already doubles first, so an event is tried again only after its
// text at least doubled: reading stays linear in the text for any event size and any piece size.
Result<void> XmlReader::refill() {
  if (record_ != nullptr) {
    record_->append(text_.data() + recorded_to_, pos_ - recorded_to_);
    recorded_to_ = 0;
  }
  const std::size_t keep = text_.size() - pos_;
  char* window = window_.get();
  if (keep == capacity_) {
    if (capacity_ >= limit_) {
      return make_error(Error::xml_parse(
          fmt::format("markup at byte {} needs more than {} bytes of text", base_ + pos_, limit_)));
    }
    const std::size_t grown = capacity_ > limit_ / 2 ? limit_ : capacity_ * 2;
    auto larger = std::make_unique<char[]>(grown);
    std::memcpy(larger.get(), window + pos_, keep);
    window_ = std::move(larger);
    window = window_.get();
    capacity_ = grown;
  } else if (pos_ > 0 && keep > 0) {
    std::memmove(window, window + pos_, keep);
  }
  base_ += pos_;
  next_lt_ = 0;
  pos_ = 0;
  std::size_t filled = keep;
  while (filled < capacity_) {
    auto got = source_->read(window + filled, capacity_ - filled);
    if (!got) return make_error(std::move(got.error()));
    if (*got == 0) {
      source_done_ = true;
      break;
    }
    filled += std::min(*got, capacity_ - filled);
  }
  text_ = std::string_view(window, filled);
  return {};
}

// Inlined into next(): the call would cost a measurable share of tokenizing a whole text.
[[gnu::always_inline]] inline Result<XmlEvent> XmlReader::next_in_window() {
  after_start_ = false;
  const std::size_t size = text_.size();
  const char* data = text_.data();
  if (!mark_checked_) {
    if (size < 3 && more_to_come()) return starve();
    if (size >= 3 && text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    mark_checked_ = true;
  }
  for (;;) {
    if (pos_ >= size) {
      if (more_to_come()) return starve();
      Result<XmlEvent> out;
      out->kind = XmlEventKind::Eof;
      out->raw = text_.substr(size);
      out->offset = base_ + size;
      return out;
    }
    const std::size_t start = pos_;
    std::size_t scan = start;
    if (data[start] == '<') {
      if (start + 2 >= size && more_to_come()) return starve();
      if (start + 2 < size && data[start + 1] == '!' && data[start + 2] == '[') {
        auto markup = read_markup();
        // An empty CDATA section holds no text; like an empty text piece it is not reported.
        if (markup && !starved_ && markup->kind == XmlEventKind::Text && markup->text.empty()) continue;
        return markup;
      }
      return read_markup();
    }
    if (data[start] == '&') {
      std::size_t semi = reference_end(text_, start);
      if (semi == size && more_to_come()) return starve();
      if (semi != std::string_view::npos && semi != size) {
        Result<XmlEvent> out;
        out->kind = XmlEventKind::Ref;
        out->name = text_.substr(start + 1, semi - start - 1);
        out->raw = text_.substr(start, semi + 1 - start);
        out->offset = base_ + start;
        pos_ = semi + 1;
        return out;
      }
      scan = start + 1;  // a lone "&" is text
    }
    // A text piece runs to the next "<" or to the next "&" that begins a complete reference. The "<" is
    // looked up once per run of text, not once per piece: a long text of many references stays linear.
    if (next_lt_ <= scan) {
      const void* lt = std::memchr(data + scan, '<', size - scan);
      next_lt_ = lt ? static_cast<const char*>(lt) - data : size;
    }
    const std::size_t limit = next_lt_;
    std::size_t end = limit;
    bool decided = limit < size || !more_to_come();
    // An "&" whose reference may still close in text to come.
    std::size_t open_ref = size;
    while (scan < limit) {
      const void* amp = std::memchr(data + scan, '&', limit - scan);
      if (!amp) break;
      std::size_t a = static_cast<const char*>(amp) - data;
      std::size_t i = a + 1;
      while (i < limit && data[i] != ';' && data[i] != '&') ++i;
      if (i < limit && data[i] == ';') {
        end = a;
        decided = true;
        break;
      }
      if (i == limit) open_ref = a;
      scan = i;  // lone "&": keep looking from the next "&" (or the limit)
    }
    // The window ends inside the piece: where it ends is told by text still to come. A piece that
    // fills the whole window is handed out in parts when the caller joins them.
    bool continues = false;
    if (!decided) {
      if (!split_text_ || settings_ != ReadSettings::Verbatim || start != 0 || size < capacity_) return starve();
      end = open_ref;
      if (end > start && data[end - 1] == '\r') --end;
      if (end == start) return starve();
      continues = true;
    }
    pos_ = end;
    std::string_view raw = text_.substr(start, end - start);
    std::string_view piece = settings_ == ReadSettings::Trimmed ? trim(raw) : raw;
    if (piece.empty()) continue;
    Result<XmlEvent> out;
    out->kind = XmlEventKind::Text;
    out->text = piece;
    out->raw = raw;
    out->offset = base_ + start;
    out->continues = continues;
    return out;
  }
}

Result<XmlEvent> XmlReader::next() {
  if (failed_) return make_error(*failed_);
  // A whole text never runs out before its end: its events come straight from it.
  if (source_ == nullptr && record_ == nullptr) return next_in_window();
  for (;;) {
    auto ev = next_in_window();
    if (!starved_) {
      if (record_ != nullptr && pos_ > recorded_to_) {
        std::size_t upto = pos_;
        if (!record_text_ && ev && ev->kind == XmlEventKind::Text) upto = std::max(recorded_to_, ev->offset - base_);
        record_->append(text_.data() + recorded_to_, upto - recorded_to_);
        recorded_to_ = pos_;
      }
      return ev;
    }
    starved_ = false;
    if (auto filled = refill(); !filled) {
      failed_ = std::move(filled.error());
      return make_error(*failed_);
    }
  }
}

Result<XmlEvent> XmlReader::read_markup() {
  const std::size_t start = pos_;
  if (start + 1 >= text_.size()) {
    if (more_to_come()) return starve();
    return fail(fmt::format("unexpected end of input after '<' at byte {}", base_ + start));
  }
  switch (text_[start + 1]) {
    case '/': return read_end_tag(start);
    case '!': return read_bang(start);
    case '?': return read_question(start);
    default: return read_start_tag(start);
  }
}

Result<XmlEvent> XmlReader::read_end_tag(std::size_t start) {
  const std::size_t gt = text_.find('>', start + 2);
  if (gt == std::string_view::npos) {
    if (more_to_come()) return starve();
    return fail(fmt::format("end tag at byte {} is not closed", base_ + start));
  }
  std::string_view name = text_.substr(start + 2, gt - start - 2);
  while (!name.empty() && is_space(name.back())) name.remove_suffix(1);
  if (open_.empty()) {
    return fail(fmt::format("end tag </{}> at byte {} has no open element", clip(name), base_ + start));
  }
  if (open_.back() != name) {
    return fail(fmt::format("end tag </{}> at byte {} does not match the open element <{}>", clip(name),
                            base_ + start, clip(open_.back())));
  }
  pos_ = gt + 1;
  Result<XmlEvent> out;
  XmlEvent& ev = *out;
  ev.kind = XmlEventKind::End;
  ev.name = renamed_ == 0 ? name : event_name(name);
  pop_open();
  if (!bindings_.empty() && bindings_.back().depth > open_.size()) end_scope();
  ev.raw = text_.substr(start, gt + 1 - start);
  ev.offset = base_ + start;
  return out;
}

Result<XmlEvent> XmlReader::read_start_tag(std::size_t start) {
  // Refused before the tag is read, so that a text read whole and in pieces fail alike.
  if (open_.size() >= kMaxXmlDepth) {
    return fail(fmt::format("{}{} deep at byte {}", kTooDeep, kMaxXmlDepth, base_ + start));
  }
  const char* data = text_.data();
  const char* end = data + text_.size();
  const char* p = data + start + 1;
  // The tag ends at the first ">" outside a quoted attribute value.
  for (;;) {
    p = find_tag_stop(p, end);
    if (p == end) {
      if (more_to_come()) return starve();
      return fail(fmt::format("tag at byte {} is not closed", base_ + start));
    }
    if (*p == '>') break;
    const void* close = std::memchr(p + 1, *p, end - p - 1);
    if (!close) {
      if (more_to_come()) return starve();
      return fail(fmt::format("attribute value in the tag at byte {} is not closed", base_ + start));
    }
    p = static_cast<const char*>(close) + 1;
  }
  const std::size_t gt = p - data;
  std::string_view content = text_.substr(start + 1, gt - start - 1);
  Result<XmlEvent> out;
  XmlEvent& ev = *out;
  ev.kind = XmlEventKind::Start;
  if (!content.empty() && content.back() == '/') {
    ev.kind = XmlEventKind::Empty;
    content.remove_suffix(1);
  }
  std::size_t name_end = 0;
  while (name_end < content.size() && !is_space(content[name_end])) ++name_end;
  ev.name = content.substr(0, name_end);
  ev.attr_source = content.substr(name_end);
  ev.raw = text_.substr(start, gt + 1 - start);
  ev.offset = base_ + start;
  const std::string_view written = ev.name;
  if (declares_namespace(ev.attr_source)) declare_namespaces(ev.attr_source, open_.size() + 1);
  if (renamed_ != 0) {
    ev.name = event_name(written);
    ev.attr_source = reader_attributes(ev.attr_source);
  }
  if (ev.kind == XmlEventKind::Start) {
    push_open(written);
    after_start_ = true;
  } else if (!bindings_.empty() && bindings_.back().depth > open_.size()) {
    end_scope();  // declarations on an empty-element tag end with it
  }
  pos_ = gt + 1;
  return out;
}

Result<XmlEvent> XmlReader::read_bang(std::size_t start) {
  std::string_view rest = text_.substr(start);
  // Nine bytes tell every kind of "<!" markup apart.
  if (rest.size() < 9 && more_to_come()) return starve();
  Result<XmlEvent> out;
  XmlEvent& ev = *out;
  ev.offset = base_ + start;
  if (rest.starts_with("<!--")) {
    std::size_t close = text_.find("-->", start + 4);
    if (close == std::string_view::npos) {
      if (more_to_come()) return starve();
      return fail(fmt::format("comment at byte {} is not closed", base_ + start));
    }
    ev.kind = XmlEventKind::Comment;
    ev.text = text_.substr(start + 4, close - start - 4);
    ev.raw = text_.substr(start, close + 3 - start);
    pos_ = close + 3;
    return out;
  }
  if (rest.starts_with("<![CDATA[")) {
    std::size_t close = text_.find("]]>", start + 9);
    if (close == std::string_view::npos) {
      if (more_to_come()) return starve();
      return fail(fmt::format("CDATA section at byte {} is not closed", base_ + start));
    }
    ev.kind = XmlEventKind::Text;
    ev.text = text_.substr(start + 9, close - start - 9);
    if (settings_ == ReadSettings::Trimmed) ev.text = trim(ev.text);
    ev.raw = text_.substr(start, close + 3 - start);
    pos_ = close + 3;
    return out;
  }
  auto is_doctype = [&] {
    if (rest.size() < 9) return false;
    static constexpr char kWord[] = "DOCTYPE";
    for (std::size_t i = 0; i < 7; ++i) {
      char c = rest[2 + i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != kWord[i]) return false;
    }
    return true;
  };
  if (!is_doctype()) {
    if (rest.size() < 9 && (std::string_view("<![CDATA[").starts_with(rest) ||
                            std::string_view("<!DOCTYPE").starts_with(rest) || rest == "<!-")) {
      return fail(fmt::format("markup at byte {} is cut off by the end of input", base_ + start));
    }
    return fail(fmt::format("unknown markup '<!' at byte {}", base_ + start));
  }
  // The document type declaration: skip it whole, internal subset included, without expanding anything.
  auto not_closed = [&]() -> Result<XmlEvent> {
    if (more_to_come()) return starve();
    return fail(fmt::format("document type declaration at byte {} is not closed", base_ + start));
  };
  std::size_t i = start + 9;
  int depth = 0;
  const std::size_t size = text_.size();
  for (;;) {
    if (i >= size) return not_closed();
    char c = text_[i];
    if (c == '"' || c == '\'') {
      std::size_t close = text_.find(c, i + 1);
      if (close == std::string_view::npos) return not_closed();
      i = close + 1;
    } else if (c == '<' && size - i < 4 && more_to_come()) {
      return starve();  // "<!--" or "<?" may still be cut
    } else if (c == '<' && text_.substr(i).starts_with("<!--")) {
      std::size_t close = text_.find("-->", i + 4);
      if (close == std::string_view::npos) return not_closed();
      i = close + 3;
    } else if (c == '<' && text_.substr(i).starts_with("<?")) {
      std::size_t close = text_.find("?>", i + 2);
      if (close == std::string_view::npos) return not_closed();
      i = close + 2;
    } else if (c == '[') {
      ++depth;
      ++i;
    } else if (c == ']') {
      if (depth > 0) --depth;
      ++i;
    } else if (c == '>' && depth == 0) {
      break;
    } else {
      ++i;
    }
  }
  ev.kind = XmlEventKind::DocType;
  ev.text = trim(text_.substr(start + 9, i - start - 9));
  ev.raw = text_.substr(start, i + 1 - start);
  pos_ = i + 1;
  return out;
}

Result<XmlEvent> XmlReader::read_question(std::size_t start) {
  std::size_t close = text_.find("?>", start + 2);
  if (close == std::string_view::npos) {
    if (more_to_come()) return starve();
    return fail(fmt::format("processing instruction at byte {} is not closed", base_ + start));
  }
  std::string_view content = text_.substr(start + 2, close - start - 2);
  std::size_t target_end = 0;
  while (target_end < content.size() && !is_space(content[target_end])) ++target_end;
  Result<XmlEvent> out;
  XmlEvent& ev = *out;
  ev.name = content.substr(0, target_end);
  ev.text = trim_start(content.substr(target_end));
  ev.kind = ev.name == "xml" ? XmlEventKind::Decl : XmlEventKind::PI;
  ev.raw = text_.substr(start, close + 2 - start);
  ev.offset = base_ + start;
  pos_ = close + 2;
  return out;
}

void XmlReader::declare_namespaces(std::string_view attr_source, std::size_t depth) {
  for (const XmlAttribute& a : XmlAttributeRange{attr_source}) {
    std::string_view prefix;
    if (a.name.starts_with("xmlns:")) {
      prefix = a.name.substr(6);
    } else if (a.name != "xmlns") {
      continue;
    }
    const XmlNs ns = namespace_of_uri(a.value);
    // A namespace the readers do not know keeps its names as written, whatever its prefix.
    const bool renamed = ns != XmlNs::Other && ns != XmlNs::None && reader_prefix(ns) != prefix;
    bindings_.push_back({std::string(prefix), ns, depth, renamed});
    if (renamed) ++renamed_;
  }
}

void XmlReader::push_open(std::string_view name) {
  if (source_ == nullptr) {
    open_.push_back(name);  // the whole text outlives the reader
    return;
  }
  const char* before = open_names_.data();
  open_names_.append(name);
  if (open_names_.data() != before) {
    for (std::string_view& open : open_) open = std::string_view(open_names_.data() + (open.data() - before), open.size());
  }
  open_.emplace_back(open_names_.data() + open_names_.size() - name.size(), name.size());
}

void XmlReader::pop_open() {
  if (source_ != nullptr) open_names_.resize(open_names_.size() - open_.back().size());
  open_.pop_back();
}

void XmlReader::end_scope() {
  while (!bindings_.empty() && bindings_.back().depth > open_.size()) {
    if (bindings_.back().renamed) --renamed_;
    bindings_.pop_back();
  }
}

const XmlReader::Binding* XmlReader::binding_of(std::string_view prefix) const {
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
    if (it->prefix == prefix) return &*it;
  }
  return nullptr;
}

XmlNs XmlReader::namespace_of(std::string_view prefix) const {
  if (const Binding* b = binding_of(prefix)) return b->ns;
  return XmlNs::None;
}

void XmlReader::record(std::string* sink, bool with_text) {
  record_ = sink;
  recorded_to_ = pos_;
  record_text_ = with_text;
}

void XmlReader::inherit_namespaces(const XmlReader& outer) {
  for (const Binding& b : outer.bindings_) {
    bindings_.push_back({b.prefix, b.ns, 0, b.renamed});
    if (b.renamed) ++renamed_;
  }
}

std::string_view XmlReader::reader_name(std::string_view name) {
  const std::size_t colon = name.find(':');
  const std::string_view prefix = colon == std::string_view::npos ? std::string_view{} : name.substr(0, colon);
  const Binding* b = binding_of(prefix);
  if (!b || !b->renamed) return name;
  const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
  const std::string_view wanted = reader_prefix(b->ns);
  if (wanted.empty()) return local;
  scratch_.assign(wanted);
  scratch_.push_back(':');
  scratch_.append(local);
  return scratch_;
}

std::string_view XmlReader::event_name(std::string_view name) {
  const std::string_view named = reader_name(name);
  if (named.data() != scratch_.data()) return named;
  if (source_ == nullptr) return *kept_.insert(scratch_).first;
  event_name_.assign(scratch_);
  return event_name_;
}

std::string_view XmlReader::reader_attributes(std::string_view source) {
  auto renamed = [&](std::string_view name) {
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) return false;  // an unprefixed attribute is in no namespace
    const Binding* b = binding_of(name.substr(0, colon));
    return b && b->renamed;
  };
  bool any = false;
  for (const XmlAttribute& a : XmlAttributeRange{source}) {
    if (renamed(a.name)) {
      any = true;
      break;
    }
  }
  if (!any) return source;
  std::string rebuilt;
  rebuilt.reserve(source.size() + 16);
  for (const XmlAttribute& a : XmlAttributeRange{source}) {
    rebuilt.push_back(' ');
    rebuilt.append(renamed(a.name) ? reader_name(a.name) : a.name);
    rebuilt.push_back('=');
    const char quote = a.value.data()[-1];  // the value always follows its opening quote
    rebuilt.push_back(quote);
    rebuilt.append(a.value);
    rebuilt.push_back(quote);
  }
  if (source_ == nullptr) return *kept_.insert(std::move(rebuilt)).first;
  event_attrs_ = std::move(rebuilt);
  return event_attrs_;
}

Result<void> XmlReader::skip_element() {
  if (!after_start_) return {};
  const std::size_t target = open_.size() - 1;
  for (;;) {
    auto ev = next();
    if (!ev) return make_error(ev.error());
    if (ev->kind == XmlEventKind::Eof) return {};
    if (ev->kind == XmlEventKind::End && open_.size() == target) return {};
  }
}

Result<std::string> XmlReader::read_element_text() {
  std::string out;
  if (!after_start_) return out;
  const std::size_t target = open_.size() - 1;
  for (;;) {
    auto ev = next();
    if (!ev) return make_error(ev.error());
    switch (ev->kind) {
      case XmlEventKind::Eof: return out;
      case XmlEventKind::End:
        if (open_.size() == target) return out;
        break;
      case XmlEventKind::Text: append_normalized(out, ev->text); break;
      case XmlEventKind::Ref: append_general_ref(out, ev->name); break;
      default: break;
    }
  }
}

Error xml_error_in(const Error& error, std::string_view location) {
  if (error.kind() != Error::Kind::XmlParse) return error;
  return Error::xml_parse_in(std::string(location), error.text());
}

bool is_too_deep(const Error& error) {
  return (error.kind() == Error::Kind::XmlParse || error.kind() == Error::Kind::XmlParseIn) &&
         error.text().starts_with(kTooDeep);
}

Error too_deep_in(const Error& error, std::string_view part) {
  return is_too_deep(error) ? xml_error_in(error, part) : error;
}

}  // namespace quarn::decode
