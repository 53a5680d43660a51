// The final pass over a finished rendering: clean-up, trim, refinement and UTF-8 repair.

#include "render/cleanup.h"
#include "render/markdown.h"
#include "render/markdown/writers.h"
#include "render/refine.h"
#include "text/chars.h"
#include "text/utf8.h"

namespace quarn::render::markdown {

using model::Paragraph;

std::string valid_utf8(std::string text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    std::size_t bad = 0;
    std::size_t len = text::utf8_sequence_length(std::string_view(text).substr(pos), &bad);
    if (len == 0) {
      std::string fixed;
      fixed.reserve(text.size() + 16);
      text::append_utf8_lossy(fixed, text);
      return fixed;
    }
    pos += len;
  }
  return text;
}

// The front matter's values are already quoted and escaped, and straightening a quote inside one
// would end the value early.
std::string finish(std::string_view text, const RenderOptions& o, bool frontmatter) {
  std::string cleaned;
  if (o.cleanup_options) {
    CleanupOptions cleanup = *o.cleanup_options;
    if (frontmatter) cleanup.preserve_frontmatter = true;
    cleaned = cleanup::clean_text(text, cleanup);
    text = cleaned;
  }
  std::string_view trimmed = text::trim(text);
  if (o.refine) return refine_markdown(trimmed);
  return std::string(trimmed);
}

std::string finalize(std::string_view text, const RenderOptions& o) { return finish(text, o, false); }

}  // namespace quarn::render::markdown
