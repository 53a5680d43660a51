// The library's one error value and the Result type every fallible operation returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace quarn {

// The operating system's classification of an I/O failure.
enum class IoKind : std::uint8_t {
  NotFound,
  PermissionDenied,
  InvalidInput,
  InvalidData,
  UnexpectedEof,
  Other,
};

struct IoError {
  IoKind kind = IoKind::Other;
  std::string text;

  // From an errno value: the system's description followed by " (os error N)".
  static IoError from_errno(int code);
};

class Error {
 public:
  // The C interface names each variant's numeric kind (ffi/error_kind.cpp); the order here is free.
  enum class Kind : std::uint8_t {
    Io,
    UnknownFormat,
    UnsupportedFormat,
    Zip,
    XmlParseIn,
    XmlParse,
    InvalidData,
    MissingComponent,
    Encoding,
    StyleNotFound,
    ResourceNotFound,
    Encrypted,
    Render,
    SectionOutOfRange,
  };

  static Error io(IoError e);
  static Error unknown_format();
  static Error unsupported_format(std::string text);
  static Error zip(std::string text);
  static Error xml_parse_in(std::string location, std::string message);
  static Error xml_parse(std::string text);
  static Error invalid_data(std::string text);
  static Error missing_component(std::string text);
  static Error encoding(std::string text);
  static Error style_not_found(std::string text);
  static Error resource_not_found(std::string text);
  static Error encrypted();
  static Error render(std::string text);
  static Error section_out_of_range(std::size_t index, std::size_t count);

  Kind kind() const { return kind_; }
  // The variant's text (the I/O text for Io, the message for XmlParseIn).
  const std::string& text() const { return text_; }
  // XmlParseIn only.
  const std::string& location() const { return location_; }
  IoKind io_kind() const { return io_kind_; }
  std::size_t index() const { return index_; }
  std::size_t count() const { return count_; }

  // The display text.
  std::string message() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  Error(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  Kind kind_;
  std::string text_;
  std::string location_;
  IoKind io_kind_ = IoKind::Other;
  std::size_t index_ = 0;
  std::size_t count_ = 0;
};

template <typename T>
using Result = tl::expected<T, Error>;

using Unexpected = tl::unexpected<Error>;

// Every failure in the library is built through here, so one breakpoint catches them all.
inline Unexpected make_error(Error e) { return Unexpected(std::move(e)); }

}  // namespace quarn
