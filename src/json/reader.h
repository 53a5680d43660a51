// Strict streaming reader for the library's small JSON option records, with exact refusal messages.
//
// A record is described by a RecordSpec (its members, their types, the array form's rules); the reader
// walks the text once, front to back, and either fills one FieldValue per member or stops at the first
// failure in text order. Unknown and repeated keys are refused. Nothing but the record's own members is
// ever descended into, so the reader's stack depth does not depend on the input.
//
// A failure message is one of the fixed templates ("invalid type: {}, expected {}", "unknown field `{}`,
// expected {}", "EOF while parsing a value", ...) followed by " at line L column C", where the column is
// the number of bytes of line L before the point where reading stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace quarn::json {

enum class FieldType : std::uint8_t {
  Bool,        // true or false ("a boolean")
  String,      // a JSON string ("a string")
  U8,          // an integer 0 to 255 ("u8")
  F32,         // any JSON number, held as a 32-bit float ("f32")
  StringList,  // an array of strings ("a sequence")
  Enum,        // a string naming a variant, or {"name": null} ("variant identifier")
};

struct FieldSpec {
  std::string_view name;
  FieldType type;
  std::span<const std::string_view> variants = {};  // Enum only, in value order
  bool null_is_absent = true;  // false: a JSON null is refused with the invalid-type message
};

struct RecordSpec {
  std::string_view struct_name;  // e.g. "FfiRenderOptions"
  std::span<const FieldSpec> fields;
  // Array form: true = exactly one element per member (fewer fail with "invalid length"),
  // false = up to one per member, missing trailing members keep their defaults.
  bool array_needs_all = true;
};

// The value read for one member. `present` is false for a member absent or given as null.
struct FieldValue {
  bool present = false;
  bool boolean = false;
  std::uint8_t integer = 0;   // U8
  std::size_t variant = 0;    // Enum: index into FieldSpec::variants
  float number = 0.0f;        // F32
  std::string text;           // String
  std::vector<std::string> texts;  // StringList
};

// Reads `text` (UTF-8) as one record. On success, one FieldValue per member in spec order.
tl::expected<std::vector<FieldValue>, std::string> read_record(std::string_view text, const RecordSpec& spec);

// The text as a quoted debugging literal: double quotes around it; quote, backslash, tab, carriage
// return, line feed and NUL escaped with a backslash; other control, format, separator, private-use,
// unassigned and combining characters written as \u{hex}.
std::string quote_debug(std::string_view text);

// The shortest text that reads back as `value`, in plain decimal notation ("-0", "1.5",
// "100000000000000000000", "0.000001").
std::string format_float(double value);

}  // namespace quarn::json
