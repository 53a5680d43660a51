// The value of one sheet cell: booleans, errors, shared and inline strings, dates, and numbers as
// written; with its hyperlink and comment.
#include <fmt/format.h>

#include "sheet/dates.h"
#include "xlsx/cell_text.h"
#include "xlsx/numbers.h"
#include "xlsx/parser.h"

namespace quarn::xlsx {
namespace {

// Built-in number formats 14-22 and 45-47 show dates or times.
bool is_builtin_date_format(std::uint32_t id) { return (id >= 14 && id <= 22) || (id >= 45 && id <= 47); }

}  // namespace

Result<model::Cell> XlsxParser::build_sheet_cell(std::string_view value, const std::optional<std::string>& t,
                                                 std::optional<std::uint64_t> s, const std::optional<std::string>& r,
                                                 const CellTextMap& hyperlinks, const CellTextMap& comments,
                                                 bool is_header) const {
  std::string text;
  std::string_view type = t ? std::string_view(*t) : std::string_view();
  if (t && type == "b") {
    text = value == "1" ? "TRUE" : "FALSE";
  } else if (t && type == "e") {
    text = fmt::format("#ERROR:{}", value);
  } else if (t && type == "s") {
    if (!value.empty()) {
      std::optional<std::uint64_t> index = parse_u64(value);
      if (!index) {
        text = value;
      } else {
        if (*index >= shared_strings.strings.size())
          return make_error(Error::invalid_data(fmt::format("shared string index out of range: {}", *index)));
        text = shared_strings.strings[*index];
      }
    }
  } else if (t && (type == "str" || type == "inlineStr")) {
    text = value;
    unescape_cell_text(text);
  } else {
    bool is_date = false;
    if (s && *s < styles.cell_format_ids.size()) {
      std::uint32_t format = styles.cell_format_ids[*s];
      if (is_builtin_date_format(format)) {
        is_date = true;
      } else if (auto code = styles.custom_formats.find(format); code != styles.custom_formats.end()) {
        is_date = sheet::is_date_format_code(code->second);
      }
    }
    std::optional<std::string> date;
    if (is_date) {
      if (auto serial = parse_double(value)) date = sheet::serial_to_date(date1904 ? *serial + sheet::kDate1904Offset : *serial);
    }
    text = date ? std::move(*date) : std::string(value);
  }

  model::Cell cell;
  cell.is_header = is_header;
  model::Paragraph& paragraph = cell.content.emplace_back();
  model::TextRun& run = paragraph.runs.emplace_back();
  run.text = std::move(text);
  if (r && !hyperlinks.empty()) {
    if (auto link = hyperlinks.find(*r); link != hyperlinks.end()) run.hyperlink = link->second;
  }
  if (r && !comments.empty()) {
    if (auto comment = comments.find(*r); comment != comments.end()) {
      model::TextRun note;
      note.text = fmt::format(" [Comment: {}]", comment->second);
      note.style.italic = true;
      paragraph.runs.push_back(std::move(note));
    }
  }
  return cell;
}

}  // namespace quarn::xlsx
