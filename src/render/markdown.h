// The Markdown renderer: a whole document as CommonMark with pipe tables, footnotes and a little
// inline HTML. The writers of its sections, paragraphs, runs and tables are in markdown/writers.h.
#pragma once

#include <string>

#include "error/error.h"
#include "render/options.h"

namespace quarn::model {
struct Document;
}

namespace quarn::render::markdown {

// The document as Markdown. Never fails; the Result is for uniformity with other operations.
Result<std::string> to_markdown(const model::Document& document, const RenderOptions& options);

// `text` itself when it is well-formed UTF-8, else with every ill-formed part replaced by U+FFFD:
// model text may carry bytes a reader did not check, and what leaves the renderer is UTF-8.
std::string valid_utf8(std::string text);

}  // namespace quarn::render::markdown
