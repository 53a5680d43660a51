// Header and footer parts: their paragraphs, read against each part's own relationships.
#include <set>
#include <utility>

#include "decode/xml_reader.h"
#include "docx/paragraph.h"
#include "docx/parser.h"

namespace quarn::docx {
namespace {

// Puts a part's relationships in place of the parser's for as long as the part is read.
class RelationshipsSwap {
 public:
  RelationshipsSwap(container::Relationships& slot, container::Relationships& other) : slot_(slot), other_(other) {
    std::swap(slot_, other_);
  }
  ~RelationshipsSwap() { std::swap(slot_, other_); }
  RelationshipsSwap(const RelationshipsSwap&) = delete;
  RelationshipsSwap& operator=(const RelationshipsSwap&) = delete;

 private:
  container::Relationships& slot_;
  container::Relationships& other_;
};

}  // namespace

Result<std::optional<std::vector<model::Paragraph>>> DocxParser::resolve_header_footer_parts(
    const std::vector<std::string>& ids) {
  std::vector<model::Paragraph> result;
  std::set<std::string_view> handled;
  for (const std::string& id : ids) {
    if (!handled.insert(id).second) continue;
    const container::Relationship* rel = rels.get(id);
    if (!rel) continue;
    std::string path = container::OoxmlContainer::resolve_path(main_part_, rel->target);
    auto text = container_.read_xml(path);
    if (!text) {
      if (text.error().kind() == Error::Kind::MissingComponent) continue;
      return make_error(text.error());
    }
    auto part_rels = container_.read_relationships_at_path(container::OoxmlContainer::rels_path_for_part(path), true);
    if (!part_rels) return make_error(part_rels.error());

    // The part's text is held beside the model while its paragraphs are read.
    if (auto spent = budget_.spend(text->size()); !spent) return make_error(spent.error());
    RelationshipsSwap swap(rels, *part_rels);
    decode::XmlReader reader(*text, decode::ReadSettings::Verbatim);
    std::vector<model::Paragraph> text_boxes;
    for (;;) {
      auto ev = reader.next();
      // An XML fault ends this part quietly; what was read stays. A part nested too deep is refused.
      if (!ev && decode::is_too_deep(ev.error())) return make_error(decode::too_deep_in(ev.error(), path));
      if (!ev || ev->kind == decode::XmlEventKind::Eof) break;
      if (ev->kind != decode::XmlEventKind::Start || ev->name != "w:p") continue;
      text_boxes.clear();
      ParagraphContext ctx{styles, numbering, rels, footnotes, endnotes, &text_boxes};
      ctx.budget = &budget_;
      auto read = read_paragraph(reader, *ev, ctx);
      // Past the budget the parse fails, as it does for a part nested too deep; another XML fault only
      // ends this part.
      if (!read && exhausted(&budget_)) return make_error(read.error());
      if (!read && decode::is_too_deep(read.error())) return make_error(decode::too_deep_in(read.error(), path));
      if (!read || !read->complete) break;
      model::Paragraph& p = read->paragraph;
      if (has_visible_text(p)) {
        if (auto spent = make_room(&budget_, result); !spent) return make_error(spent.error());
        p.heading = model::HeadingLevel::None;
        result.push_back(std::move(p));
      } else {
        budget_.give_back(model::held_bytes(p));
      }
      for (model::Paragraph& box : text_boxes) {
        if (auto spent = make_room(&budget_, result); !spent) return make_error(spent.error());
        box.heading = model::HeadingLevel::None;
        result.push_back(std::move(box));
      }
    }
    budget_.give_back(text->size() + model::array_bytes<model::Paragraph>(text_boxes.capacity()));
  }
  if (result.empty()) return std::optional<std::vector<model::Paragraph>>();
  return std::optional<std::vector<model::Paragraph>>(std::move(result));
}

}  // namespace quarn::docx
