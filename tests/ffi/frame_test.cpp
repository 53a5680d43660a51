// The boundary frame: UTF-8 argument check, last-error slot, guard and the error-kind table.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "error/error.h"
#include "ffi/error_kind.h"
#include "ffi/boundary.h"

namespace {

using quarn::ffi::c_str_utf8;
using quarn::ffi::FfiResult;
using quarn::ffi::guard;
using quarn::ffi::last_error;

TEST(FfiUtf8, DecoderMessages) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;  // nullptr: valid
  };
  // From the expected messages: "x\xE2\x82y" fails with 2 bytes from index 1 because the 'y'
  // interrupts a started sequence. The overlong, surrogate and above-range cases fail with 1 byte
  // because their second byte is already out of range for their lead. "F0 90 80 41" takes 3 bytes
  // before the ASCII byte.
  const Case cases[] = {
      {"empty", "", nullptr},
      {"ascii", "abc", nullptr},
      {"all widths", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", nullptr},
      {"lone FF after abc", "abc\xFF", "invalid utf-8 sequence of 1 bytes from index 3"},
      {"FF after ab", "ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"continuation first", "\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"overlong C0", "\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"E0 80 overlong", "\xE0\x80x", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"surrogate ED A0", "\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"F0 90 80 41", "\xF0\x90\x80\x41", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"E2 82 then ascii", "x\xE2\x82y", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"F5 lead", "\xF5\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"cut three-byte", "ab\xE2\x82", "incomplete utf-8 byte sequence from index 2"},
      {"cut four-byte", "\xF0\x9F\x98", "incomplete utf-8 byte sequence from index 0"},
      {"cut lead only", "a\xC3", "incomplete utf-8 byte sequence from index 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case hands the decoder the NUL-terminated copy of its bytes. A valid case must come
    // back as a view equal to the whole input, which covers the "empty" case returning a value
    // rather than an error. An invalid case names the bad sequence's starting byte index and how
    // many bytes from there were taken before the fault. An "incomplete" message is used instead
    // when the string ends inside a sequence.
    FfiResult<std::string_view> r = c_str_utf8(c.bytes.c_str());
    if (c.message == nullptr) {
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(*r, c.bytes);
    } else {
      ASSERT_FALSE(r.has_value());
      // Kind 100 is QUARN_ERROR_INVALID_ARGUMENT, as the static_assert in the error-kind test
      // fixes it.
      EXPECT_EQ(r.error().kind, 100);
      EXPECT_EQ(r.error().message, c.message);
    }
  }
}

TEST(FfiSlot, MessageWithNulKeepsKindOnly) {
  // A reference, so set and clear act on the same slot that the guard tests below read through
  // last_error().
  auto& slot = last_error();
  // The explicit length 8 keeps the embedded NUL; built from the literal alone, the view would
  // stop at "bad". A message that cannot be handed out as a C string is dropped while the kind
  // stays.
  slot.set(7, std::string_view("bad\0text", 8));
  EXPECT_EQ(slot.kind(), 7);
  EXPECT_EQ(slot.message_ptr(), nullptr);
  // A later set with a NUL-free message gives a pointer again, so the dropped message does not
  // stick to the slot.
  slot.set(11, "Resource not found: x");
  EXPECT_STREQ(slot.message_ptr(), "Resource not found: x");
  slot.clear();
  // Cleared, the slot reads as kind 0, which the error-kind test fixes as QUARN_ERROR_NONE, with
  // no message.
  EXPECT_EQ(slot.kind(), 0);
  EXPECT_EQ(slot.message_ptr(), nullptr);
}

// Whatever escapes the callable, whether a std exception, bad_alloc or a thrown int, is caught.
// The guard returns the fallback and records kind 101 (QUARN_ERROR_PANIC) with a fixed message, so
// the thrown text "boom" never reaches the host.
TEST(FfiGuard, EscapesBecomePanicKind) {
  struct Case {
    const char* name;
    // A plain function pointer: the capture-less lambdas in the table convert to it.
    void (*thrower)();
  };
  const Case cases[] = {
      {"runtime_error", [] { throw std::runtime_error("boom"); }},
      {"bad_alloc", [] { throw std::bad_alloc(); }},
      {"not an exception class", [] { throw 42; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first argument is the value returned on any failure. The "return 1" is never reached,
    // because every thrower throws.
    int r = guard<int>(-1, [&]() -> FfiResult<int> {
      c.thrower();
      return 1;
    });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(last_error().kind(), 101);
    EXPECT_STREQ(last_error().message_ptr(), "a panic was caught at the ABI boundary");
  }
}

TEST(FfiGuard, ClearsOnSuccessAndStoresReturnedError) {
  last_error().set(3, "old");
  // A successful call returns the callable's value and also clears the stale kind 3 and message
  // "old" left in the slot.
  EXPECT_EQ(guard<int>(-1, []() -> FfiResult<int> { return 5; }), 5);
  EXPECT_EQ(last_error().kind(), 0);
  EXPECT_EQ(last_error().message_ptr(), nullptr);

  // A returned error, rather than a thrown one, yields the fallback -1. Its kind and message are
  // stored as they are, and invalid_argument gives kind 100.
  EXPECT_EQ(guard<int>(-1, []() -> FfiResult<int> { return quarn::ffi::invalid_argument("x is null"); }), -1);
  EXPECT_EQ(last_error().kind(), 100);
  EXPECT_STREQ(last_error().message_ptr(), "x is null");
}

TEST(FfiResults, EmptyBytesAreNonNullAndReleaseIsANoOp) {
  // An empty input still gives a non-null pointer, and free_buffer accepts that pointer with
  // length 0.
  std::uint8_t* p = quarn::ffi::to_c_bytes({});
  EXPECT_NE(p, nullptr);
  quarn::ffi::free_buffer(p, 0);
  // The explicit length 3 keeps the NUL. Text for the host may not contain one, and it is refused
  // with kind 102 (QUARN_ERROR_INVALID_OUTPUT) instead of being cut short.
  auto text = quarn::ffi::to_c_text(std::string_view("a\0b", 3));
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().kind, 102);
  EXPECT_EQ(text.error().message, "output contains null byte");
}

// Every variant maps to its kind by name; a variant left out of the mapping does not compile.
TEST(FfiErrorKinds, EveryVariantMapsToItsKind) {
  using quarn::Error;
  struct Case {
    Error error;
    std::int32_t kind;
  };
  // Both XML constructors, with and without a part name, map to the same kind. The message check
  // below shows that the part name travels only in the message.
  const Case cases[] = {
      {Error::io(quarn::IoError::from_errno(2)), QUARN_ERROR_IO},
      {Error::unknown_format(), QUARN_ERROR_UNKNOWN_FORMAT},
      {Error::unsupported_format("u"), QUARN_ERROR_UNSUPPORTED_FORMAT},
      {Error::zip("z"), QUARN_ERROR_ZIP},
      {Error::xml_parse_in("word/document.xml", "m"), QUARN_ERROR_XML},
      {Error::xml_parse("m"), QUARN_ERROR_XML},
      {Error::invalid_data("d"), QUARN_ERROR_INVALID_DATA},
      {Error::missing_component("c"), QUARN_ERROR_MISSING_COMPONENT},
      {Error::encoding("e"), QUARN_ERROR_ENCODING},
      {Error::style_not_found("s"), QUARN_ERROR_STYLE_NOT_FOUND},
      {Error::resource_not_found("r"), QUARN_ERROR_RESOURCE_NOT_FOUND},
      {Error::encrypted(), QUARN_ERROR_ENCRYPTED},
      {Error::render("r"), QUARN_ERROR_RENDER},
      {Error::section_out_of_range(5, 3), QUARN_ERROR_SECTION_OUT_OF_RANGE},
  };
  // The public numbers themselves are fixed: hosts compare against them.
  static_assert(QUARN_ERROR_NONE == 0 && QUARN_ERROR_IO == 2 && QUARN_ERROR_UNKNOWN_FORMAT == 3 &&
                QUARN_ERROR_UNSUPPORTED_FORMAT == 4 && QUARN_ERROR_ZIP == 5 && QUARN_ERROR_XML == 6 &&
                QUARN_ERROR_INVALID_DATA == 7 && QUARN_ERROR_MISSING_COMPONENT == 8 && QUARN_ERROR_ENCODING == 9 &&
                QUARN_ERROR_STYLE_NOT_FOUND == 10 && QUARN_ERROR_RESOURCE_NOT_FOUND == 11 &&
                QUARN_ERROR_ENCRYPTED == 12 && QUARN_ERROR_RENDER == 13 && QUARN_ERROR_INVALID_ARGUMENT == 100 &&
                QUARN_ERROR_PANIC == 101 && QUARN_ERROR_INVALID_OUTPUT == 102 &&
                QUARN_ERROR_SECTION_OUT_OF_RANGE == 300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.message());
    // The conversion keeps the error's message unchanged while mapping its variant to the public
    // kind.
    quarn::ffi::FfiError e = quarn::ffi::ffi_err(c.error);
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.message, c.error.message());
  }
  // json_err yields 13, which the static_assert fixes as QUARN_ERROR_RENDER.
  EXPECT_EQ(quarn::ffi::json_err("w").kind, 13);
}

}  // namespace
