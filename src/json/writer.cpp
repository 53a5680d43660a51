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

std::size_t string_size(std::string_view text) {
  std::size_t size = text.size() + 2;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') {
      size += 1;
    } else if (c < 0x20) {
      size += 5;
    }
  }
  return size;
}

void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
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
  out += '"';
}

void Writer::newline_indent() {
  out_ += '\n';
  out_.append(levels_.size() * 2, ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.count++ != 0) out_ += ',';
  if (pretty_) newline_indent();
}

void Writer::open(char bracket) {
  before_value();
  out_ += bracket;
  levels_.push_back(Level{});
}

void Writer::close(char bracket) {
  bool had_elements = !levels_.empty() && levels_.back().count != 0;
  if (!levels_.empty()) levels_.pop_back();
  if (pretty_ && had_elements) newline_indent();
  out_ += bracket;
}

void Writer::begin_object() { open('{'); }
void Writer::end_object() { close('}'); }
void Writer::begin_array() { open('['); }
void Writer::end_array() { close(']'); }

void Writer::key(std::string_view name) {
  before_value();
  append_string(out_, name);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void Writer::string(std::string_view text) {
  before_value();
  append_string(out_, text);
}

void Writer::number(std::uint64_t value) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, r.ptr);
}

void Writer::number_signed(std::int64_t value) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, r.ptr);
}

void Writer::number_double(double value) {
  if (!std::isfinite(value)) {
    null();
    return;
  }
  before_value();
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, r.ptr);
}

void Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void Writer::null() {
  before_value();
  out_ += "null";
}

Value& Value::operator[](std::string_view key) {
  if (!std::holds_alternative<Object>(v_)) v_ = Object{};
  Object& o = std::get<Object>(v_);
  auto it = o.find(key);
  if (it == o.end()) it = o.emplace(std::string(key), Value{}).first;
  return it->second;
}

void Value::push_back(Value v) {
  if (!std::holds_alternative<Array>(v_)) v_ = Array{};
  std::get<Array>(v_).push_back(std::move(v));
}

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
  Writer w(pretty);
  write(w);
  return w.take();
}

}  // namespace quarn::json
