// Style resolution: base-style chains, their bound and cycles.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "docx/styles.h"

namespace quarn::docx {
namespace {

Style make_style(std::string id, std::optional<std::string> based_on, RunProps props = {}) {
  Style s;
  s.id = std::move(id);
  s.based_on = std::move(based_on);
  s.run_props = std::move(props);
  return s;
}

TEST(StyleResolution, ElevenAncestorsAtMost) {
  // S0 based on S1 ... S11 based on S12; each Sk sets only its own font "Fk", S12 also sets bold.
  StyleMap map;
  for (int k = 0; k <= 12; ++k) {
    RunProps p;
    if (k > 0) p.font = fmt::format("F{}", k);
    if (k == 12) p.bold = true;
    if (k == 11) p.size = 22;
    map.styles.emplace(fmt::format("S{}", k),
                       make_style(fmt::format("S{}", k), k < 12 ? std::optional(fmt::format("S{}", k + 1)) : std::nullopt, p));
  }
  auto r = map.get_resolved("S0");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->run_props.font, "F1");
  EXPECT_EQ(r->run_props.size, 22u);          // from S11, the eleventh ancestor
  EXPECT_EQ(r->run_props.bold, std::nullopt);  // S12 is too far up
  EXPECT_EQ(r->id, "S0");
  EXPECT_EQ(r->based_on, "S1");
}

TEST(StyleResolution, ChainsAndCycles) {
  StyleMap map;
  RunProps a_props;
  a_props.italic = true;
  map.styles.emplace("A", make_style("A", "B", a_props));
  RunProps b_props;
  b_props.bold = true;
  b_props.italic = false;
  map.styles.emplace("B", make_style("B", "A", b_props));
  Style c = make_style("C", "Nowhere");
  c.outline_level = 2;
  map.styles.emplace("C", c);
  Style d = make_style("D", "C");
  map.styles.emplace("D", d);

  auto a = map.get_resolved("A");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->run_props.italic, true);  // nearer style wins
  EXPECT_EQ(a->run_props.bold, true);
  auto c_resolved = map.get_resolved("C");
  ASSERT_TRUE(c_resolved);
  EXPECT_EQ(*c_resolved, c);
  EXPECT_EQ(map.get_resolved("D")->outline_level, 2);
  EXPECT_FALSE(map.get_resolved("Nowhere"));
  EXPECT_FALSE(map.get_resolved("a"));  // ids are case-sensitive
}

}  // namespace
}  // namespace quarn::docx
