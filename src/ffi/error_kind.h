// The numeric error kinds of the C interface and the conversion of library errors into them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "error/error.h"
#include "ffi/boundary.h"

namespace quarn::ffi {

using quarn::ffi::FfiError;
using quarn::ffi::FfiResult;

// Kind of each Error variant, indexed by its declaration position. Both XML variants share 6;
// SectionOutOfRange is 300.
inline constexpr std::array<std::uint16_t, 14> kErrorKinds = {2, 3, 4, 5, 6, 6, 7, 8, 9, 10, 11, 12, 13, 300};

std::int32_t error_kind(Error::Kind kind);

// The error's kind and display text.
FfiError ffi_err(const Error& error);

// A failure of the JSON writer while building an answer: kind 13 with the writer's own text.
FfiError json_err(std::string writer_message);

// Result<T> into FfiResult<T>.
template <typename T>
FfiResult<T> lift(Result<T> r) {
  if (r) return std::move(*r);
  return tl::unexpected<FfiError>(ffi_err(r.error()));
}

}  // namespace quarn::ffi
