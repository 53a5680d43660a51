// Document properties from "docProps/core.xml" and "docProps/app.xml".
#include <charconv>
#include <functional>

#include "container/ooxml_container.h"
#include "decode/text.h"
#include "decode/xml_reader.h"
#include "text/chars.h"

namespace quarn::container {
namespace {

// Element texts of one part: each element's own text (references resolved, line ends normalized)
// is handed to `assign` when the element ends. A nested start tag takes over as the current element.
Result<void> collect_texts(std::string_view text, std::string_view part,
                           const std::function<void(std::string_view, std::string&&)>& assign) {
  // Only the innermost open element collects text: a nested start tag clears the buffer, and after
  // any end tag nothing is collected until the next start tag. For <a>x<b>y</b>z</a>, only ("b",
  // "y") is assigned, and "x" and "z" are dropped.
  decode::XmlReader reader(text, decode::ReadSettings::Verbatim);
  std::optional<std::string_view> current;
  std::string buffer;
  // The loop ends only at the end of input or on the first reader error, which is returned wrapped
  // with `part`.
  for (;;) {
    auto ev = reader.next();
    if (!ev) return make_error(decode::xml_error_in(ev.error(), part));
    switch (ev->kind) {
      case decode::XmlEventKind::Eof: return {};
      case decode::XmlEventKind::Start:
        current = ev->local_name();
        buffer.clear();
        break;
      case decode::XmlEventKind::Text:
        if (current) decode::append_normalized(buffer, ev->text);
        break;
      case decode::XmlEventKind::Ref:
        if (current) decode::append_general_ref(buffer, ev->name);
        break;
      case decode::XmlEventKind::End:
        if (current) {
          // References such as &#13; may have brought carriage returns of their own.
          assign(*current, decode::normalize_line_endings(buffer));
        }
        current.reset();
        buffer.clear();
        break;
      default: break;
    }
  }
}

// Splits at commas or semicolons, trims each piece and drops empty ones: "a, b;;c" gives a, b, c,
// and an empty text gives none. The `<=` lets the piece after the last separator be read; `start`
// then passes the size and the loop stops.
std::vector<std::string> split_keywords(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(",;", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text::trim(text.substr(start, end - start));
    if (!piece.empty()) out.emplace_back(piece);
    start = end + 1;
  }
  return out;
}

// An unsigned 32-bit decimal: optional "+", digits only, surrounding white space ignored.
std::optional<std::uint32_t> parse_count(std::string_view text) {
  text = text::trim(text);
  // from_chars accepts no sign, so a leading "+" is stripped here, and "+" alone then fails as
  // empty. Trailing characters, a minus sign or a value above 4294967295 also yield nullopt.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void set_count(std::optional<std::uint32_t>& member, std::string_view text) {
  // The first value that parses wins. A value that does not parse leaves the member empty for a
  // later element, as when both Pages and Slides are present.
  if (!member) member = parse_count(text);
}

}  // namespace

Result<model::Metadata> OoxmlContainer::parse_core_metadata() const {
  model::Metadata meta;

  // A missing part leaves its fields unset. A failed read or malformed XML in either part fails
  // the whole call.
  constexpr std::string_view kCore = "docProps/core.xml";
  auto core = read_xml_optional(kCore);
  if (!core) return make_error(std::move(core.error()));
  if (*core) {
    // Elements are matched by local name, so any namespace prefix is ignored. A repeated element
    // replaces the earlier value.
    auto done = collect_texts(**core, kCore, [&](std::string_view name, std::string&& text) {
      if (name == "title") meta.title = std::move(text);
      else if (name == "creator") meta.author = std::move(text);
      else if (name == "subject") meta.subject = std::move(text);
      else if (name == "description") meta.description = std::move(text);
      else if (name == "keywords") meta.keywords = split_keywords(text);
      else if (name == "created") meta.created = std::move(text);
      else if (name == "modified") meta.modified = std::move(text);
      else if (name == "lastModifiedBy") meta.last_modified_by = std::move(text);
    });
    if (!done) return make_error(std::move(done.error()));
  }

  constexpr std::string_view kApp = "docProps/app.xml";
  auto app = read_xml_optional(kApp);
  if (!app) return make_error(std::move(app.error()));
  if (*app) {
    auto done = collect_texts(**app, kApp, [&](std::string_view name, std::string&& text) {
      if (name == "Application") meta.application = std::move(text);
      else if (name == "Pages" || name == "Slides") set_count(meta.page_count, text);
      else if (name == "Words") set_count(meta.word_count, text);
    });
    if (!done) return make_error(std::move(done.error()));
  }
  return meta;
}

}  // namespace quarn::container
