// Opening the input and handing it to the readers.
#include "ffi/parse.h"

#include <string>

#include "detect/dispatch.h"

namespace quarn::ffi {

namespace {

// Moves the document and the optional presentation reader into a fresh handle. A detection or
// reading error passes through unchanged.
Result<std::unique_ptr<QuarnDocument>> into_handle(Result<detect::Parsed> parsed) {
  if (!parsed) return make_error(std::move(parsed.error()));
  auto handle = std::make_unique<QuarnDocument>();
  handle->document = std::move(parsed->document);
  handle->pptx_parser = std::move(parsed->presentation);
  return handle;
}

}  // namespace

Result<std::unique_ptr<QuarnDocument>> parse_path(std::string_view path) {
  // Copies the view into a std::string because parse_file takes one.
  return into_handle(detect::parse_file(std::string(path)));
}

Result<std::unique_ptr<QuarnDocument>> parse_memory(std::span<const std::uint8_t> bytes) {
  return into_handle(detect::parse_bytes(bytes));
}

}  // namespace quarn::ffi
