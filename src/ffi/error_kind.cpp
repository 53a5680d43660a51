// Conversion of the library's errors into the C interface's kinds and messages.
#include "ffi/error_kind.h"

#include "quarn.h"

namespace quarn::ffi {

std::int32_t error_kind(Error::Kind kind) {
  using K = Error::Kind;
  // No default: the compiler names any variant left out.
  switch (kind) {
    case K::Io: return QUARN_ERROR_IO;
    case K::UnknownFormat: return QUARN_ERROR_UNKNOWN_FORMAT;
    case K::UnsupportedFormat: return QUARN_ERROR_UNSUPPORTED_FORMAT;
    case K::Zip: return QUARN_ERROR_ZIP;
    case K::XmlParseIn: return QUARN_ERROR_XML;
    case K::XmlParse: return QUARN_ERROR_XML;
    case K::InvalidData: return QUARN_ERROR_INVALID_DATA;
    case K::MissingComponent: return QUARN_ERROR_MISSING_COMPONENT;
    case K::Encoding: return QUARN_ERROR_ENCODING;
    case K::StyleNotFound: return QUARN_ERROR_STYLE_NOT_FOUND;
    case K::ResourceNotFound: return QUARN_ERROR_RESOURCE_NOT_FOUND;
    case K::Encrypted: return QUARN_ERROR_ENCRYPTED;
    case K::Render: return QUARN_ERROR_RENDER;
    case K::SectionOutOfRange: return QUARN_ERROR_SECTION_OUT_OF_RANGE;
  }
  // Only a value outside the enumeration gets here: an internal fault.
  return QUARN_ERROR_PANIC;
}

FfiError ffi_err(const Error& error) { return FfiError{error_kind(error.kind()), error.message()}; }

FfiError json_err(std::string writer_message) {
  return FfiError{error_kind(Error::Kind::Render), std::move(writer_message)};
}

}  // namespace quarn::ffi
