// The value of one sheet cell: booleans, errors, shared and inline strings, dates, and numbers as
// written; with its hyperlink and comment.
#include <fmt/format.h>

#include "sheet/dates.h"
#include "xlsx/cell_text.h"
#include "xlsx/numbers.h"
#include "xlsx/parser.h"

namespace quarn::xlsx {

// Chooses the cell's text by its t attribute (b, e, s, str, inlineStr, otherwise a number
// formatted by its style), then builds either a plain text cell or, when the reference has a link
// or a comment, one paragraph of runs.
Result<model::Cell> XlsxParser::build_sheet_cell(std::string_view value, const std::optional<std::string>& t,
                                                 std::optional<std::uint64_t> s, const std::optional<std::string>& r,
                                                 const CellTextMap& hyperlinks, const CellTextMap& comments,
                                                 bool is_header) const {
  std::string text;
  // A shared string is read in place; `text` holds the other values.
  std::optional<std::size_t> shared;
  std::string_view shared_text;
  std::string_view type = t ? std::string_view(*t) : std::string_view();
  // Only the exact value "1" gives TRUE; "0", an empty value or anything else gives FALSE.
  if (t && type == "b") {
    text = value == "1" ? "TRUE" : "FALSE";
  } else if (t && type == "e") {
    text = fmt::format("#ERROR:{}", value);
  } else if (t && type == "s") {
    // An empty s value leaves both `text` and `shared` empty, so the cell gets an empty text.
    if (!value.empty()) {
      std::optional<std::uint64_t> index = parse_u64(value);
      // A value that is not an unsigned decimal integer is kept as the cell's literal text rather
      // than failing.
      if (!index) {
        text = value;
      } else {
        if (*index >= shared_strings.size())
          return make_error(Error::invalid_data(fmt::format("shared string index out of range: {}", *index)));
        shared = static_cast<std::size_t>(*index);
        shared_text = shared_strings[*shared];
      }
    }
  } else if (t && (type == "str" || type == "inlineStr")) {
    text = value;
    unescape_cell_text(text);
  } else {
    // Without a style index inside cell_format_ids, the format stays as default-constructed.
    sheet::SerialFormat format;
    if (s && *s < styles.cell_format_ids.size()) {
      const std::uint32_t id = styles.cell_format_ids[*s];
      format = sheet::builtin_serial_format(id);
      // A custom format code is consulted only when the built-in id yields the Number style.
      if (format.style == sheet::SerialStyle::Number) {
        if (auto code = styles.custom_formats.find(id); code != styles.custom_formats.end())
          format = sheet::serial_format_of_code(code->second);
      }
    }
    std::optional<std::string> shown;
    // A value that does not parse as a double keeps `shown` empty, so the raw value text is used.
    if (format.style != sheet::SerialStyle::Number) {
      if (auto serial = parse_double(value)) shown = sheet::format_serial(*serial, format, date1904);
    }
    text = shown ? std::move(*shown) : std::string(value);
  }

  model::Cell cell;
  cell.is_header = is_header;
  // With no reference or an empty map the lookup is skipped and the result counts as not found.
  const auto link = r && !hyperlinks.empty() ? hyperlinks.find(*r) : hyperlinks.end();
  const auto comment = r && !comments.empty() ? comments.find(*r) : comments.end();
  if (link == hyperlinks.end() && comment == comments.end()) {
    // The common cell: its text alone, a long shared string held once for all its cells.
    constexpr std::size_t kInline = model::CellContent::kInlineBytes;
    if (!shared) {
      cell.content.set_text(std::string_view(text));
    } else if (shared_text.size() > kInline) {
      cell.content.set_text(long_shared_string(*shared));
    } else {
      cell.content.set_text(shared_text);
    }
    return cell;
  }
  model::Paragraph& paragraph = cell.content.emplace_back();
  model::TextRun& run = paragraph.runs.emplace_back();
  run.text = shared ? std::string(shared_text) : std::move(text);
  if (link != hyperlinks.end()) run.hyperlink = link->second;
  if (comment != comments.end()) {
    model::TextRun note;
    // The comment follows the text as its own italic run, e.g. comment "Check" gives " [Comment:
    // Check]".
    note.text = fmt::format(" [Comment: {}]", comment->second);
    note.style.italic = true;
    paragraph.runs.push_back(std::move(note));
  }
  return cell;
}

// `index` must be below shared_strings.size(); the first call builds the SharedText and later
// calls return the held one, so every cell shares it.
model::SharedText XlsxParser::long_shared_string(std::size_t index) const {
  model::SharedText& held = long_shared_strings_[index];
  if (!held) held = model::SharedText(shared_strings[index]);
  return held;
}

}  // namespace quarn::xlsx
