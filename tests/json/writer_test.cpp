// The JSON writer: escaping, layouts and the sorted value tree.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "json/writer.h"

namespace quarn::json {
namespace {

// Each input is checked three ways: as a quoted string, by the size predicted for it, and escaped
// without quotes.
TEST(JsonWriter, Escaping) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // Only the quote, backslash and bytes below 0x20 are escaped, while '/', 0x7F and well-formed
  // multibyte text pass through. In the malformed case, the lone 0xFF and the cut-off two-byte
  // tail each become one three-byte replacement character.
  const Case cases[] = {
      {"quote backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"named controls", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"other controls lower hex", std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
      {"slash and non-ascii unescaped", "/\xC3\xA9\x7F", "\"/\xC3\xA9\x7F\""},
      {"malformed utf-8", "x\xFFy\xE2\x82", "\"x\xEF\xBF\xBDy\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    append_string(out, c.in);
    EXPECT_EQ(out, c.out);
    // Texts are sized with it before they are written: exact, the replacement characters included.
    EXPECT_EQ(string_size(c.in), c.out.size());
    std::string piece;
    append_escaped(piece, c.in);
    // append_escaped gives the same text minus the surrounding quotes.
    EXPECT_EQ(piece, c.out.substr(1, c.out.size() - 2));
  }
}

// Writes one document holding every kind of value and both empty containers, so both layouts run
// the same calls.
void sample(Writer& w) {
  w.begin_object();
  w.member("a", std::uint64_t{1});
  w.key("b");
  w.begin_array();
  w.string("x");
  w.begin_object();
  w.end_object();
  w.begin_array();
  w.end_array();
  w.boolean(false);
  w.null();
  w.end_array();
  w.key("c");
  w.begin_object();
  w.member("d", true);
  w.end_object();
  w.end_object();
}

TEST(JsonWriter, Layouts) {
  Writer compact;
  sample(compact);
  EXPECT_EQ(compact.str(), R"({"a":1,"b":["x",{},[],false,null],"c":{"d":true}})");
  // Pretty layout uses a two-space indent and ": " after keys, and keeps empty containers as {}
  // and [].
  Writer pretty(true);
  sample(pretty);
  EXPECT_EQ(pretty.str(),
            "{\n  \"a\": 1,\n  \"b\": [\n    \"x\",\n    {},\n    [],\n    false,\n    null\n  ],\n"
            "  \"c\": {\n    \"d\": true\n  }\n}");
  EXPECT_EQ(nlohmann::json::parse(compact.str()), nlohmann::json::parse(pretty.str()));
}

TEST(JsonWriter, Numbers) {
  Writer w;
  w.begin_array();
  w.number(std::uint64_t{18446744073709551615u});
  w.number_signed(-5);
  w.number_double(0.5);
  // Infinity has no JSON number form, so it is written as null.
  w.number_double(1.0 / 0.0);
  w.end_array();
  EXPECT_EQ(w.str(), "[18446744073709551615,-5,0.5,null]");
}

// Keys are ordered bytewise, so "Alpha" precedes "alpha". An empty optional becomes null, and
// push_back on an absent key makes an array.
TEST(JsonValue, ObjectKeysSortedAndAbsentIsNull) {
  Value v;
  v["zeta"] = std::uint64_t{3};
  v["Alpha"] = "x";
  v["alpha"] = std::optional<std::string>{};
  v["mid"].push_back(Value(true));
  v["mid"].push_back(Value(std::optional<std::uint32_t>{7}));
  EXPECT_EQ(v.dump(), R"({"Alpha":"x","alpha":null,"mid":[true,7],"zeta":3})");
  EXPECT_EQ(Value().dump(), "null");
  EXPECT_EQ(Value::object().dump(true), "{}");
}

}  // namespace
}  // namespace quarn::json
