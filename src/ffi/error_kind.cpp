// Conversion of the library's errors into the C interface's kinds and messages.
#include "ffi/error_kind.h"

namespace quarn::ffi {

std::int32_t error_kind(Error::Kind kind) { return kErrorKinds.at(static_cast<std::size_t>(kind)); }

FfiError ffi_err(const Error& error) { return FfiError{error_kind(error.kind()), error.message()}; }

FfiError json_err(std::string writer_message) {
  return FfiError{error_kind(Error::Kind::Render), std::move(writer_message)};
}

}  // namespace quarn::ffi
