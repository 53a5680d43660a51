// The library's JSON writer: streaming output in a compact or a pretty layout, and a small value
// tree for answers whose object keys are written in ascending byte order.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/result_size.h"

namespace quarn::json {

// Appends `text` as a JSON string literal: quote and backslash escaped, \b \f \n \r \t, other
// characters below U+0020 as \u00xx (lower-case hex); everything else, "/" and non-ASCII included,
// unescaped. Malformed UTF-8 is written as U+FFFD so the result is always valid UTF-8.
void append_string(std::string& out, std::string_view text);
// The same without the quotes around it: a piece of a string literal.
void append_escaped(std::string& out, std::string_view text);
// The bytes append_escaped and append_string write for `text`.
std::size_t escaped_size(std::string_view text);
inline std::size_t string_size(std::string_view text) { return escaped_size(text) + 2; }

// What a writer writes into: the text itself, or the count of its bytes (to size a text before it is
// built). A string of the model counts by its bounds, or by its escaped size when the counter reads.
struct SizeOut {
  model::SizeCounter& counter;
};
inline void put(std::string& out, char c) { out += c; }
inline void put(std::string& out, std::string_view text) { out += text; }
inline void put_spaces(std::string& out, std::size_t n) { out.append(n, ' '); }
inline void put_string(std::string& out, std::string_view text) { append_string(out, text); }
inline void put(SizeOut& out, char) { out.counter.add(1); }
inline void put(SizeOut& out, std::string_view text) { out.counter.add(text.size()); }
inline void put_spaces(SizeOut& out, std::size_t n) { out.counter.add(n); }
// A byte becomes at most six ("\u001f") and U+FFFD is three bytes, so at most 6 per byte.
inline void put_string(SizeOut& out, std::string_view text) { out.counter.text(text, 1, 6, escaped_size, 2); }

// Streaming writer. Compact: no whitespace. Pretty: each element of a non-empty object or array on
// its own line, indented two spaces per level, members as `"key": value`; empty containers as {}
// or []; no line feed at the end. The caller keeps the calls balanced (key before each member
// value inside an object); the writer does not validate the structure.
template <typename Out>
class BasicWriter {
 public:
  // Members that only one output has are templates: an explicit instantiation leaves them out.
  template <typename O = Out>
    requires std::default_initializable<O>
  explicit BasicWriter(bool pretty = false) : pretty_(pretty) {}
  BasicWriter(bool pretty, Out out) : out_(std::move(out)), pretty_(pretty) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);

  void string(std::string_view text);
  void number(std::uint64_t value);
  void number_signed(std::int64_t value);
  // Shortest text that reads back to the same double; NaN and infinities are written as null.
  void number_double(double value);
  void boolean(bool value);
  void null();

  // Shorthands for a key followed by its value.
  void member(std::string_view name, std::string_view text) { key(name); string(text); }
  void member(std::string_view name, const char* text) { key(name); string(text); }
  void member(std::string_view name, std::uint64_t value) { key(name); number(value); }
  void member(std::string_view name, std::uint32_t value) { key(name); number(value); }
  void member(std::string_view name, bool value) { key(name); boolean(value); }

  // For a writer that counts: a value of `frame` bytes around the string `text`, the frame known from
  // writing one value of the same shape at the same depth.
  template <typename O = Out>
    requires std::same_as<O, SizeOut>
  void framed_string(std::uint64_t frame, std::string_view text) {
    before_value();
    out_.counter.add(frame);
    put_string(out_, text);
  }
  // How many objects and arrays are open.
  std::size_t depth() const { return levels_.size(); }
  bool pretty() const { return pretty_; }

  const Out& out() const { return out_; }
  template <typename O = Out>
    requires std::same_as<O, std::string>
  const std::string& str() const {
    return out_;
  }
  template <typename O = Out>
    requires std::same_as<O, std::string>
  std::string take() {
    return std::move(out_);
  }
  template <typename O = Out>
    requires std::same_as<O, std::string>
  void reserve(std::size_t n) {
    out_.reserve(n);
  }

 private:
  void before_value();
  void open(char bracket);
  void close(char bracket);
  void newline_indent();

  struct Level {
    std::size_t count = 0;
  };
  Out out_;
  std::vector<Level> levels_;
  bool pretty_;
  bool after_key_ = false;
};

using Writer = BasicWriter<std::string>;
extern template class BasicWriter<std::string>;
extern template class BasicWriter<SizeOut>;

// A JSON value tree. Objects keep their members in ascending byte order of the keys, whatever
// order they were set in.
class Value {
 public:
  using Array = std::vector<Value>;
  using Object = std::map<std::string, Value, std::less<>>;

  Value() = default;  // null
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(std::uint64_t n) : v_(n) {}
  Value(std::uint32_t n) : v_(std::uint64_t{n}) {}
  Value(std::int64_t n) : v_(n) {}
  Value(int n) : v_(std::int64_t{n}) {}
  Value(double d) : v_(d) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(std::move(o)) {}
  // An absent optional becomes null.
  template <typename T>
  Value(const std::optional<T>& o) {
    if (o) *this = Value(*o);
  }

  static Value array() { return Value(Array{}); }
  static Value object() { return Value(Object{}); }

  // Object access; turns a null value into an empty object first.
  Value& operator[](std::string_view key);
  // Array append; turns a null value into an empty array first.
  void push_back(Value v);

  void write(Writer& w) const;
  // The value as text, compact unless `pretty`.
  std::string dump(bool pretty = false) const;

 private:
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> v_;
};

}  // namespace quarn::json
