// The plain-text renderer: readable text with list markers and box-drawn tables, no markup.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "error/error.h"
#include "model/document.h"
#include "model/result_size.h"
#include "render/options.h"

namespace quarn::render::text {

// The document as plain text. Reads only include_empty_paragraphs, paragraph_spacing and
// cleanup_options of `options`. Refused (Render) before it is built when it would pass the result
// limit.
Result<std::string> to_text(const model::Document& document, const RenderOptions& options);

// What to_text writes before its clean-up (or its trim of line feeds at both ends) and UTF-8 repair,
// appended to `out`; and the count of it, into `counter`.
void append_text(std::string& out, const model::Document& document, const RenderOptions& options);
void size_text(model::SizeCounter& counter, const model::Document& document, const RenderOptions& options);

// The paragraph's list indentation and marker followed by its plain text, without a final line end.
std::string render_paragraph_text(const model::Paragraph& paragraph);

// Terminal columns of `text` outside East Asian contexts: wide and fullwidth characters 2,
// combining, format and other zero-width characters 0, control characters 0, everything else 1.
std::size_t display_width(std::string_view text);

}  // namespace quarn::render::text
