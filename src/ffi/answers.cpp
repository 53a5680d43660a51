// The JSON answers of the document queries.
#include "ffi/answers.h"

#include "json/document_json.h"
#include "json/writer.h"
#include "model/delimited.h"
#include "model/delimited_walk.h"
#include "model/plain_text_walk.h"
#include "model/result_size.h"

namespace quarn::ffi {

namespace {

// The start of one table's object, up to the opening quote of its text; keys in ascending order:
// index, section, text.
std::string table_head(const model::TableRef& ref, bool first) {
  std::string head = first ? "{\"index\":" : ",{\"index\":";
  head += std::to_string(std::uint64_t{ref.index} + 1);
  head += ",\"section\":";
  head += std::to_string(std::uint64_t{ref.section} + 1);
  head += ",\"text\":\"";
  return head;
}
constexpr std::string_view kTableTail = "\"}";

// A table's delimited text written escaped straight into the answer's string: the text is never
// held apart from the answer.
struct EscapedSink {
  std::string& out;
  std::string_view delim;
  std::string escaped_delim;
  std::string field_text{};
  std::string quoted{};
  void line_end() { out += "\\r\\n"; }
  void delimiters(std::size_t n) { model::csv::push_repeated(out, escaped_delim, n); }
  void field(const model::Cell& cell) {
    field_text.clear();
    cell.append_plain_text(field_text);
    quoted.clear();
    model::csv::push_field(quoted, field_text, delim);
    json::append_escaped(out, quoted);
  }
};

// The count of what EscapedSink writes. Unread, a field of n bytes of cell text (its UTF-8 repaired,
// quoted with quotes doubled, escaped) takes from n to 6n + 4 bytes: a byte becomes at most six, a
// quote four, and the quotes around the field four.
struct EscapedSize {
  model::SizeCounter& counter;
  std::string_view delim;
  std::size_t escaped_delim_size;
  std::string field_text{};
  std::string quoted{};
  void line_end() { counter.add(4); }
  void delimiters(std::size_t n) { counter.add(std::uint64_t{n} * escaped_delim_size); }
  void field(const model::Cell& cell) {
    if (counter.reading()) {
      field_text.clear();
      cell.append_plain_text(field_text);
      quoted.clear();
      model::csv::push_field(quoted, field_text, delim);
      counter.add(json::escaped_size(quoted));
      return;
    }
    model::SizeCounter text(false);
    model::plain::SizeOut sized{text};
    model::plain::append_cell(sized, cell, false, 0);
    counter.add(text.least(), 6 * text.least() + 4);
  }
};

// The delimiter in UTF-8, and escaped as it stands in the answer.
struct Delimiter {
  std::string text;
  std::string escaped;
  explicit Delimiter(bool tab_separated) {
    model::csv::push_delimiter(text, tab_separated ? U'\t' : U',');
    json::append_escaped(escaped, text);
  }
};

}  // namespace

void size_tables_json(model::SizeCounter& counter, const model::Document& doc, bool tab_separated) {
  const Delimiter delim(tab_separated);
  const std::vector<model::TableRef> tables = doc.tables(model::RevisionView::Accepted);
  counter.add(2);  // [ ]
  EscapedSize sink{counter, delim.text, delim.escaped.size()};
  for (std::size_t i = 0; i < tables.size(); ++i) {
    counter.add(table_head(tables[i], i == 0).size() + kTableTail.size());
    model::write_delimited(*tables[i].table, sink);
  }
}

Result<std::string> tables_json(const model::Document& doc, bool tab_separated) {
  // The whole answer is refused, not a table of it: the answer is one text, and a host reading it
  // needs every table the document has, or a failure it can tell apart from a document without them.
  auto size = model::fit_result(
      "tables", [&](model::SizeCounter& counter) { size_tables_json(counter, doc, tab_separated); });
  if (!size) return make_error(std::move(size.error()));
  const Delimiter delim(tab_separated);
  std::string out;
  out.reserve(model::reserve_size(*size));
  out += '[';
  EscapedSink sink{out, delim.text, delim.escaped};
  const std::vector<model::TableRef> tables = doc.tables(model::RevisionView::Accepted);
  for (std::size_t i = 0; i < tables.size(); ++i) {
    out += table_head(tables[i], i == 0);
    model::write_delimited(*tables[i].table, sink);
    out += kTableTail;
  }
  out += ']';
  return out;
}

std::string resource_ids_json(const model::Document& doc) {
  json::Writer w;
  w.begin_array();
  for (const auto& [id, resource] : doc.resources) w.string(id);
  w.end_array();
  return w.take();
}

std::string resource_info_json(std::string_view id, const model::Resource& r) {
  json::Value info = json::Value::object();
  info["alt_text"] = json::Value(r.alt_text);
  info["companion_of"] = json::Value(r.companion_of);
  info["filename"] = json::Value(r.filename);
  info["height"] = json::Value(r.height);
  info["id"] = json::Value(id);
  info["mime_type"] = json::Value(r.mime_type);
  info["role"] = json::Value(json::resource_role_name(r.role));
  info["size"] = json::Value(std::uint64_t{r.size});
  info["type"] = json::Value(json::resource_type_name(r.resource_type));
  info["width"] = json::Value(r.width);
  return info.dump();
}

}  // namespace quarn::ffi
