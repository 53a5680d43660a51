// The JSON answers of the document queries.
#include "ffi/answers.h"

#include "json/document_json.h"
#include "json/writer.h"

namespace quarn::ffi {

std::string tables_json(const model::Document& doc, bool tab_separated) {
  const char32_t delimiter = tab_separated ? U'\t' : U',';
  // Keys written by hand in ascending order: index, section, text.
  json::Writer w;
  w.begin_array();
  // The tables of the accepted text, as their delimited text is.
  for (const model::TableRef& ref : doc.tables(model::RevisionView::Accepted)) {
    w.begin_object();
    w.member("index", std::uint64_t{ref.index} + 1);
    w.member("section", std::uint64_t{ref.section} + 1);
    // The answer is sized before the text goes in: a large table's text is then held twice at most
    // (delimited and escaped), never in a buffer that doubles as it fills.
    const std::string text = ref.table->to_delimited(delimiter);
    w.reserve(w.str().size() + json::string_size(text) + 64);
    w.member("text", text);
    w.end_object();
  }
  w.end_array();
  return w.take();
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
