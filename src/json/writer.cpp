// Streaming JSON output and the value tree.
#include "json/writer.h"

#include <charconv>
#include <cmath>

#include "text/utf8.h"

namespace quarn::json {
namespace {

// Characters that need more than a copy: controls, quote, backslash, and every non-ASCII byte
// (checked for well-formed UTF-8).
constexpr bool needs_care(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x80; }

}  // namespace

std::size_t escaped_size(std::string_view text) {
  std::size_t size = text.size();
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!needs_care(c)) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      std::size_t bad = 0;
      const std::size_t len = text::utf8_sequence_length(text.substr(i), &bad);
      if (len != 0) {
        i += len;
        continue;
      }
      // A malformed run of `bad` bytes is written as the three bytes EF BF BD, so those `bad`
      // bytes are swapped for 3 in the count.
      size = size - bad + 3;  // U+FFFD
      i += bad;
      continue;
    }
    if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') {
      size += 1;
    } else {
      size += 5;
    }
    ++i;
  }
  return size;
}

void append_escaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // `clean` marks where the bytes not yet copied begin. Plain bytes and valid multi-byte sequences
  // only advance `i`, and that pending run is appended in one piece before each escape or
  // replacement and once more after the loop.
  std::size_t i = 0, clean = 0;
  const std::size_t n = text.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!needs_care(c)) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      std::size_t bad = 0;
      std::size_t len = text::utf8_sequence_length(text.substr(i), &bad);
      if (len != 0) {
        i += len;
        continue;
      }
      out.append(text.data() + clean, i - clean);
      out += "\xEF\xBF\xBD";
      i += bad;
      clean = i;
      continue;
    }
    out.append(text.data() + clean, i - clean);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
        break;
    }
    ++i;
    clean = i;
  }
  out.append(text.data() + clean, n - clean);
}

void append_string(std::string& out, std::string_view text) {
  out += '"';
  append_escaped(out, text);
  out += '"';
}

template <typename Out>
void BasicWriter<Out>::newline_indent() {
  put(out_, '\n');
  put_spaces(out_, levels_.size() * 2);
}

// Decides the separator in front of a key or a value. A value right after key() gets none, because
// key() already placed it. A top-level value has nothing to separate. Inside a container every
// item but the first gets a comma, and in pretty mode a new line at the current depth. In an
// object `count` therefore counts keys, not member values.
template <typename Out>
void BasicWriter<Out>::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.count++ != 0) put(out_, ',');
  if (pretty_) newline_indent();
}

template <typename Out>
void BasicWriter<Out>::open(char bracket) {
  before_value();
  put(out_, bracket);
  levels_.push_back(Level{});
}

template <typename Out>
void BasicWriter<Out>::close(char bracket) {
  // The level is popped before indenting, so the closing bracket lines up with the depth of its
  // opener. A container that never received an item gets no line feed and stays {} or [].
  bool had_elements = !levels_.empty() && levels_.back().count != 0;
  if (!levels_.empty()) levels_.pop_back();
  if (pretty_ && had_elements) newline_indent();
  put(out_, bracket);
}

template <typename Out>
void BasicWriter<Out>::begin_object() { open('{'); }
template <typename Out>
void BasicWriter<Out>::end_object() { close('}'); }
template <typename Out>
void BasicWriter<Out>::begin_array() { open('['); }
template <typename Out>
void BasicWriter<Out>::end_array() { close(']'); }

template <typename Out>
void BasicWriter<Out>::key(std::string_view name) {
  before_value();
  put_string(out_, name);
  put(out_, pretty_ ? std::string_view(": ") : std::string_view(":"));
  after_key_ = true;
}

template <typename Out>
void BasicWriter<Out>::string(std::string_view text) {
  before_value();
  put_string(out_, text);
}

template <typename Out>
void BasicWriter<Out>::number(std::uint64_t value) {
  before_value();
  // 24 bytes hold the 20 digits of the largest uint64, and also the sign plus 19 digits of the
  // smallest int64.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  put(out_, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

template <typename Out>
void BasicWriter<Out>::number_signed(std::int64_t value) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  put(out_, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

template <typename Out>
void BasicWriter<Out>::number_double(double value) {
  // Returns before before_value because null() calls it itself; running both would place two
  // separators.
  if (!std::isfinite(value)) {
    null();
    return;
  }
  before_value();
  char buf[32];
  // Without a format argument to_chars gives the shortest round-trip form, choosing scientific
  // notation when it is shorter, so 1e20 comes out as "1e+20".
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  put(out_, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

template <typename Out>
void BasicWriter<Out>::boolean(bool value) {
  before_value();
  put(out_, value ? std::string_view("true") : std::string_view("false"));
}

template <typename Out>
void BasicWriter<Out>::null() {
  before_value();
  put(out_, std::string_view("null"));
}

template class BasicWriter<std::string>;
template class BasicWriter<SizeOut>;

Value& Value::operator[](std::string_view key) {
  // Any value that is not an object is replaced by an empty object, not only null, and whatever it
  // held is dropped.
  if (!std::holds_alternative<Object>(v_)) v_ = Object{};
  Object& o = std::get<Object>(v_);
  // The transparent comparator lets find take the string_view as it is. A std::string key is built
  // only for a new member; a key already present returns the existing member.
  auto it = o.find(key);
  if (it == o.end()) it = o.emplace(std::string(key), Value{}).first;
  return it->second;
}

void Value::push_back(Value v) {
  // As with operator[], any value that is not an array is replaced by an empty array before the
  // append.
  if (!std::holds_alternative<Array>(v_)) v_ = Array{};
  std::get<Array>(v_).push_back(std::move(v));
}

// Recurses once per nesting level of the tree. Object members come out in the map's ascending byte
// order of keys, whatever order they were set in.
void Value::write(Writer& w) const {
  struct Visit {
    Writer& w;
    void operator()(std::monostate) const { w.null(); }
    void operator()(bool b) const { w.boolean(b); }
    void operator()(std::uint64_t n) const { w.number(n); }
    void operator()(std::int64_t n) const { w.number_signed(n); }
    void operator()(double d) const { w.number_double(d); }
    void operator()(const std::string& s) const { w.string(s); }
    void operator()(const Array& a) const {
      w.begin_array();
      for (const Value& v : a) v.write(w);
      w.end_array();
    }
    void operator()(const Object& o) const {
      w.begin_object();
      for (const auto& [k, v] : o) {
        w.key(k);
        v.write(w);
      }
      w.end_object();
    }
  };
  std::visit(Visit{w}, v_);
}

std::string Value::dump(bool pretty) const {
  // Builds into a fresh string writer, then moves its text out with take().
  Writer w(pretty);
  write(w);
  return w.take();
}

}  // namespace quarn::json
