// List counters: restarts of deeper levels, start values, independent instances, wrap-around.
#include <gtest/gtest.h>

#include "docx/numbering.h"

namespace quarn::docx {
namespace {

// Builds one abstract definition "10" with decimal levels 0 and 1 at the given starts, and two
// instances "1" and "2" that both use it with no start overrides, so tests can show that instances
// sharing a definition still count apart.
NumberingMap two_level_list(std::uint32_t start0 = 1, std::uint32_t start1 = 1) {
  NumberingMap map;
  AbstractNum abstract{"10", {{0, "decimal", start0}, {1, "decimal", start1}}};
  map.abstract_nums.emplace("10", abstract);
  map.instances.emplace("1", NumInstance{"1", "10", {}});
  map.instances.emplace("2", NumInstance{"2", "10", {}});
  return map;
}

// Resolves each (instance id, level) pair in order against one map, so the counters kept in the
// map advance from call to call; the map is taken by reference for that reason. An unresolved
// reference and one that resolves without a number both give nullopt.
std::vector<std::optional<std::uint32_t>> numbers(NumberingMap& map,
                                                  std::vector<std::pair<std::string, std::uint8_t>> refs) {
  std::vector<std::optional<std::uint32_t>> out;
  for (const auto& [id, level] : refs) {
    auto info = map.resolve_list_info(id, level);
    out.push_back(info ? info->number : std::nullopt);
  }
  return out;
}

TEST(Numbering, CountersAcrossParagraphs) {
  using N = std::vector<std::optional<std::uint32_t>>;
  struct Case {
    const char* name;
    NumberingMap map;
    std::vector<std::pair<std::string, std::uint8_t>> refs;
    N want;
  };
  // Traces: with a shallower level between, level 0 gives 1, level 1 gives 1 then 2, level 0 gives
  // 2 and sends level 1 back to its start, 1; with starts 5 and 3, level 1 returns to 3 once level
  // 0 reaches 6. An unknown instance "0" and an undefined level 7 advance nothing, so the next
  // level-0 item still gets 1.
  const Case cases[] = {
      {"three items", two_level_list(), {{"1", 0}, {"1", 0}, {"1", 0}}, {1, 2, 3}},
      {"shallower level restarts deeper", two_level_list(), {{"1", 0}, {"1", 1}, {"1", 1}, {"1", 0}, {"1", 1}},
       {1, 1, 2, 2, 1}},
      {"start values", two_level_list(5, 3), {{"1", 0}, {"1", 1}, {"1", 0}, {"1", 1}}, {5, 3, 6, 3}},
      {"instances count independently", two_level_list(), {{"1", 0}, {"2", 0}, {"1", 0}, {"2", 0}}, {1, 1, 2, 2}},
      {"undefined list, level or instance", two_level_list(), {{"0", 0}, {"1", 7}, {"1", 0}},
       {std::nullopt, std::nullopt, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is const and resolving changes counters, so each case works on its own copy and
    // never sees counts left by another case.
    NumberingMap map = c.map;
    EXPECT_EQ(numbers(map, c.refs), c.want);
  }
}

TEST(Numbering, WrapsAfterLargestNumber) {
  // With the start at the largest 32-bit value the count wraps as unsigned arithmetic does:
  // 4294967295, then 0, then 1, with no failure.
  NumberingMap map = two_level_list(4294967295u);
  EXPECT_EQ(numbers(map, {{"1", 0}, {"1", 0}, {"1", 0}}), (std::vector<std::optional<std::uint32_t>>{4294967295u, 0, 1}));
}

TEST(Numbering, BulletsAdvanceWithoutNumber) {
  NumberingMap map;
  // Level 0 is a bullet and level 1 is decimalZero; the checks below show that both resolve as
  // Bullet.
  map.abstract_nums.emplace("0", AbstractNum{"0", {{0, "bullet", 1}, {1, "decimalZero", 1}}});
  map.instances.emplace("3", NumInstance{"3", "0", {}});
  auto a = map.resolve_list_info("3", 0);
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, (model::ListInfo{model::ListType::Bullet, 0, std::nullopt, std::nullopt}));
  auto b = map.resolve_list_info("3", 1);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->list_type, model::ListType::Bullet);
  EXPECT_EQ(b->level, 1);
  // Counters are keyed by instance and level; one bullet item from start 1 leaves this one at 2,
  // so bullets advance the count although they show no number.
  EXPECT_EQ((map.counters[{"3", 0}]), 2u);
}

TEST(Numbering, DuplicateLevelsFirstAnswersLastRestarts) {
  NumberingMap map;
  // Trace: level 0 gives 1; level 1 takes its first entry's start, 4; level 0 gives 2 and restarts
  // level 1, which now takes the last entry's start, 9.
  map.abstract_nums.emplace("0", AbstractNum{"0", {{0, "decimal", 1}, {1, "decimal", 4}, {1, "decimal", 9}}});
  map.instances.emplace("1", NumInstance{"1", "0", {}});
  // The first w:lvl of ilvl 1 starts the count; a restart takes the later one's start.
  EXPECT_EQ(numbers(map, {{"1", 0}, {"1", 1}, {"1", 0}, {"1", 1}}),
            (std::vector<std::optional<std::uint32_t>>{1, 4, 2, 9}));
}

// Holds the reader's edge cases: an unreadable start, a w:lvl with no ilvl, a numFmt written with
// an end tag, a start override that holds its own w:lvl, and a w:num with no numId.
constexpr const char* kNumberingPart = R"(<?xml version="1.0" encoding="UTF-8"?>
<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
  <w:abstractNum w:abstractNumId="0">
    <w:multiLevelType w:val="hybridMultilevel"/>
    <w:lvl w:ilvl="0"><w:start w:val="5"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl>
    <w:lvl w:ilvl="1"><w:start w:val="x"/><w:numFmt w:val="lowerLetter"/></w:lvl>
    <w:lvl><w:numFmt w:val="upperRoman"/></w:lvl>
    <w:lvl w:ilvl="2"><w:numFmt w:val="decimalZero"/></w:lvl>
    <w:lvl w:ilvl="3"><w:numFmt w:val="decimal"></w:numFmt></w:lvl>
  </w:abstractNum>
  <w:abstractNum w:abstractNumId="1">
    <w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl>
  </w:abstractNum>
  <w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>
  <w:num w:numId="2"><w:abstractNumId w:val="0"/>
    <w:lvlOverride w:ilvl="0"><w:startOverride w:val="9"/><w:lvl w:ilvl="0"><w:start w:val="7"/></w:lvl></w:lvlOverride>
  </w:num>
  <w:num w:numId="3"><w:abstractNumId w:val="1"/></w:num>
  <w:num><w:abstractNumId w:val="1"/></w:num>
</w:numbering>)";

TEST(NumberingPart, DefinitionsAndInstances) {
  auto map = parse_numbering_xml(kNumberingPart);
  ASSERT_TRUE(map) << map.error().message();
  ASSERT_EQ(map->abstract_nums.size(), 2u);
  const AbstractNum& a = map->abstract_nums.at("0");
  // Levels stay in document order with duplicates kept: the unreadable start "x" falls back to 1,
  // the w:lvl without ilvl counts as level 0, and the level whose numFmt has an end tag is read as
  // "bullet".
  const std::vector<NumLevel> want = {
      {0, "decimal", 5}, {1, "lowerLetter", 1}, {0, "upperRoman", 1}, {2, "decimalZero", 1}, {3, "bullet", 1}};
  EXPECT_EQ(a.levels, want);
  // The w:num without a numId is dropped, which leaves three instances.
  EXPECT_EQ(map->instances.size(), 3u);
  EXPECT_EQ(map->instances.at("2").abstract_num_id, "0");
  // Parsing fills no counter; counters appear only as references are resolved.
  EXPECT_TRUE(map->counters.empty());

  // Instance 2 starts at its override's value (the w:lvl inside the override is not read) and counts
  // on its own.
  EXPECT_EQ(map->instances.at("2").start_overrides, (std::map<std::uint8_t, std::uint32_t>{{0, 9}}));
  // Trace: instance 1 starts at 5 and then gives 6; instance 2 starts at its override, 9, then
  // gives 10; level 3 of instance 1 and the list of instance 3 are bullets, so both give nullopt.
  EXPECT_EQ(numbers(*map, {{"1", 0}, {"2", 0}, {"1", 0}, {"2", 0}, {"1", 3}, {"3", 0}}),
            (std::vector<std::optional<std::uint32_t>>{5, 9, 6, 10, std::nullopt, std::nullopt}));
  // Level 2 is the decimalZero entry; the upperRoman entry was stored as a second level 0, and the
  // first level 0 answers for that level.
  auto roman = map->resolve_list_info("1", 2);
  ASSERT_TRUE(roman);
  EXPECT_EQ(roman->list_type, model::ListType::Bullet);  // decimalZero
  EXPECT_EQ(map->resolve_list_info("3", 0)->list_type, model::ListType::Bullet);
}

// A start override in a w:num restarts that list instance, at that level, at the given value; restarts
// of that level under a shallower item go back to it too.
TEST(NumberingPart, StartOverrides) {
  using N = std::vector<std::optional<std::uint32_t>>;
  // One definition, id 0, with decimal levels 0 and 1 that both start at 1; each case's w:num
  // elements follow it.
  const std::string abstract =
      R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/></w:lvl>)"
      R"(<w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum>)";
  struct Case {
    const char* name;
    std::string nums;
    std::vector<std::pair<std::string, std::uint8_t>> refs;
    N want;
  };
  // Traces: three instances start at their overrides 1, 2 and 3, then instance 1 gives 2; a
  // level-1 override of 5 gives 5 and 6, and after level 0 moves to 2, level 1 restarts at 5; the
  // order of children inside w:num does not matter; "+4" with no ilvl sets level 0; an override of
  // 0 gives 0 and then 1.
  const Case cases[] = {
      {"each instance from its override",
       R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="1"/></w:lvlOverride></w:num>)"
       R"(<w:num w:numId="2"><w:abstractNumId w:val="0"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="2"/></w:lvlOverride></w:num>)"
       R"(<w:num w:numId="3"><w:abstractNumId w:val="0"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="3"/></w:lvlOverride></w:num>)",
       {{"1", 0}, {"2", 0}, {"3", 0}, {"1", 0}},
       {1, 2, 3, 2}},
      {"override of a deeper level holds at its restarts",
       R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/><w:lvlOverride w:ilvl="1"><w:startOverride w:val="5"/></w:lvlOverride></w:num>)",
       {{"1", 0}, {"1", 1}, {"1", 1}, {"1", 0}, {"1", 1}},
       {1, 5, 6, 2, 5}},
      {"override written before the abstract numbering",
       R"(<w:num w:numId="1"><w:lvlOverride w:ilvl="0"><w:startOverride w:val="7"/></w:lvlOverride><w:abstractNumId w:val="0"/></w:num>)",
       {{"1", 0}},
       {7}},
      {"override without level is level 0",
       R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/><w:lvlOverride><w:startOverride w:val="+4"/></w:lvlOverride></w:num>)",
       {{"1", 0}},
       {4}},
      {"values that do not read override nothing",
       R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="x"/></w:lvlOverride>)"
       R"(<w:lvlOverride w:ilvl="1"><w:startOverride/></w:lvlOverride></w:num>)",
       {{"1", 0}, {"1", 1}},
       {1, 1}},
      {"start override outside a level override is not read",
       R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/><w:startOverride w:val="9"/></w:num>)", {{"1", 0}}, {1}},
      {"overrides stay with their own instance",
       R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="3"/></w:lvlOverride></w:num>)"
       R"(<w:num w:numId="2"><w:abstractNumId w:val="0"/></w:num>)",
       {{"2", 0}, {"1", 0}},
       {1, 3}},
      {"override of zero", R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="0"/></w:lvlOverride></w:num>)",
       {{"1", 0}, {"1", 0}},
       {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case parses its own document, so no counter carries from case to case; the root needs
    // no namespace declaration for the w: prefix.
    auto map = parse_numbering_xml("<w:numbering>" + abstract + c.nums + "</w:numbering>");
    ASSERT_TRUE(map) << map.error().message();
    EXPECT_EQ(numbers(*map, c.refs), c.want);
  }
}

TEST(NumberingPart, SyntaxErrorFails) {
  // The stray </w:lvl> closes nothing that is open, and the whole parse fails with an XmlParse
  // error instead of returning a partial map.
  auto map = parse_numbering_xml("<w:numbering><w:abstractNum w:abstractNumId=\"0\"></w:lvl></w:numbering>");
  ASSERT_FALSE(map);
  EXPECT_EQ(map.error().kind(), Error::Kind::XmlParse);
}

}  // namespace
}  // namespace quarn::docx
