// Fuzz target: the XML pull parser under both reading settings, with the attribute and reference rules.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "decode/text.h"
#include "decode/xml_reader.h"

using namespace quarn::decode;

namespace {

// Pulls events under one setting until Eof or the first error. An error goes through both error
// helpers. Each start or empty tag has its attributes decoded and queried by name, local name and
// prefix.
void walk(std::string_view text, ReadSettings settings) {
  XmlReader reader(text, settings);
  std::string buffer;
  std::string sink;
  for (;;) {
    auto ev = reader.next();
    if (!ev) {
      (void)xml_error_in(ev.error(), "part");
      (void)too_deep_in(ev.error(), "part");
      return;
    }
    switch (ev->kind) {
      case XmlEventKind::Eof:
        return;
      case XmlEventKind::Start:
      case XmlEventKind::Empty:
        for (const XmlAttribute& a : ev->attributes()) {
          sink += attr_value(a);
          (void)a.local_name();
        }
        (void)ev->attr("w:val");
        (void)ev->attr_local("id");
        (void)ev->prefix();
        break;
      case XmlEventKind::Text:
        sink += normalize_line_endings(ev->text, buffer);
        break;
      case XmlEventKind::Ref:
        append_general_ref(sink, ev->name);
        break;
      default:
        break;
    }
    // The sink only keeps decoded output in use. Clearing it past 65536 bytes bounds memory on
    // inputs full of text or references.
    if (sink.size() > (1u << 16)) sink.clear();
  }
}

// Takes the text of every second-level element, then skips the next one.
void read_texts(std::string_view text) {
  XmlReader reader(text, ReadSettings::Verbatim);
  bool take = true;
  for (;;) {
    auto ev = reader.next();
    if (!ev || ev->kind == XmlEventKind::Eof) return;
    // Only Start events at reader depth 2 count. They alternate, the first taking the element's
    // text and the next skipping it.
    if (ev->kind != XmlEventKind::Start || reader.depth() != 2) continue;
    if (take) {
      if (!reader.read_element_text()) return;
    } else if (!reader.skip_element()) {
      return;
    }
    take = !take;
  }
}

}  // namespace

// Each input runs under both settings, then through the verbatim text-and-skip walk.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  walk(text, ReadSettings::Trimmed);
  walk(text, ReadSettings::Verbatim);
  read_texts(text);
  return 0;
}
