// The style map of a word-processing package: run formatting and outline level per style id,
// resolved down each style's chain of base styles.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "decode/xml_reader.h"
#include "error/error.h"
#include "model/shared_text.h"

namespace quarn::docx {

// Run formatting in which a field that is not set differs from a field set to false.
struct RunProps {
  model::SharedText font;       // "w:ascii" of "w:rFonts"
  model::SharedText color;      // "w:val" of "w:color" as written; never "auto"
  model::SharedText highlight;  // never set by the style reader
  std::optional<std::uint32_t> size;     // half-points, as written
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> underline;
  std::optional<bool> strikethrough;

  friend bool operator==(const RunProps&, const RunProps&) = default;
};

// One w:style element.
struct Style {
  std::string id;    // "w:styleId", empty when absent
  std::string name;  // "w:val" of "w:name", empty when absent
  std::optional<std::string> based_on;
  RunProps run_props;
  std::optional<std::uint8_t> outline_level;  // 0-based

  friend bool operator==(const Style&, const Style&) = default;
};

// Styles by exact, case-sensitive id. Read once, never changed afterwards.
class StyleMap {
 public:
  // At most this many ancestors are merged into a resolved style; this also ends a cycle of bases.
  static constexpr int kMaxAncestors = 11;

  std::map<std::string, Style, std::less<>> styles;

  // The style stored under `id`, as written (not resolved); null when there is none.
  const Style* find(std::string_view id) const;

  // A copy of the style `id` with the run properties and outline level it inherits from up to
  // `kMaxAncestors` base styles merged in (the nearer style wins); id, name and based_on stay those of
  // the style asked for. No result when the map holds no such style; a missing ancestor ends the chain.
  std::optional<Style> get_resolved(std::string_view id) const;

  bool empty() const { return styles.empty(); }
};

// The on/off value of a formatting element (w:b, w:i, w:strike): its first "w:val" decides; none means
// on, "0" and "false" mean off, any other text (also "off" and "none") means on.
bool on_off_value(const decode::XmlEvent& tag);

// Fields of `into` that are not set take the value of `from`.
void merge_missing(RunProps& into, const RunProps& from);

// Reads the text of "word/styles.xml". The first XML syntax error fails the read with `XmlParse`.
// Properties are read only from single empty tags; w:rPrChange and w:pPrChange hold the formatting
// before a tracked change, and their content is skipped so that the current formatting counts.
Result<StyleMap> parse_styles_xml(std::string_view text);

}  // namespace quarn::docx
