// Fuzz target through the C interface: parse the bytes, then ask every question of the document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <string>
#include <vector>

#include "quarn.h"

namespace {

// The strings of a JSON array of strings such as quarn_get_resource_ids returns. Escapes other
// than \" and \\ are kept as written, which is enough to find the common ids.
std::vector<std::string> json_strings(const char* json) {
  std::vector<std::string> out;
  if (json == nullptr) return out;
  for (const char* p = json; *p != '\0'; ++p) {
    if (*p != '"') continue;
    std::string s;
    for (++p; *p != '\0' && *p != '"'; ++p) {
      if (*p == '\\' && (p[1] == '"' || p[1] == '\\')) ++p;
      s.push_back(*p);
    }
    out.push_back(std::move(s));
    if (*p == '\0') break;
  }
  return out;
}

void check_text(char* s) {
  // A successful text is NUL-terminated; touch every byte so sanitizers see the whole buffer.
  if (s == nullptr) return;
  volatile std::size_t n = std::strlen(s);
  (void)n;
  quarn_free_string(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t kEmpty = 0;
  QuarnDocument* doc = quarn_parse_bytes(data != nullptr ? data : &kEmpty, size);
  if (doc == nullptr) {
    // A failure always carries a kind.
    if (quarn_last_error_kind() == QUARN_ERROR_NONE) std::abort();
    return 0;
  }
  (void)quarn_section_count(doc);
  (void)quarn_resource_count(doc);
  check_text(quarn_to_markdown(doc, 0));
  check_text(quarn_to_markdown(doc, QUARN_FLAGS_DEFINED));
  check_text(quarn_to_markdown_with_options(doc, nullptr));
  // The HTML table form and each way of showing tracked changes, which keep or drop rows.
  for (const char* options : {R"({"table_fallback":"html"})", R"({"revision_handling":"reject_all"})",
                              R"({"revision_handling":"show_markup","table_fallback":"html"})"}) {
    check_text(quarn_to_markdown_with_options(doc, options));
  }
  check_text(quarn_to_text(doc));
  check_text(quarn_to_json(doc, 0));
  check_text(quarn_to_json(doc, 1));
  check_text(quarn_plain_text(doc));
  check_text(quarn_get_title(doc));
  check_text(quarn_get_author(doc));
  check_text(quarn_tables(doc, 0));
  check_text(quarn_tables(doc, 1));
  char* ids = quarn_get_resource_ids(doc);
  std::vector<std::string> resource_ids = json_strings(ids);
  quarn_free_string(ids);
  resource_ids.push_back("no such resource");

  for (const std::string& id : resource_ids) {
    check_text(quarn_get_resource_info(doc, id.c_str()));
    std::size_t len = 0;
    std::uint8_t* bytes = quarn_get_resource_data(doc, id.c_str(), &len);
    if (bytes != nullptr && len > 0) {
      volatile std::uint8_t last = bytes[len - 1];
      (void)last;
    }
    quarn_free_bytes(bytes, len);
  }
  const std::int32_t sections = quarn_section_count(doc);
  for (std::int32_t i = 0; i < sections && i < 2; ++i) {
    std::size_t len = 0;
    char* report = nullptr;
    std::uint8_t* png = quarn_render_section(doc, i, "{\"dpi\":12,\"system_fonts\":false}", &len, &report);
    quarn_free_bytes(png, len);
    quarn_free_string(report);
  }
  quarn_free_document(doc);
  return 0;
}
