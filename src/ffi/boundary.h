// The C boundary: the per-thread last-error slot, argument checks and the guard every export runs in.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

#include "quarn.h"

namespace quarn::ffi {

inline constexpr std::int32_t kInvalidArgument = QUARN_ERROR_INVALID_ARGUMENT;
inline constexpr std::int32_t kInternalFault = QUARN_ERROR_PANIC;
inline constexpr std::int32_t kInvalidOutput = QUARN_ERROR_INVALID_OUTPUT;
// Hosts match this text, so it keeps its wording.
inline constexpr const char* kInternalFaultMessage = "a panic was caught at the ABI boundary";

// What a failing export stores: a numeric kind and a message.
struct FfiError {
  std::int32_t kind = 0;
  std::string message;
};

template <typename T>
using FfiResult = tl::expected<T, FfiError>;

inline tl::unexpected<FfiError> fail(std::int32_t kind, std::string message) {
  return tl::unexpected<FfiError>(FfiError{kind, std::move(message)});
}
inline tl::unexpected<FfiError> invalid_argument(std::string message) {
  return fail(kInvalidArgument, std::move(message));
}
// (102, "output contains null byte").
inline tl::unexpected<FfiError> invalid_output() { return fail(kInvalidOutput, "output contains null byte"); }

// One per thread. Kind 0 and no message means "no error".
class LastErrorSlot {
 public:
  LastErrorSlot() = default;
  LastErrorSlot(const LastErrorSlot&) = delete;
  LastErrorSlot& operator=(const LastErrorSlot&) = delete;
  ~LastErrorSlot() { clear(); }

  // Stores `kind` and a NUL-terminated copy of `message`. A message holding a NUL byte cannot be a
  // C string: then only the kind is stored.
  void set(std::int32_t kind, std::string_view message) noexcept;
  void set_error(FfiError error) noexcept { set(error.kind, error.message); }
  // The internal-fault kind with its fixed message; allocates nothing, so it works when memory has
  // run out.
  void set_internal_fault() noexcept;
  void clear() noexcept;

  const char* message_ptr() const noexcept { return message_; }
  std::int32_t kind() const noexcept { return kind_; }

 private:
  std::unique_ptr<char[]> owned_;
  const char* message_ = nullptr;  // owned_, a static text, or nullptr
  std::int32_t kind_ = 0;
};

// The calling thread's slot, created on first use and destroyed when the thread exits.
LastErrorSlot& last_error() noexcept;

// Borrows the bytes of `s` (not NULL) up to its NUL as UTF-8, or fails with kind 100 and the
// decoder's message: "invalid utf-8 sequence of N bytes from index I" (N the length of the maximal
// ill-formed subpart) or "incomplete utf-8 byte sequence from index I" when the text ends inside a
// sequence.
FfiResult<std::string_view> c_str_utf8(const char* s);

// The same check over any bytes; nothing when they are valid UTF-8.
std::optional<std::string> utf8_error(std::string_view bytes);

// Runs an export's body: clears the thread's last error, runs `body` (argument checks included)
// inside `try`, stores a returned FfiError, and turns anything that escapes (memory exhaustion
// included) into the internal-fault kind. Returns the body's value, or `failure`.
template <typename T, typename Body>
T guard(T failure, Body&& body) noexcept {
  LastErrorSlot& slot = last_error();
  slot.clear();
  try {
    FfiResult<T> result = std::forward<Body>(body)();
    if (result) return std::move(*result);
    slot.set_error(std::move(result.error()));
  } catch (...) {
    slot.set_internal_fault();
  }
  return failure;
}

// A new NUL-terminated copy of `text` for the host, released with free_text; fails with kind 102
// when `text` holds a NUL byte. Throws std::bad_alloc when memory runs out (the guard catches it).
FfiResult<char*> to_c_text(std::string_view text);
// The same for a text given up by the caller: a long one is moved across in steps from its end, the
// memory of each step returned to the system once copied, so the text is never resident twice.
FfiResult<char*> to_c_text(std::string&& text);
void free_text(char* text) noexcept;

// A new buffer of exactly `bytes.size()` bytes for the host, released with free_buffer. An empty
// result is a non-NULL pointer that owns nothing. Throws std::bad_alloc when memory runs out.
std::uint8_t* to_c_bytes(std::span<const std::uint8_t> bytes);
void free_buffer(std::uint8_t* ptr, std::size_t len) noexcept;

}  // namespace quarn::ffi
