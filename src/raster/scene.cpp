// The scene walk: shape trees in document order, group transforms, graphic frames, fallbacks of
// markup-compatibility blocks, diagram drawings and the placeholder model.
#include <cmath>
#include <numbers>

#include "drawing/text_lists.h"
#include "raster/matrix.h"
#include "raster/painter.h"
#include "raster/xml.h"
#include "raster/units.h"
#include "text/chars.h"

namespace quarn::raster {

namespace {

// A transform that only shifts points by (x, y).
cairo_matrix_t translation(double x, double y) {
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, x, y);
  return m;
}

cairo_matrix_t scaling(double x, double y) {
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, x, y);
  return m;
}

// Rotates about (cx, cy): the centre is moved to the origin, rotated, then moved back. Degrees
// become radians, so 90 gives pi/2.
cairo_matrix_t rotation_about(double degrees, double cx, double cy) {
  cairo_matrix_t r;
  cairo_matrix_init_rotate(&r, degrees * std::numbers::pi / 180.0);
  return then(then(translation(-cx, -cy), r), translation(cx, cy));
}

// A numeric attribute narrowed to float, or the fallback when num yields nothing for it.
float f32(const pugi::xml_node& n, std::string_view attr, float fallback) {
  const auto v = num(n, attr);
  return v ? static_cast<float>(*v) : fallback;
}

// True only for the literal value "1"; "true", "0" or an absent attribute all give false.
bool attr_is_one(const pugi::xml_node& n, std::string_view name) {
  const pugi::xml_attribute a = attr_local(n, name);
  return a && std::string_view(a.value()) == "1";
}

// Maps a group's child coordinates into the parent's space. The child offset is moved to the
// origin and scaled by ext over chExt. Flips and rotation then act within the group's own box, the
// group's offset is added, and the parent's transform comes last. For example, with off x 1000,
// ext cx 200, chOff x 50 and chExt cx 100, the scale is 2: child x 50 lands at 1000 and child x
// 100 lands at 1100.
cairo_matrix_t group_transform(const pugi::xml_node& group, const cairo_matrix_t& parent) {
  pugi::xml_node props = child(group, kNsP, "grpSpPr");
  if (!props) props = child(group, kNsDsp, "grpSpPr");
  const pugi::xml_node xfrm = child(props, kNsA, "xfrm");
  // Without an xfrm the group adds no placement of its own, and its children use the parent's
  // transform unchanged.
  if (!xfrm) return parent;
  const pugi::xml_node off = child(xfrm, kNsA, "off");
  const pugi::xml_node ext = child(xfrm, kNsA, "ext");
  const float ox = f32(off, "x", 0), oy = f32(off, "y", 0);
  const float ex = f32(ext, "cx", 0), ey = f32(ext, "cy", 0);
  const pugi::xml_node ch_off = child(xfrm, kNsA, "chOff");
  const pugi::xml_node ch_ext = child(xfrm, kNsA, "chExt");
  // Without chOff or chExt the child frame is the group's own frame, so no shift or scale arises
  // from them.
  const float cox = ch_off ? f32(ch_off, "x", 0) : ox;
  const float coy = ch_off ? f32(ch_off, "y", 0) : oy;
  const float cex = ch_ext ? f32(ch_ext, "cx", 0) : ex;
  const float cey = ch_ext ? f32(ch_ext, "cy", 0) : ey;
  // A zero child extent would divide by zero, so the scale stays 1 on that axis.
  const float sx = cex == 0 ? 1.0f : ex / cex;
  const float sy = cey == 0 ? 1.0f : ey / cey;
  cairo_matrix_t m = then(translation(-cox, -coy), scaling(sx, sy));
  // Mirrors within the group box: x becomes ex - x. This happens before rotation, so a flipped
  // group still turns about its centre.
  if (attr_is_one(xfrm, "flipH")) m = then(then(m, scaling(-1, 1)), translation(ex, 0));
  if (attr_is_one(xfrm, "flipV")) m = then(then(m, scaling(1, -1)), translation(0, ey));
  // rot is in units of 1/kAngleUnitsPerDegree degree. It turns the box about its own centre (ex/2,
  // ey/2) before the box is moved to its offset.
  if (const auto rot = num(xfrm, "rot")) m = then(m, rotation_about(static_cast<float>(*rot / kAngleUnitsPerDegree), ex / 2, ey / 2));
  m = then(m, translation(ox, oy));
  return then(m, parent);
}

// The first element in the subtree of `root` (root first, document order) matching the predicate.
template <typename Pred>
pugi::xml_node find_in_subtree(const pugi::xml_node& root, Pred pred) {
  pugi::xml_node found;
  walk_subtree(root, [&](const pugi::xml_node& n) {
    // Non-element nodes such as text and comments never match. Stop ends the walk at the first
    // match, so an empty node comes back when nothing matches.
    if (n.type() != pugi::node_element || !pred(n)) return Walk::Continue;
    found = n;
    return Walk::Stop;
  });
  return found;
}

}  // namespace

// Normalises placeholder types so slide, layout and master placeholders can be paired. A missing
// type, obj, body and subTitle all become "body", and every title type becomes "title". Any other
// type is kept as written.
std::string_view Placeholder::kind() const {
  if (!type) return "body";
  const std::string_view t = *type;
  if (t == "obj" || t == "body" || t == "subTitle") return "body";
  if (drawing::is_title_placeholder(t)) return "title";
  return t;
}

// Only the first element child whose local name starts with "nv" is examined, and its nvPr/ph
// marks a placeholder. type and idx are kept as raw strings, and either may be absent.
std::optional<Placeholder> placeholder(const pugi::xml_node& shape) {
  pugi::xml_node nv;
  for (const pugi::xml_node c : shape.children()) {
    if (c.type() == pugi::node_element && local_name(c).starts_with("nv")) {
      nv = c;
      break;
    }
  }
  if (!nv) return std::nullopt;
  const pugi::xml_node ph = child(child(nv, kNsP, "nvPr"), kNsP, "ph");
  if (!ph) return std::nullopt;
  Placeholder p;
  if (const pugi::xml_attribute t = attr_local(ph, "type")) p.type = t.value();
  if (const pugi::xml_attribute i = attr_local(ph, "idx")) p.idx = i.value();
  return p;
}

std::uint32_t count_runs(const pugi::xml_node& node) {
  std::uint32_t count = 0;
  // Runs holding only blank text, such as spaces, are not counted.
  const auto visible = [](const pugi::xml_node& t) { return !text::is_blank(t.text().get()); };
  // Each qualifying run counts once: a run's own subtree is not searched for further runs.
  walk_subtree(node, [&](const pugi::xml_node& cur) {
    // A field is a run too.
    if (cur.type() != pugi::node_element || !(is(cur, kNsA, "r") || is(cur, kNsA, "fld"))) return Walk::Continue;
    if (find_in_subtree(cur, [&](const pugi::xml_node& n) { return n != cur && is(n, kNsA, "t") && visible(n); })) {
      // The count saturates at UINT32_MAX instead of wrapping.
      if (count < UINT32_MAX) ++count;
    }
    return Walk::SkipChildren;
  });
  return count;
}

// Only direct sp children of spTree are indexed; placeholders inside groups are not. try_emplace
// keeps the first shape for a repeated idx or kind.
Painter::PlaceholderIndex Painter::index_placeholders(const pugi::xml_node& root) {
  PlaceholderIndex index;
  const pugi::xml_node tree = child(child(root, kNsP, "cSld"), kNsP, "spTree");
  for (const pugi::xml_node c : tree.children()) {
    if (!is(c, kNsP, "sp")) continue;
    const auto ph = placeholder(c);
    if (!ph) continue;
    if (ph->idx) index.by_idx.try_emplace(*ph->idx, c);
    index.by_kind.try_emplace(std::string(ph->kind()), c);
  }
  return index;
}

// Builds the inheritance chain, layout first and master second. The layout is matched by idx and
// then by kind, the master by kind only. For example, a slide "subTitle" with idx "1" takes the
// layout shape with idx "1", or else the layout's "body".
std::vector<pugi::xml_node> Painter::inherited(const Placeholder& p) const {
  std::vector<pugi::xml_node> chain;
  if (layout_) {
    pugi::xml_node match;
    if (p.idx) {
      if (const auto it = layout_placeholders_.by_idx.find(*p.idx); it != layout_placeholders_.by_idx.end()) {
        match = it->second;
      }
    }
    if (!match) {
      if (const auto it = layout_placeholders_.by_kind.find(p.kind()); it != layout_placeholders_.by_kind.end()) {
        match = it->second;
      }
    }
    if (match) chain.push_back(match);
  }
  if (master_) {
    if (const auto it = master_placeholders_.by_kind.find(p.kind()); it != master_placeholders_.by_kind.end()) {
      chain.push_back(it->second);
    }
  }
  return chain;
}

// A root without cSld/spTree draws nothing; the walk starts at depth 0.
void Painter::tree(const pugi::xml_node& root, const cairo_matrix_t& transform, bool draw_placeholders) {
  const pugi::xml_node sp_tree = child(child(root, kNsP, "cSld"), kNsP, "spTree");
  if (!sp_tree) return;
  children(sp_tree, transform, draw_placeholders, 0);
}

void Painter::children(const pugi::xml_node& parent, const cairo_matrix_t& transform, bool draw_placeholders,
                       int depth) {
  // Bounds recursion through nested groups, fallbacks and diagrams.
  if (depth > kMaxDepth) return;
  for (const pugi::xml_node c : parent.children()) {
    if (c.type() != pugi::node_element) continue;
    // When placeholders are to be left out, any child with a ph marker is skipped, whatever its
    // element name.
    if (!draw_placeholders && placeholder(c)) continue;
    const std::string_view name = local_name(c);
    if (name == "sp" || name == "pic" || name == "cxnSp") {
      shape(c, transform);
    } else if (name == "grpSp") {
      // A group nested past the bound is left out whole and counted as one shape not drawn.
      if (depth + 1 > kMaxDepth) {
        ++gaps.shapes;
        continue;
      }
      const cairo_matrix_t g = group_transform(c, transform);
      // A group whose transform is not finite is skipped silently and not counted.
      if (is_matrix_finite(g)) children(c, g, draw_placeholders, depth + 1);
    } else if (name == "graphicFrame") {
      // The kind of frame is chosen by the suffix of the graphicData uri. Charts are only counted,
      // tables and diagrams are drawn, and any other or missing uri counts as an undrawn graphic
      // frame.
      const pugi::xml_node data =
          find_in_subtree(c, [](const pugi::xml_node& n) { return is(n, kNsA, "graphicData"); });
      const pugi::xml_attribute uri = data ? attr_local(data, "uri") : pugi::xml_attribute{};
      if (!uri) {
        ++gaps.graphic_frames;
        continue;
      }
      const std::string_view u = uri.value();
      if (u.ends_with("/chart")) {
        ++gaps.charts;
      } else if (u.ends_with("/table")) {
        table(c, transform);
      } else if (u.ends_with("/diagram")) {
        diagram(c, transform, depth + 1);
      } else {
        ++gaps.graphic_frames;
      }
    } else if (name == "AlternateContent") {
      // Only the Fallback branch is walked, and one level deeper. Choice content is ignored, as
      // are elements not named above.
      if (const pugi::xml_node fallback = child_local(c, "Fallback")) {
        children(fallback, transform, draw_placeholders, depth + 1);
      }
    }
  }
}

// Follows r:dm from relIds to the diagram data part, then that part's dataModelExt relId to the
// drawing part. It walks the drawing's spTree with placeholders drawn. Every early return counts
// one undrawn graphic frame.
void Painter::diagram(const pugi::xml_node& frame, const cairo_matrix_t& transform, int depth) {
  const auto fail = [&] { ++gaps.graphic_frames; };
  if (depth > kMaxDepth || diagrams_walked_ >= kMaxDiagrams) return fail();
  // The trees parsed here are released on return, and what they cost is given back: the budget bounds
  // the trees held at once, whatever the number of tiles and diagrams walked.
  struct GiveBack {
    TreeBudget& budget;
    const TreeBudget before;
    ~GiveBack() { budget = before; }
  } give_back{tree_budget, tree_budget};
  const pugi::xml_node rel_ids =
      find_in_subtree(frame, [](const pugi::xml_node& n) { return local_name(n) == "relIds"; });
  if (!rel_ids) return fail();
  const RelMap* rels = rels_for(frame);
  if (rels == nullptr) return fail();
  const pugi::xml_attribute dm = attr_ns(rel_ids, kNsR, "dm");
  if (!dm) return fail();
  const auto data_path = rels->find(std::string_view(dm.value()));
  if (data_path == rels->end()) return fail();
  auto data_text = package_.read_xml(data_path->second);
  if (!data_text) return fail();
  // Parsing charges the shared tree budget; a part that does not fit yields nothing and fails the
  // frame.
  auto data = parse_part(*data_text, data_path->second, tree_budget);
  if (!data) return fail();
  const pugi::xml_node ext = find_first(**data, kNsDsp, "dataModelExt");
  const pugi::xml_attribute rel_id = ext ? attr_local(ext, "relId") : pugi::xml_attribute{};
  if (!rel_id) return fail();
  const auto drawing_path = rels->find(std::string_view(rel_id.value()));
  if (drawing_path == rels->end()) return fail();
  // A drawing that is already being walked would draw itself without end.
  for (const DrawingEntry& e : drawing_rels_) {
    if (e.path == drawing_path->second) return fail();
  }
  // Only the frame's offset is applied: the drawing's coordinates are shifted, not scaled to the
  // frame's extent.
  const pugi::xml_node off = child(child(frame, kNsP, "xfrm"), kNsA, "off");
  if (!off) return fail();
  const float ox = f32(off, "x", 0), oy = f32(off, "y", 0);
  auto drawing_text = package_.read_xml(drawing_path->second);
  if (!drawing_text) return fail();
  auto drawing = parse_part(*drawing_text, drawing_path->second, tree_budget);
  if (!drawing) return fail();
  const pugi::xml_node sp_tree = child((*drawing)->document_element(), kNsDsp, "spTree");
  if (!sp_tree) return fail();
  // A drawing without a single shape (written by tools that keep only the diagram's data) leaves the
  // frame's content undrawn: report it like a drawing that cannot be read.
  const pugi::xml_node any_shape = find_in_subtree(sp_tree, [&](const pugi::xml_node& n) {
    // The spTree root itself is excluded, so only a shape inside it counts.
    if (n == sp_tree) return false;
    const std::string_view name = local_name(n);
    return name == "sp" || name == "pic" || name == "cxnSp" || name == "graphicFrame";
  });
  if (!any_shape) return fail();
  // The path is copied so the entry pushed below holds its own string.
  const std::string path = drawing_path->second;
  RelMap drawing_rels;
  // A drawing with no relationship map is still walked, with an empty map.
  if (auto map = relationship_map(package_, path)) drawing_rels = std::move(*map);

  // Counted only after every check passes, so failed diagrams do not use up kMaxDiagrams.
  ++diagrams_walked_;
  // The entry stays on the stack for the whole walk. This lets the cycle check above see it and
  // keeps the parsed drawing alive while its nodes are in use; it is popped right after.
  drawing_rels_.push_back({std::move(*drawing), std::move(drawing_rels), path});
  children(sp_tree, then(translation(ox, oy), transform), true, depth + 1);
  drawing_rels_.pop_back();
}

}  // namespace quarn::raster
