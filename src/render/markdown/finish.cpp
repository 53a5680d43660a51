// The final pass over a finished rendering: clean-up, trim, refinement and UTF-8 repair.

#include <cstdint>
#include <cstring>

#include "model/result_size.h"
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
    // Eight ASCII bytes at a time: most text is all ASCII.
    std::uint64_t word = 0;
    if (text.size() - pos >= sizeof word) {
      std::memcpy(&word, text.data() + pos, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        pos += sizeof word;
        continue;
      }
    }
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
// Takes the rendering over and trims it in place: a long document's text is not copied again.
Result<std::string> finish(std::string text, const RenderOptions& o, bool frontmatter) {
  if (o.cleanup_options) {
    CleanupOptions cleanup = *o.cleanup_options;
    if (frontmatter) cleanup.preserve_frontmatter = true;
    text = cleanup::clean_text(text, cleanup);
  }
  const std::string_view trimmed = text::trim(text);
  if (o.refine) {
    // Refinement writes a table's rows as wide as its widest, which lines of text that read as a
    // ragged table can make many times longer than the rendering: its text is held to the limit too.
    std::optional<std::string> refined = refine_markdown_within_limit(trimmed);
    if (!refined) {
      return make_error(Error::render("refining the Markdown would pass the limit of " +
                                      std::to_string(model::kMaxResultBytes) + " bytes"));
    }
    return std::move(*refined);
  }
  const auto lead = static_cast<std::size_t>(trimmed.data() - text.data());
  text.resize(lead + trimmed.size());
  text.erase(0, lead);
  return text;
}

Result<std::string> finalize(std::string_view text, const RenderOptions& o) { return finish(std::string(text), o, false); }

}  // namespace quarn::render::markdown
