// Display texts of the library's errors.
#include "error/error.h"

#include <cstring>

#include <fmt/format.h>

namespace quarn {

// EACCES and EPERM both map to PermissionDenied; every code not listed becomes Other.
IoError IoError::from_errno(int code) {
  IoError e;
  switch (code) {
    case ENOENT: e.kind = IoKind::NotFound; break;
    case EACCES:
    case EPERM: e.kind = IoKind::PermissionDenied; break;
    case EINVAL: e.kind = IoKind::InvalidInput; break;
    default: e.kind = IoKind::Other; break;
  }
  // The text comes from the C library's strerror, so its wording depends on the platform.
  e.text = fmt::format("{} (os error {})", std::strerror(code), code);
  return e;
}

// The IoKind is kept beside the text so callers can test it without parsing the message.
Error Error::io(IoError e) {
  Error r(Kind::Io, std::move(e.text));
  r.io_kind_ = e.kind;
  return r;
}
// This kind and Encrypted carry no text; message() gives them fixed wording.
Error Error::unknown_format() { return Error(Kind::UnknownFormat, {}); }
Error Error::unsupported_format(std::string text) { return Error(Kind::UnsupportedFormat, std::move(text)); }
Error Error::zip(std::string text) { return Error(Kind::Zip, std::move(text)); }
// The location is stored apart from the message so message() can put it first.
Error Error::xml_parse_in(std::string location, std::string message) {
  Error r(Kind::XmlParseIn, std::move(message));
  r.location_ = std::move(location);
  return r;
}
Error Error::xml_parse(std::string text) { return Error(Kind::XmlParse, std::move(text)); }
Error Error::invalid_data(std::string text) { return Error(Kind::InvalidData, std::move(text)); }
Error Error::missing_component(std::string text) { return Error(Kind::MissingComponent, std::move(text)); }
Error Error::encoding(std::string text) { return Error(Kind::Encoding, std::move(text)); }
Error Error::style_not_found(std::string text) { return Error(Kind::StyleNotFound, std::move(text)); }
Error Error::resource_not_found(std::string text) { return Error(Kind::ResourceNotFound, std::move(text)); }
Error Error::encrypted() { return Error(Kind::Encrypted, {}); }
Error Error::render(std::string text) { return Error(Kind::Render, std::move(text)); }
// Both numbers are stored as given: index 5, count 3 shows "section 5 is out of range: the
// document has 3 sections".
Error Error::section_out_of_range(std::size_t index, std::size_t count) {
  Error r(Kind::SectionOutOfRange, {});
  r.index_ = index;
  r.count_ = count;
  return r;
}

// Each kind puts its own prefix before text_; the three without text return fixed strings.
std::string Error::message() const {
  switch (kind_) {
    case Kind::Io: return "I/O error: " + text_;
    case Kind::UnknownFormat: return "Unknown file format";
    case Kind::UnsupportedFormat: return "Unsupported format: " + text_;
    case Kind::Zip: return "ZIP archive error: " + text_;
    case Kind::XmlParseIn: return "XML parse error in " + location_ + ": " + text_;
    case Kind::XmlParse: return "XML parse error: " + text_;
    case Kind::InvalidData: return "Invalid data: " + text_;
    case Kind::MissingComponent: return "Missing component: " + text_;
    case Kind::Encoding: return "Encoding error: " + text_;
    case Kind::StyleNotFound: return "Style not found: " + text_;
    case Kind::ResourceNotFound: return "Resource not found: " + text_;
    case Kind::Encrypted: return "Document is encrypted";
    case Kind::Render: return "Render error: " + text_;
    case Kind::SectionOutOfRange:
      return fmt::format("section {} is out of range: the document has {} sections", index_, count_);
  }
  // Reached only when kind_ holds a value that none of the cases above handles.
  return {};
}

}  // namespace quarn
