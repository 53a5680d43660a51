// Shapes shared by the exports: the document argument check and text, byte and count results.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "ffi/error_kind.h"
#include "ffi/handle.h"
#include "ffi/boundary.h"

namespace quarn::ffi {

using quarn::ffi::guard;
using quarn::ffi::invalid_argument;

inline FfiResult<const model::Document*> document_arg(const QuarnDocument* doc) {
  if (doc == nullptr) return invalid_argument("document is null");
  return &doc->document;
}

// Runs `body` (yielding FfiResult<std::string>) inside the guard and hands its text to the host.
template <typename Body>
char* text_call(Body&& body) noexcept {
  return guard<char*>(nullptr, [&]() -> FfiResult<char*> {
    FfiResult<std::string> text = body();
    if (!text) return tl::unexpected<FfiError>(std::move(text.error()));
    return quarn::ffi::to_c_text(std::move(*text));
  });
}

// As text_call for a body yielding FfiResult<std::optional<std::string>>: an absent text is NULL
// with the last error left clear.
template <typename Body>
char* optional_text_call(Body&& body) noexcept {
  return guard<char*>(nullptr, [&]() -> FfiResult<char*> {
    FfiResult<std::optional<std::string>> text = body();
    if (!text) return tl::unexpected<FfiError>(std::move(text.error()));
    if (!*text) return nullptr;
    return quarn::ffi::to_c_text(std::move(**text));
  });
}

}  // namespace quarn::ffi
