// Part trees: what lies past the depth bound is left out while parsing, what lies within it keeps its
// place and its namespaces, and faults anywhere in the text are still reported.
#include "raster/xml.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decode/xml_reader.h"

namespace quarn::raster {
namespace {

// `inner` inside `levels` nested elements, the outermost the root: `inner` stands at depth levels + 1.
std::string nested(std::size_t levels, const std::string& inner) {
  std::string out = "<a:g xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";
  for (std::size_t i = 1; i < levels; ++i) out += "<a:g>";
  out += inner;
  for (std::size_t i = 1; i < levels; ++i) out += "</a:g>";
  return out + "</a:g>";
}

// The depth of the deepest element, the root element at 1.
std::size_t deepest(const XmlTree& doc) {
  std::size_t most = 0;
  std::vector<std::pair<pugi::xml_node, std::size_t>> stack = {{doc.document_element(), 1}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    most = std::max(most, depth);
    for (const pugi::xml_node c : node.children()) {
      if (c.type() == pugi::node_element) stack.emplace_back(c, depth + 1);
    }
  }
  return most;
}

// The element at the bottom of a chain of first element children.
pugi::xml_node bottom(const XmlTree& doc) {
  pugi::xml_node n = doc.document_element();
  while (n.first_child().type() == pugi::node_element) n = n.first_child();
  return n;
}

TEST(PartTree, ElementsPastTheDepthBoundAreLeftOut) {
  const std::size_t bound = kMaxTreeDepth;
  struct Case {
    const char* name;
    std::string text;
    std::size_t depth;       // of the parsed tree
    const char* bottom;      // local name of the deepest element of the first-child chain
    const char* bottom_text;
  };
  // As deep as the tokenizer reads: the root at depth 1, the empty element at its bound.
  const std::string deep_chain = nested(decode::kMaxXmlDepth - 1, "<a:x/>");
  const Case cases[] = {
      {"start tag at the bound", nested(bound - 1, "<a:x>t</a:x>"), bound, "x", "t"},
      {"empty-element tag at the bound", nested(bound - 1, "<a:x/>"), bound, "x", ""},
      {"start tag past the bound", nested(bound, "<a:x>t</a:x>"), bound, "g", ""},
      {"empty-element tag past the bound", nested(bound, "<a:x/>"), bound, "g", ""},
      {"text at the bound stays", nested(bound, "<a:x><a:y/></a:x>t"), bound, "g", "t"},
      {"levels to the tokenizer's bound", deep_chain, bound, "g", ""},
      {"byte order mark", "\xEF\xBB\xBF" + nested(bound + 5, "<a:x/>"), bound, "g", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto doc = parse_part(c.text);
    ASSERT_TRUE(doc.has_value()) << doc.error().message();
    EXPECT_EQ(deepest(**doc), c.depth);
    const pugi::xml_node b = bottom(**doc);
    EXPECT_EQ(local_name(b), c.bottom);
    EXPECT_STREQ(b.text().get(), c.bottom_text);
    // Namespaces declared on the root still resolve at the bound.
    EXPECT_TRUE(is(b, kNsA, c.bottom));
  }
}

TEST(PartTree, WhatFollowsALeftOutSubtreeKeepsItsPlace) {
  // At the bound: an element, a group whose child is past the bound, text, another element.
  const std::string text =
      nested(kMaxTreeDepth - 1, "<a:before/><a:g><p:x xmlns:p=\"" + std::string(kNsP) + "\">" +
                                     nested(50, "<a:deep/>") + "</p:x>tail</a:g><a:after p:v=\"1\" xmlns:p=\"" +
                                     std::string(kNsP) + "\"/>");
  const auto doc = parse_part(text);
  ASSERT_TRUE(doc.has_value()) << doc.error().message();
  pugi::xml_node parent = (*doc)->document_element();
  for (std::size_t i = 1; i < kMaxTreeDepth - 1; ++i) parent = child(parent, kNsA, "g");
  std::vector<std::string> names;
  for (const pugi::xml_node c : parent.children()) names.emplace_back(c.name());
  EXPECT_EQ(names, (std::vector<std::string>{"a:before", "a:g", "a:after"}));
  const pugi::xml_node group = child(parent, kNsA, "g");
  EXPECT_FALSE(group.first_child().type() == pugi::node_element);
  EXPECT_STREQ(group.text().get(), "tail");
  const pugi::xml_node after = child(parent, kNsA, "after");
  EXPECT_TRUE(attr_ns(after, kNsP, "v"));
  EXPECT_EQ(deepest(**doc), kMaxTreeDepth);
}

TEST(PartTree, FaultsAreReportedWhereverTheyLie) {
  const std::size_t bound = kMaxTreeDepth;
  struct Case {
    const char* name;
    std::string text;
    const char* message;  // the whole error text, or empty to check the prefix only
  };
  const std::string whole = nested(bound + 10, "<a:x/>");
  const std::size_t inner = whole.find("<a:x/>");
  const Case cases[] = {
      {"end tag mismatch within the bound", nested(10, "<a:x></a:y>"), ""},
      {"end tag mismatch past the bound", nested(bound, "<a:x></a:y>"), ""},
      {"end tag mismatch far past the bound", nested(bound + 1000, "<a:x></a:y>"), ""},
      {"elements left open past the bound", whole.substr(0, inner), ""},
      {"cut inside a tag past the bound", whole.substr(0, inner + 3), ""},
      {"document type declaration", "<!DOCTYPE g>" + nested(bound + 10, ""),
       "ppt/slides/slide2.xml: document type declarations are not allowed"},
      {"100,000 levels, past the tokenizer's bound", nested(100000, "<a:x/>"),
       "ppt/slides/slide2.xml: elements nested more than 1024 deep at byte 5184"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TreeBudget budget;
    const auto doc = parse_part(c.text, "ppt/slides/slide2.xml", budget);
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(doc.error().kind(), Error::Kind::InvalidData);
    EXPECT_TRUE(doc.error().text().starts_with("ppt/slides/slide2.xml: ")) << doc.error().text();
    if (*c.message != '\0') {
      EXPECT_EQ(doc.error().text(), c.message);
    }
  }
}

// An unqualified root holding `children` empty elements, the last one `last`: the root and each empty
// element cost one node.
std::string flat(std::size_t children, std::string_view last = "<x/>") {
  std::string out;
  out.reserve(children * 4 + 16);
  out += "<g>";
  for (std::size_t i = 1; i < children; ++i) out += "<x/>";
  if (children > 0) out += last;
  return out + "</g>";
}

TEST(PartTree, TreesPastTheBudgetAreRefused) {
  // The root and its empty children fill the budget exactly.
  const std::size_t fill = kMaxTreeBytes / kTreeNodeBytes - 1;
  ASSERT_EQ((fill + 1) * kTreeNodeBytes, kMaxTreeBytes);
  struct Case {
    const char* name;
    std::string text;
    bool refused;
  };
  const Case cases[] = {
      {"the budget filled", flat(fill), false},
      {"one element more", flat(fill + 1), true},
      {"one attribute more", flat(fill, "<x a=\"1\"/>"), true},
      {"one text more", flat(fill, "<x>t</x>"), true},
      // The tree parser may read on where the tokenizer stops: every tag left is taken as costly.
      {"a fault before half as many elements", "<g></h>" + flat(fill / 2), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TreeBudget budget;
    const auto doc = parse_part(c.text, "ppt/slides/slide9.xml", budget);
    if (!c.refused) {
      ASSERT_TRUE(doc.has_value()) << doc.error().text();
      EXPECT_EQ(budget.left, 0U);
      // The next part of the same rendering finds the budget spent.
      const auto next = parse_part("<g/>", "ppt/slideLayouts/slideLayout1.xml", budget);
      ASSERT_FALSE(next.has_value());
      EXPECT_EQ(next.error().kind(), Error::Kind::Render);
      continue;
    }
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(doc.error().kind(), Error::Kind::Render);
    EXPECT_TRUE(doc.error().text().starts_with("ppt/slides/slide9.xml: ")) << doc.error().text();
    EXPECT_EQ(budget.left, kMaxTreeBytes);
  }
}

}  // namespace
}  // namespace quarn::raster
