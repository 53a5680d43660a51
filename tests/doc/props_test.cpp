// Property pages, bin tables, the stylesheet, the font table and the Symbol mapping, read directly.
#include <gtest/gtest.h>

#include <string>

#include "doc/doc_builder.h"
#include "doc/props.h"
#include "doc/symbol.h"

namespace quarn::doc::testing {
namespace {

Bytes bytes_of(const std::string& s) { return Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

// A WordDocument stream of `pages` blank 512-byte pages and a bin table listing `page_numbers`.
struct Pages {
  // Bytes of the WordDocument stream; page n of the bin table sits at n * 512.
  std::string wd;
  std::string table;
  fib::FcLcb bte;
};

Pages pages_of(std::vector<std::string> pages, std::vector<std::uint32_t> numbers) {
  Pages p;
  // A blank first page, so the first given page is page 1.
  p.wd.assign(512, '\0');
  for (std::string& page : pages) {
    page.resize(512, '\0');
    p.wd += page;
  }
  // n + 1 zero FCs and n page numbers make 4 + 8n bytes, for example 12 for one page.
  for (std::size_t i = 0; i <= numbers.size(); ++i) add32(p.table, 0);
  for (std::uint32_t n : numbers) add32(p.table, n);
  p.bte = {0, static_cast<std::uint32_t>(p.table.size())};
  return p;
}

// A character page of `crun` runs of two bytes each from `fc`, the first run carrying `sprms`.
std::string chpx_page(std::size_t crun, std::uint32_t fc, const std::string& sprms) {
  std::string page(512, '\0');
  // crun + 1 FCs two bytes apart from `fc`; without sprms every offset byte stays zero.
  for (std::size_t k = 0; k <= crun; ++k) put32(page, 4 * k, fc + 2 * static_cast<std::uint32_t>(k));
  if (!sprms.empty() && crun > 0) {
    // Offsets count two-byte words, so 225 sends the first run to byte 450, a count byte followed
    // by the sprms.
    page[4 * (crun + 1)] = static_cast<char>(450 / 2);
    page[450] = static_cast<char>(sprms.size());
    page.replace(451, sprms.size(), sprms);
  }
  page[511] = static_cast<char>(crun);
  return page;
}

TEST(DocProps, CharacterPageCounts) {
  struct Case {
    std::size_t crun;
    std::size_t runs;
  };
  // 101 runs fit, since 102 four-byte FCs plus 101 offset bytes make 509 bytes before the count at
  // 511; 102 runs would need 514, so that page gives no runs.
  for (const Case c : {Case{0, 0}, Case{101, 101}, Case{102, 0}}) {
    SCOPED_TRACE(c.crun);
    Pages p = pages_of({chpx_page(c.crun, 100, "")}, {1});
    auto runs = chars::read_chpx(bytes_of(p.wd), bytes_of(p.table), p.bte);
    ASSERT_TRUE(runs);
    EXPECT_EQ(runs->size(), c.runs);
  }
}

TEST(DocProps, SprmsAndToggles) {
  struct Case {
    const char* name;
    std::string sprms;
    props::CharProps expected;
  };
  props::CharProps bold;
  bold.bold = true;
  props::CharProps sub;
  sub.subscript = true;
  props::CharProps pic;
  pic.pic_location = 0x01020304;
  // 0x81 sets bold while 0x80 after 1 clears it; of two 0x2A48 the later wins; a 0x6A03 cut to one
  // operand byte is dropped and the bold before it kept; the unknown 0x4A43 and 0xC603, whose
  // operand is led by a length byte of 2, are skipped.
  const Case cases[] = {
      {"bold 0x81", sprm8(0x0835, 0x81), bold},
      {"bold 0x80 clears", sprm8(0x0835, 1) + sprm8(0x0835, 0x80), {}},
      {"later sprmCIss wins", sprm8(0x2A48, 1) + sprm8(0x2A48, 2), sub},
      {"operand past the body keeps earlier sprms", sprm8(0x0835, 1) + std::string("\x03\x6A\x01", 3), bold},
      {"unknown sprms are skipped by size", sprm16(0x4A43, 24) + std::string("\x03\xC6\x02\x00\x00", 5) +
                                                 sprm32(0x6A03, 0x01020304), pic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pages p = pages_of({chpx_page(1, 100, c.sprms)}, {1});
    auto runs = chars::read_chpx(bytes_of(p.wd), bytes_of(p.table), p.bte);
    ASSERT_TRUE(runs);
    ASSERT_EQ(runs->size(), 1u);
    EXPECT_EQ((*runs)[0].props, c.expected);
  }
}

TEST(DocProps, RunsAreSortedAcrossPages) {
  // Page 1 holds runs from FC 1000 and page 2 runs from FC 100, so sorting by FC reverses the page
  // order: 100, 102, 1000, 1002.
  Pages p = pages_of({chpx_page(2, 1000, bold()), chpx_page(2, 100, "")}, {1, 2});
  auto runs = chars::read_chpx(bytes_of(p.wd), bytes_of(p.table), p.bte);
  ASSERT_TRUE(runs);
  ASSERT_EQ(runs->size(), 4u);
  EXPECT_EQ((*runs)[0].fc_start, 100u);
  EXPECT_EQ((*runs)[2].fc_start, 1000u);
  EXPECT_TRUE(props::find_run(*runs, 1001)->bold);
  // 99 lies before every run, and 104 is the exclusive end of page 2's last run and still below
  // 1000, so both find nothing.
  EXPECT_EQ(props::find_run(*runs, 99), nullptr);
  EXPECT_EQ(props::find_run(*runs, 104), nullptr);
}

TEST(DocProps, BinTableFaults) {
  struct Case {
    const char* name;
    std::uint32_t lcb_delta;
    std::uint32_t page;
    std::string chars_text;
    std::string para_text;
  };
  const Case cases[] = {
      {"outside the table", 4, 1, "Word document: the character property index lies outside the table stream",
       "Word document: the paragraph property index lies outside the table stream"},
      {"page past the stream", 0, 9, "Word document: a character property page lies past the end of the stream",
       "Word document: a paragraph property page lies past the end of the stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pages p = pages_of({chpx_page(1, 100, "")}, {c.page});
    // Adding 4 makes the index reach past the table; page 9 lies past the 1024-byte stream.
    p.bte.lcb += c.lcb_delta;
    auto runs = chars::read_chpx(bytes_of(p.wd), bytes_of(p.table), p.bte);
    ASSERT_FALSE(runs);
    EXPECT_EQ(runs.error().text(), c.chars_text);
    auto paras = props::read_papx(bytes_of(p.wd), bytes_of(p.table), p.bte);
    ASSERT_FALSE(paras);
    EXPECT_EQ(paras.error().text(), c.para_text);
  }
  Pages p = pages_of({}, {});
  p.table += "abcd";
  // Eight table bytes but lcb 6, which fits no count of page entries; lcb 0 below is read as no
  // pages.
  p.bte.lcb = 6;
  EXPECT_EQ(chars::read_chpx(bytes_of(p.wd), bytes_of(p.table), p.bte).error().text(),
            "Word document: the character property index has an impossible size");
  EXPECT_EQ(props::read_papx(bytes_of(p.wd), bytes_of(p.table), p.bte).error().text(),
            "Word document: the paragraph property index has an impossible size");
  p.bte.lcb = 0;
  EXPECT_TRUE(chars::read_chpx(bytes_of(p.wd), bytes_of(p.table), p.bte)->empty());
}

// A paragraph page with one paragraph whose PAPX (count byte(s) and body) is `papx`, and `cpara`.
std::string papx_page(const std::string& papx, std::size_t cpara = 1) {
  std::string page(512, '\0');
  for (std::size_t k = 0; k <= cpara; ++k) put32(page, 4 * k, 100 + 2 * static_cast<std::uint32_t>(k));
  // Only the first paragraph gets an offset: 200 words, that is byte 400, where `papx` is written.
  page[4 * (cpara + 1)] = static_cast<char>(400 / 2);
  page.replace(400, papx.size(), papx);
  page[511] = static_cast<char>(cpara);
  return page;
}

TEST(DocProps, ParagraphPages) {
  struct Case {
    const char* name;
    std::string page;
    std::size_t runs;
    std::uint16_t istd;
    std::int32_t depth;
  };
  const std::string itap2 = sprm32(0x6649, 2);
  // Count 0 takes its size in words from the next byte, so 4 covers istd 5 and the 6-byte sprm
  // 0x6649 setting depth 2; count 3 gives 2 * 3 - 1 = 5 bytes, istd 7 and sprm 0x2416 with 1.
  const Case cases[] = {
      {"cb 0, cb' 4", papx_page(std::string("\x00\x04\x05\x00", 4) + itap2), 1, 5, 2},
      {"odd body", papx_page(std::string("\x03\x07\x00", 3) + "\x16\x24\x01"), 1, 7, 1},
      {"body past the page", [] {
         std::string page = papx_page("");
         // Sends the paragraph to byte 510, where a count of 9 runs past the page; the run stays
         // with istd 0 and depth 0.
         page[4 * 2] = static_cast<char>(510 / 2);
         page[510] = 9;
         return page;
       }(), 1, 0, 0},
      {"cpara 29 is read", papx_page(std::string("\x02\x07\x00\x00", 4), 29), 29, 7, 0},
      {"cpara 30 is skipped", papx_page(std::string("\x02\x07\x00\x00", 4), 30), 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pages p = pages_of({c.page}, {1});
    auto runs = props::read_papx(bytes_of(p.wd), bytes_of(p.table), p.bte);
    ASSERT_TRUE(runs);
    ASSERT_EQ(runs->size(), c.runs);
    if (c.runs == 0) continue;
    EXPECT_EQ((*runs)[0].props.istd, c.istd);
    EXPECT_EQ((*runs)[0].props.depth, c.depth);
  }
}

TEST(DocProps, StylesheetSlots) {
  std::string t;
  // Stylesheet header length 18, then cstd 4 at 0 and a base entry size of 10 at 2.
  add16(t, 18);
  std::string stshi(18, '\0');
  put16(stshi, 0, 4);
  put16(stshi, 2, 10);
  t += stshi;
  // Each entry is a 16-bit length and a body whose first word holds the sti under 0x3000, with the
  // name, a 16-bit count and UTF-16 units, after the 10-byte base; `cut` drops bytes from its end.
  auto std_entry = [](std::uint16_t sti, const std::u16string& name, std::size_t cut) {
    std::string e(10, '\0');
    put16(e, 0, static_cast<std::uint16_t>(0x3000 | sti));
    add16(e, static_cast<std::uint16_t>(name.size()));
    for (char16_t u : name) add16(e, u);
    e.resize(e.size() - cut);
    std::string out;
    add16(out, static_cast<std::uint16_t>(e.size()));
    return out + e;
  };
  t += std_entry(0, u"Normal", 0);
  t += std::string(2, '\0');          // an empty slot
  t += std_entry(2, u"heading 2", 2);  // too short for its name
  t += std_entry(65, u"Emphasis", 0);
  auto styles = props::read_styles(bytes_of(t), {0, static_cast<std::uint32_t>(t.size())});
  ASSERT_EQ(styles.size(), 4u);
  EXPECT_EQ(styles[0].name, "Normal");
  EXPECT_EQ(styles[1].name, "");
  EXPECT_EQ(styles[2].name, "");
  EXPECT_EQ(styles[2].sti, 2);
  EXPECT_EQ(styles[3].name, "Emphasis");
  EXPECT_EQ(styles[3].sti, 65);
  // A length of 5 or a start at 4 gives no styles.
  EXPECT_TRUE(props::read_styles(bytes_of(t), {0, 5}).empty());
  EXPECT_TRUE(props::read_styles(bytes_of(t), {4, static_cast<std::uint32_t>(t.size())}).empty());
}

TEST(DocProps, FontNamesAndSymbols) {
  std::string t;
  // Font count 3 and a zero 16-bit word before the entries.
  add16(t, 3);
  add16(t, 0);
  auto ffn = [](const std::string& name) {
    std::string f(40, '\0');
    for (unsigned char c : name) add16(f, c);
    add16(f, 0);
    // Byte 0 holds the entry size less one; the name starts at 40 as 16-bit units ending in zero.
    f[0] = static_cast<char>(f.size() - 1);
    return f;
  };
  t += ffn("Times New Roman") + ffn("Symbol");
  std::string cut = ffn("Arial");
  // The third entry is cut to 30 bytes, short of its name, so its name comes back empty.
  t += cut.substr(0, 30);
  auto names = symbol::read_font_names(bytes_of(t), {0, static_cast<std::uint32_t>(t.size())});
  EXPECT_EQ(names, (std::vector<std::string>{"Times New Roman", "Symbol", ""}));
  // Code 0x61 maps to U+03B1 and 0xB7 to U+2022; 0x60 has no mapping and reads 0.
  EXPECT_EQ(symbol::SYMBOL_UNICODE[0x61], 0x03B1u);
  EXPECT_EQ(symbol::SYMBOL_UNICODE[0xB7], 0x2022u);
  EXPECT_EQ(symbol::SYMBOL_UNICODE[0x60], 0u);
}

}  // namespace
}  // namespace quarn::doc::testing
