// In-cell pictures: from a cell's value-metadata index through the metadata, rich value, structure
// and rich value relationship parts to a media file name.
#include "decode/text.h"
#include "decode/xml_reader.h"
#include "xlsx/numbers.h"
#include "xlsx/parser.h"

namespace quarn::xlsx {
namespace {

using decode::XmlEventKind;

// Matched against metadataType names and the futureMetadata name to find the rich value entries.
constexpr std::string_view kRichValueType = "XLRICHVALUE";
// The structure key whose value, in a rich value, is the index into the rich value relationship
// list.
constexpr std::string_view kImageKey = "_rvRel:LocalImageIdentifier";

std::optional<std::string_view> attr_local(const decode::XmlEvent& tag, std::string_view local) {
  return tag.attr_local(local);
}

// Any text that is not an unsigned number up to SIZE_MAX gives nothing.
std::optional<std::size_t> parse_index(std::string_view text) {
  auto v = parse_unsigned(text, SIZE_MAX);
  if (!v) return std::nullopt;
  return static_cast<std::size_t>(*v);
}

// Runs `each` over every event; an XML fault becomes an error located at `location`, except a refusal
// for depth, which the caller locates at the part.
template <typename Each>
Result<void> walk(std::string_view xml, std::string_view location, Each each) {
  decode::XmlReader reader(xml, decode::ReadSettings::Verbatim);
  for (;;) {
    auto ev = reader.next();
    // A depth refusal keeps its own error so that the caller can name the part's path through
    // too_deep_in.
    if (!ev && decode::is_too_deep(ev.error())) return make_error(std::move(ev.error()));
    if (!ev) return make_error(Error::xml_parse_in(std::string(location), ev.error().text()));
    if (ev->kind == XmlEventKind::Eof) return {};
    each(*ev);
  }
}

}  // namespace

// Collects metadataType names, the rvb indexes under the XLRICHVALUE futureMetadata and the rc
// records under valueMetadata. A record's 1-based position is the vm, and it maps to a rich value
// when its type is the 1-based position of XLRICHVALUE among the type names. Example: types [A,
// XLRICHVALUE] give rich_type 2; records [(1,0),(2,1)] map only vm 2, to rvb[1].
Result<ValueMetadata> XlsxParser::parse_value_metadata(std::string_view xml) {
  std::vector<std::string> type_names;
  std::vector<std::size_t> rich_value_indexes;
  std::vector<std::pair<std::uint32_t, std::size_t>> records;
  bool in_value_metadata = false;
  bool in_rich_future = false;
  auto walked = walk(xml, "metadata", [&](const decode::XmlEvent& ev) {
    std::string_view local = ev.local_name();
    if (ev.kind == XmlEventKind::End) {
      if (local == "futureMetadata") in_rich_future = false;
      if (local == "valueMetadata") in_value_metadata = false;
      return;
    }
    if (!ev.is_tag_open()) return;
    if (local == "metadataType") {
      for (const decode::XmlAttribute& a : ev.attributes())
        if (a.local_name() == "name") type_names.emplace_back(a.value);
    } else if (local == "futureMetadata") {
      // Reset on every futureMetadata so that rvb indexes are taken only inside the one named
      // XLRICHVALUE.
      in_rich_future = false;
      for (const decode::XmlAttribute& a : ev.attributes())
        if (a.local_name() == "name" && a.value == kRichValueType) in_rich_future = true;
    } else if (local == "rvb" && in_rich_future) {
      for (const decode::XmlAttribute& a : ev.attributes())
        if (a.local_name() == "i") {
          // An i that does not parse as an index is skipped.
          if (auto i = parse_index(a.value)) rich_value_indexes.push_back(*i);
        }
    } else if (local == "valueMetadata") {
      // Only a start tag opens the scope; an empty valueMetadata element holds no records.
      in_value_metadata = ev.kind == XmlEventKind::Start;
    } else if (local == "rc" && in_value_metadata) {
      auto t = attr_local(ev, "t");
      auto v = attr_local(ev, "v");
      std::optional<std::uint32_t> type = t ? parse_u32(*t) : std::nullopt;
      std::optional<std::size_t> value = v ? parse_index(*v) : std::nullopt;
      // An rc whose t or v is missing or malformed is not recorded.
      if (type && value) records.emplace_back(*type, *value);
    }
  });
  if (!walked) return make_error(std::move(walked.error()));

  ValueMetadata out;
  std::uint32_t rich_type = 0;
  for (std::size_t i = 0; i < type_names.size(); ++i) {
    if (type_names[i] == kRichValueType) {
      // Type numbers are 1-based, clamped to fit 32 bits; 0 stays the "not found" value.
      rich_type = static_cast<std::uint32_t>(std::min<std::size_t>(i + 1, UINT32_MAX));
      break;
    }
  }
  // Without an XLRICHVALUE type no cell has a rich value, so the map is empty.
  if (rich_type == 0) return out;
  for (std::size_t j = 0; j < records.size() && j < UINT32_MAX; ++j) {
    auto [t, v] = records[j];
    // A record pointing beyond the rvb list is ignored.
    if (t == rich_type && v < rich_value_indexes.size())
      out.insert_or_assign(static_cast<std::uint32_t>(j + 1), rich_value_indexes[v]);
  }
  return out;
}

// Each s gives one entry: the 0-based position of its k named kImageKey, or nothing. Example: keys
// [a, _rvRel:LocalImageIdentifier, b] give 1. A k before any s still counts but marks nothing.
Result<std::vector<std::optional<std::size_t>>> XlsxParser::parse_rich_value_structures(std::string_view xml) {
  std::vector<std::optional<std::size_t>> out;
  std::size_t key = 0;
  auto walked = walk(xml, "rdrichvaluestructure", [&](const decode::XmlEvent& ev) {
    if (!ev.is_tag_open()) return;
    std::string_view local = ev.local_name();
    if (local == "s") {
      out.emplace_back();
      key = 0;
    } else if (local == "k") {
      for (const decode::XmlAttribute& a : ev.attributes())
        if (a.local_name() == "n" && a.value == kImageKey && !out.empty()) out.back() = key;
      ++key;
    }
  });
  if (!walked) return make_error(std::move(walked.error()));
  return out;
}

Result<std::vector<RichValue>> XlsxParser::parse_rich_values(std::string_view xml) {
  std::vector<RichValue> out;
  bool in_value = false;
  auto walked = walk(xml, "rdrichvalue", [&](const decode::XmlEvent& ev) {
    switch (ev.kind) {
      case XmlEventKind::Start: {
        std::string_view local = ev.local_name();
        if (local == "rv") {
          RichValue& rv = out.emplace_back();
          // A missing s attribute leaves structure 0, and a malformed one also gives 0.
          if (auto s = attr_local(ev, "s")) rv.structure = parse_u32(*s).value_or(0);
        } else if (local == "v") {
          in_value = true;
          // A v before any rv has nowhere to go and its text is dropped.
          if (!out.empty()) out.back().values.emplace_back();
        }
        break;
      }
      case XmlEventKind::End:
        if (ev.local_name() == "v") in_value = false;
        break;
      case XmlEventKind::Text:
        if (in_value && !out.empty() && !out.back().values.empty())
          decode::append_normalized(out.back().values.back(), ev.text);
        break;
      case XmlEventKind::Ref:
        if (in_value && !out.empty() && !out.back().values.empty())
          decode::append_general_ref(out.back().values.back(), ev.name);
        break;
      default: break;
    }
  });
  if (!walked) return make_error(std::move(walked.error()));
  return out;
}

// The relationship ids in document order; a rich value's index picks one by position.
Result<std::vector<std::string>> XlsxParser::parse_rich_value_rel_ids(std::string_view xml) {
  std::vector<std::string> out;
  auto walked = walk(xml, "richValueRel", [&](const decode::XmlEvent& ev) {
    if (!ev.is_tag_open() || ev.local_name() != "rel") return;
    for (const decode::XmlAttribute& a : ev.attributes())
      if (a.local_name() == "id") out.emplace_back(a.value);
  });
  if (!walked) return make_error(std::move(walked.error()));
  return out;
}

Result<RichValueImages> XlsxParser::parse_rich_value_images() const {
  RichValueImages out;
  auto workbook_rels = read_optional_relationships_for_part(workbook_part_);
  if (!workbook_rels) return make_error(std::move(workbook_rels.error()));

  // The first relationship (in id order) whose type ends with each suffix.
  static constexpr std::string_view kSuffixes[4] = {"/sheetMetadata", "/rdRichValue", "/rdRichValueStructure",
                                                    "/richValueRel"};
  std::string paths[4];
  // For each of the four parts, the relationship with the smallest id whose type ends with the
  // suffix; if any one is absent there are no in-cell pictures.
  for (int k = 0; k < 4; ++k) {
    const std::string* best_id = nullptr;
    for (const auto& [id, typed] : *workbook_rels) {
      if (!typed.first.ends_with(kSuffixes[k])) continue;
      if (best_id == nullptr || id < *best_id) {
        best_id = &id;
        std::string_view folder = workbook_folder();
        // The folder without its final "/", as resolve_relative_path takes it.
        if (!folder.empty()) folder.remove_suffix(1);
        paths[k] = resolve_relative_path(folder, typed.second);
      }
    }
    if (best_id == nullptr) return out;
  }

  container::PartBuffer texts[4];
  for (int k = 0; k < 4; ++k) {
    auto text = container_.read_xml_optional(paths[k]);
    if (!text) return make_error(std::move(text.error()));
    // An absent part ends the chain with no pictures rather than failing.
    if (!*text) return out;
    texts[k] = std::move(**text);
  }

  // Each part's faults are located by a word of its own; a refusal for depth by the part's path.
  auto metadata = parse_value_metadata(texts[0]);
  if (!metadata) return make_error(decode::too_deep_in(metadata.error(), paths[0]));
  auto structures = parse_rich_value_structures(texts[2]);
  if (!structures) return make_error(decode::too_deep_in(structures.error(), paths[2]));
  auto values = parse_rich_values(texts[1]);
  if (!values) return make_error(decode::too_deep_in(values.error(), paths[1]));
  auto rel_ids = parse_rich_value_rel_ids(texts[3]);
  if (!rel_ids) return make_error(decode::too_deep_in(rel_ids.error(), paths[3]));
  auto targets = read_optional_relationships_for_part(paths[3]);
  if (!targets) return make_error(std::move(targets.error()));

  // Follows each vm through rich value, structure, image key, relationship index, relationship id
  // and target; any link that is missing or out of range skips that vm.
  for (const auto& [vm, rich_index] : *metadata) {
    if (rich_index >= values->size()) continue;
    const RichValue& rv = (*values)[rich_index];
    if (rv.structure >= structures->size()) continue;
    const std::optional<std::size_t>& key = (*structures)[rv.structure];
    if (!key || *key >= rv.values.size()) continue;
    auto rel_index = parse_index(rv.values[*key]);
    if (!rel_index || *rel_index >= rel_ids->size()) continue;
    auto target = targets->find((*rel_ids)[*rel_index]);
    if (target == targets->end()) continue;
    std::string_view raw = target->second.second;
    // The media file name is the text after the last "/", e.g. "../media/image1.png" gives
    // "image1.png".
    std::size_t slash = raw.rfind('/');
    out.insert_or_assign(vm, std::string(slash == std::string_view::npos ? raw : raw.substr(slash + 1)));
  }
  return out;
}

// Only a cell whose vm is in `images` changes.
void XlsxParser::attach_rich_value_image(std::vector<model::Paragraph>& content, std::optional<std::uint32_t> vm,
                                         const std::optional<std::string>& t, const RichValueImages& images) {
  if (!vm) return;
  auto image = images.find(*vm);
  if (image == images.end()) return;
  // An error cell's runs are cleared so that the picture stands in place of its error text; its
  // paragraphs stay.
  if (t && *t == "e")
    for (model::Paragraph& p : content) p.runs.clear();
  model::InlineImage inline_image;
  inline_image.resource_id = image->second;
  // A cell with no content gets one paragraph to hold the picture.
  if (content.empty()) content.emplace_back();
  content.front().images.push_back(std::move(inline_image));
}

}  // namespace quarn::xlsx
