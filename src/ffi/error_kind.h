// The numeric error kinds of the C interface and the conversion of library errors into them.
#pragma once

#include <cstdint>
#include <string>

#include "error/error.h"
#include "ffi/boundary.h"

namespace quarn::ffi {

using quarn::ffi::FfiError;
using quarn::ffi::FfiResult;

// The QUARN_ERROR_* kind of each Error variant, named one by one (both XML variants share
// QUARN_ERROR_XML), so that a new variant fails to compile until it is given its kind.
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
