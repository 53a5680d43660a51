// One-slide presentations built in memory: the namespaces their parts declare, relationship parts,
// and a deck whose slide is drawn over a plain layout, master and theme.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn::test_support {

// The PresentationML, DrawingML and relationship namespaces, as attributes of a part's root element.
inline constexpr const char* kPresentationNs =
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// {relationship type, target}: the type is the last component of an officeDocument relationship type.
using TypeTargets = std::vector<std::pair<std::string, std::string>>;

// A relationship part with one relationship per entry, identified rId1, rId2... in order.
std::string relationships_xml(const TypeTargets& type_targets);

// A slide part holding `shapes` in its shape tree.
std::string slide_xml(std::string_view shapes);

// The parts of a 9144000 x 6858000 EMU deck of one slide holding `shapes`: the presentation (listing
// the slide as rId1) and its relationships, the slide, an empty layout and master and a theme without
// elements, each with its relationships. The slide's relationships are its layout's (rId1), then
// `slide_rels` from rId2 on. No content types nor package relationships: the renderer reads the parts
// alone; a package for the parser adds them.
std::map<std::string, std::string> one_slide_deck(std::string_view shapes, const TypeTargets& slide_rels = {});

}  // namespace quarn::test_support
