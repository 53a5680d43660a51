// One-slide presentations built in memory.
#include "support/slide_deck.h"

namespace quarn::test_support {

// Numbers the relationships rId1, rId2… in vector order and appends each type to the
// officeDocument relationship namespace. For example, {{"slide", "slides/slide1.xml"}} yields one
// Relationship with Id rId1. An empty list yields a Relationships element with no children.
std::string relationships_xml(const TypeTargets& type_targets) {
  std::string out = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  int i = 1;
  for (const auto& [type, target] : type_targets) {
    out += "<Relationship Id=\"rId" + std::to_string(i++) +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + type + "\" Target=\"" +
           target + "\"/>";
  }
  return out + "</Relationships>";
}

std::string slide_xml(std::string_view shapes) {
  return std::string("<p:sld ") + kPresentationNs + "><p:cSld><p:spTree>" + std::string(shapes) +
         "</p:spTree></p:cSld></p:sld>";
}

std::map<std::string, std::string> one_slide_deck(std::string_view shapes, const TypeTargets& slide_rels) {
  // The layout goes first so that it is always rId1 and the caller's `slide_rels` start at rId2.
  // For example, one image entry becomes rId2.
  TypeTargets rels = {{"slideLayout", "../slideLayouts/slideLayout1.xml"}};
  rels.insert(rels.end(), slide_rels.begin(), slide_rels.end());
  std::map<std::string, std::string> parts;
  // The sldId's r:id rId1 has to match the single relationship that presentation.xml.rels gets
  // below.
  parts["ppt/presentation.xml"] = std::string("<p:presentation ") + kPresentationNs +
                                  "><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId1\"/></p:sldIdLst>"
                                  "<p:sldSz cx=\"9144000\" cy=\"6858000\"/></p:presentation>";
  parts["ppt/_rels/presentation.xml.rels"] = relationships_xml({{"slide", "slides/slide1.xml"}});
  parts["ppt/slides/slide1.xml"] = slide_xml(shapes);
  parts["ppt/slides/_rels/slide1.xml.rels"] = relationships_xml(rels);
  // The layout, master and theme are linked only through their .rels parts (slide, then layout,
  // then master, then theme). Each target is relative to the folder of the part that names it.
  parts["ppt/slideLayouts/slideLayout1.xml"] =
      std::string("<p:sldLayout ") + kPresentationNs + "><p:cSld><p:spTree/></p:cSld></p:sldLayout>";
  parts["ppt/slideLayouts/_rels/slideLayout1.xml.rels"] =
      relationships_xml({{"slideMaster", "../slideMasters/slideMaster1.xml"}});
  parts["ppt/slideMasters/slideMaster1.xml"] =
      std::string("<p:sldMaster ") + kPresentationNs + "><p:cSld><p:spTree/></p:cSld></p:sldMaster>";
  parts["ppt/slideMasters/_rels/slideMaster1.xml.rels"] = relationships_xml({{"theme", "../theme/theme1.xml"}});
  parts["ppt/theme/theme1.xml"] =
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements/></a:theme>";
  return parts;
}

}  // namespace quarn::test_support
