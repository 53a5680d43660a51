// Builds small Word 97-2003 documents in memory for tests, fuzz seeds and benchmarks: a FIB, one piece
// holding every story, character and paragraph property pages, a stylesheet, a font table, lists, notes,
// header stories and a Data stream, packed into a compound file.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ole/cfb_builder.h"

namespace quarn::doc::testing {

// Writes little-endian at a given offset. It first grows the string with zero bytes as needed, so
// a write may land past the current end; any bytes already there are overwritten.
inline void put16(std::string& s, std::size_t at, std::uint16_t v) {
  if (s.size() < at + 2) s.resize(at + 2, '\0');
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
inline void put32(std::string& s, std::size_t at, std::uint32_t v) {
  if (s.size() < at + 4) s.resize(at + 4, '\0');
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// The add forms append at the current end.
inline void add16(std::string& s, std::uint16_t v) { put16(s, s.size(), v); }
inline void add32(std::string& s, std::uint32_t v) { put32(s, s.size(), v); }

// One sprm with a 1-, 2- or 4-byte operand.
inline std::string sprm8(std::uint16_t code, std::uint8_t v) {
  // The 2-byte sprm code comes first, little-endian, then the operand. For example, sprm8(0x0835,
  // 1) yields the bytes 35 08 01.
  std::string s;
  add16(s, code);
  s.push_back(static_cast<char>(v));
  return s;
}
inline std::string sprm16(std::uint16_t code, std::uint16_t v) {
  std::string s;
  add16(s, code);
  add16(s, v);
  return s;
}
inline std::string sprm32(std::uint16_t code, std::uint32_t v) {
  std::string s;
  add16(s, code);
  add32(s, v);
  return s;
}

// Common sprms.
inline std::string bold() { return sprm8(0x0835, 1); }
inline std::string italic() { return sprm8(0x0836, 1); }
inline std::string hidden() { return sprm8(0x083C, 1); }
inline std::string in_table() { return sprm8(0x2416, 1); }
// A row-end mark carries the in-table sprm plus sprm 0x2417, both set to 1.
inline std::string row_end() { return sprm8(0x2416, 1) + sprm8(0x2417, 1); }
inline std::string list(std::int16_t ilfo, std::uint8_t ilvl) {
  // The ilfo is stored as its 16-bit two's-complement pattern, so -1 becomes 0xFFFF.
  return sprm16(0x460B, static_cast<std::uint16_t>(ilfo)) + sprm8(0x260A, ilvl);
}

struct CharRunSpec {
  std::uint32_t cp_start = 0;  // global character positions, end exclusive
  std::uint32_t cp_end = 0;
  // Raw sprm bytes; an empty string means the run has no properties.
  std::string sprms;
};

struct ParaRunSpec {
  std::uint32_t cp_start = 0;
  std::uint32_t cp_end = 0;  // just past the paragraph mark
  // An index into DocSpec::styles.
  std::uint16_t istd = 0;
  std::string sprms;
};

struct ListSpec {
  std::int32_t lsid = 0;
  bool simple = false;
  std::vector<std::pair<std::int32_t, std::uint8_t>> levels;  // (start_at, nfc); padded to 1 or 9 levels
};

// One entry of the text-box story's box table: where it starts in the story and the shape that shows it.
struct TextBoxEntry {
  std::uint32_t start = 0;
  std::uint32_t shape = 0;
  // A spare entry is written with 0xFFFFFFFF and a flag of 1 in place of a real box.
  bool spare = false;
};

struct DocSpec {
  std::u16string main;  // every story as UTF-16 units; a unit is one character position
  std::u16string footnotes;
  std::u16string headers;
  std::u16string endnotes;
  std::u16string text_boxes;  // the story after the endnotes
  std::u16string header_text_boxes;  // the story after the text boxes
  bool compressed = false;  // store the text one byte per character (units must be below 0x100)
  std::vector<CharRunSpec> char_runs;
  std::vector<ParaRunSpec> para_runs;
  std::vector<std::pair<std::uint16_t, std::string>> styles;  // (sti, name) by istd
  std::vector<std::string> fonts;                             // ASCII names
  std::vector<ListSpec> lists;
  std::vector<std::int32_t> overrides;  // lsid of each LFO
  std::vector<std::uint32_t> footnote_refs;    // main-text positions of the reference marks
  std::vector<std::uint32_t> footnote_starts;  // story-relative starts, then the end
  std::vector<std::uint32_t> endnote_refs;
  std::vector<std::uint32_t> endnote_starts;
  std::vector<std::uint32_t> hdd_positions;  // story-relative positions of the header stories
  std::string data;                          // the Data stream; none when empty
  std::vector<std::pair<std::uint32_t, std::uint32_t>> shape_anchors;  // (main-text position, shape id)
  std::vector<TextBoxEntry> box_table;  // the text-box story's boxes; none written when empty
  std::uint32_t box_table_end = 0;      // the position that ends the last entry
  std::string drawings;                 // the OfficeArt content, raw
  // Chooses the table stream name, "1Table" or "0Table", and sets bit 0x0200 of the FIB flags word
  // to match.
  bool table_1 = true;
  // ORed into that same flags word.
  std::uint16_t extra_flags = 0;
};

// Where the builder put things, for tests that plant one defect.
struct DocStreams {
  std::string word_document;
  std::string table;
  std::string data;
  std::string table_name;
  std::size_t pairs_at = 0;  // offset of FibRgFcLcb in the WordDocument stream
  std::size_t text_fc = 0;
  // Each FibRgFcLcb pair is 8 bytes, an fc followed by an lcb, so pair i sits at pairs_at + 8i.
  std::size_t fc_of_pair(int i) const { return pairs_at + 8 * static_cast<std::size_t>(i); }
};

// Pair indices within FibRgFcLcb. Only these pairs are ever set; every other pair stays zero.
constexpr int kPairStshf = 1, kPairFndRef = 2, kPairFndTxt = 3, kPairHdd = 11, kPairChpx = 12, kPairPapx = 13,
              kPairFfn = 15, kPairClx = 33, kPairSpaMom = 40, kPairEndRef = 46, kPairEndTxt = 47, kPairDggInfo = 50,
              kPairTxbxTxt = 56, kPairLst = 73, kPairLfo = 74;

inline DocStreams build_streams(const DocSpec& spec) {
  DocStreams out;
  out.table_name = spec.table_1 ? "1Table" : "0Table";
  std::string& wd = out.word_document;
  std::string& t = out.table;

  // FIB: base, csw 14, cslw 22, cbRgFcLcb 93, cswNew 0.
  const std::size_t csw = 14, cslw = 22, pairs = 93;
  put16(wd, 0, 0xA5EC);
  put16(wd, 2, 0x00C1);
  put16(wd, 10, static_cast<std::uint16_t>((spec.table_1 ? 0x0200 : 0) | spec.extra_flags));
  put16(wd, 32, csw);
  // With csw 14, the block of 16-bit words ends at byte 64, where the 32-bit block begins. The
  // story lengths go from lw+12 on.
  const std::size_t lw = 36 + 2 * csw;
  put16(wd, 34 + 2 * csw, cslw);
  put32(wd, lw + 12, static_cast<std::uint32_t>(spec.main.size()));
  put32(wd, lw + 16, static_cast<std::uint32_t>(spec.footnotes.size()));
  put32(wd, lw + 20, static_cast<std::uint32_t>(spec.headers.size()));
  put32(wd, lw + 32, static_cast<std::uint32_t>(spec.endnotes.size()));
  put32(wd, lw + 36, static_cast<std::uint32_t>(spec.text_boxes.size()));
  put32(wd, lw + 40, static_cast<std::uint32_t>(spec.header_text_boxes.size()));
  // cbRgFcLcb sits after cslw 32-bit words, at 64 + 88 = 152. So pairs_at is 154, and the cswNew
  // word at 154 + 744 = 898 closes the FIB at byte 900.
  put16(wd, lw + 4 * cslw, pairs);
  out.pairs_at = lw + 4 * cslw + 2;
  put16(wd, out.pairs_at + 8 * pairs, 0);
  auto set_pair = [&](int i, std::size_t fc, std::size_t lcb) {
    put32(wd, out.fc_of_pair(i), static_cast<std::uint32_t>(fc));
    put32(wd, out.fc_of_pair(i) + 4, static_cast<std::uint32_t>(lcb));
  };

  // The text: every story in one piece.
  const std::u16string all = spec.main + spec.footnotes + spec.headers + spec.endnotes + spec.text_boxes + spec.header_text_boxes;
  // The text starts at 1024, past the FIB's end at 900, so the two never overlap.
  out.text_fc = 1024;
  wd.resize(out.text_fc, '\0');
  const std::size_t w = spec.compressed ? 1 : 2;
  for (char16_t u : all) {
    // Compressed text keeps only the low byte of each unit, which is why units must stay below
    // 0x100.
    if (spec.compressed) wd.push_back(static_cast<char>(u & 0xFF));
    else add16(wd, u);
  }
  // Maps a character position to its byte offset. For example, cp 3 is 1030 for two-byte text and
  // 1027 for compressed text.
  auto fc_of = [&](std::uint32_t cp) { return static_cast<std::uint32_t>(out.text_fc + w * cp); };

  // Character property pages.
  auto pad_page = [&] { wd.resize((wd.size() + 511) / 512 * 512, '\0'); };
  auto write_bte = [&](int pair, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pages,
                       std::uint32_t last_fc) {
    const std::size_t at = t.size();
    for (const auto& p : pages) add32(t, p.first);
    add32(t, last_fc);
    for (const auto& p : pages) add32(t, p.second);
    set_pair(pair, at, t.size() - at);
  };
  {
    // Runs as given, with default runs filling the gaps between them (a page's runs are contiguous).
    std::vector<CharRunSpec> char_runs;
    // Runs must come in text order. A gap between two runs gets a filler run with no sprms; text
    // before the first run or after the last gets none. For example, runs [0,4) and [6,9) gain a
    // filler [4,6).
    for (const CharRunSpec& r : spec.char_runs) {
      if (!char_runs.empty() && char_runs.back().cp_end < r.cp_start) {
        char_runs.push_back({char_runs.back().cp_end, r.cp_start, ""});
      }
      char_runs.push_back(r);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pages;  // (first fc, page number)
    std::size_t i = 0;
    std::uint32_t last_fc = 0;
    while (i < char_runs.size()) {
      pad_page();
      std::string page(512, '\0');
      // `low` marks where the lowest property block starts. Blocks grow downward from byte 511,
      // which holds the run count, while the fcs and offset bytes grow upward from byte 0.
      std::size_t n = 0, low = 511;
      std::vector<std::uint8_t> offsets;
      std::vector<std::uint32_t> fcs;
      while (i + n < char_runs.size()) {
        const CharRunSpec& r = char_runs[i + n];
        // A run's block is a length byte plus its sprms. A run without sprms takes no space and
        // gets offset 0.
        std::size_t need = r.sprms.empty() ? 0 : 1 + r.sprms.size();
        if (need + 2 > low) break;
        // Blocks start at even bytes because the page stores each offset in 2-byte words, as place
        // / 2.
        std::size_t place = need ? ((low - need) & ~std::size_t{1}) : low;
        // Once this run is added, the front of the page needs n+2 fcs and n+1 offset bytes. The
        // page is closed when that space would reach the new block, or once it holds 101 runs.
        if (4 * (n + 2) + (n + 1) > place || n >= 101) break;
        if (need) {
          page[place] = static_cast<char>(r.sprms.size());
          page.replace(place + 1, r.sprms.size(), r.sprms);
          low = place;
        }
        offsets.push_back(need ? static_cast<std::uint8_t>(place / 2) : 0);
        fcs.push_back(fc_of(r.cp_start));
        ++n;
      }
      // The page's closing fc is the end of its last run, which is also the first fc on the next
      // page.
      last_fc = fc_of(char_runs[i + n - 1].cp_end);
      for (std::size_t k = 0; k < n; ++k) put32(page, 4 * k, fcs[k]);
      put32(page, 4 * n, last_fc);
      for (std::size_t k = 0; k < n; ++k) page[4 * (n + 1) + k] = static_cast<char>(offsets[k]);
      page[511] = static_cast<char>(n);
      // Each page's first fc and page number are kept for the bin table.
      pages.emplace_back(fcs[0], static_cast<std::uint32_t>(wd.size() / 512));
      wd += page;
      i += n;
    }
    if (!pages.empty()) write_bte(kPairChpx, pages, last_fc);
  }
  // Paragraph property pages.
  {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pages;
    std::size_t i = 0;
    std::uint32_t last_fc = 0;
    while (i < spec.para_runs.size()) {
      pad_page();
      std::string page(512, '\0');
      std::size_t n = 0, low = 511;
      std::vector<std::uint8_t> offsets;
      std::vector<std::uint32_t> fcs;
      // A paragraph page holds at most 29 runs. Each front entry takes 13 bytes: an offset byte
      // followed by 12 zero bytes.
      while (i + n < spec.para_runs.size() && n < 29) {
        const ParaRunSpec& r = spec.para_runs[i + n];
        std::string body;
        // The block holds the istd followed by the sprms, and its length prefix counts 2-byte
        // words.
        add16(body, r.istd);
        body += r.sprms;
        std::string papx;
        // An odd body gets one count byte of (size + 1) / 2, which keeps the whole block even; an
        // even body gets a zero byte and then size / 2. For example, istd plus an sprm8 is 5
        // bytes, giving count 3; istd alone is 2 bytes, giving 0 then 1.
        if (body.size() % 2 == 1) {
          papx.push_back(static_cast<char>((body.size() + 1) / 2));
        } else {
          papx.push_back('\0');
          papx.push_back(static_cast<char>(body.size() / 2));
        }
        papx += body;
        if (papx.size() + 2 > low) break;
        const std::size_t place = (low - papx.size()) & ~std::size_t{1};
        // The front needs n+2 fcs and n+1 entries of 13 bytes, and these must stay below the new
        // block.
        if (4 * (n + 2) + 13 * (n + 1) > place) break;
        page.replace(place, papx.size(), papx);
        low = place;
        offsets.push_back(static_cast<std::uint8_t>(place / 2));
        fcs.push_back(fc_of(r.cp_start));
        ++n;
      }
      last_fc = fc_of(spec.para_runs[i + n - 1].cp_end);
      for (std::size_t k = 0; k < n; ++k) put32(page, 4 * k, fcs[k]);
      put32(page, 4 * n, last_fc);
      for (std::size_t k = 0; k < n; ++k) page[4 * (n + 1) + 13 * k] = static_cast<char>(offsets[k]);
      page[511] = static_cast<char>(n);
      pages.emplace_back(fcs[0], static_cast<std::uint32_t>(wd.size() / 512));
      wd += page;
      i += n;
    }
    if (!pages.empty()) write_bte(kPairPapx, pages, last_fc);
  }

  // Table stream: piece table first.
  {
    const std::size_t at = t.size();
    // The CLX holds one piece table: marker byte 2, its 16-byte size, character positions 0 and
    // all.size(), then a single piece descriptor whose fc points at the text.
    t.push_back('\x02');
    add32(t, 16);
    add32(t, 0);
    add32(t, static_cast<std::uint32_t>(all.size()));
    add16(t, 0);
    // Compressed text stores twice its offset with the 0x40000000 bit set; two-byte text stores
    // the offset itself.
    add32(t, spec.compressed ? (static_cast<std::uint32_t>(out.text_fc * 2) | 0x40000000u)
                             : static_cast<std::uint32_t>(out.text_fc));
    add16(t, 0);
    set_pair(kPairClx, at, t.size() - at);
  }
  if (!spec.styles.empty()) {
    const std::size_t at = t.size();
    // The stylesheet starts with the 18-byte header size, then the header with the style count at
    // 0 and 10 at offset 2. That 10 matches the 10-byte fixed part written for each style.
    add16(t, 18);
    std::string stshi(18, '\0');
    put16(stshi, 0, static_cast<std::uint16_t>(spec.styles.size()));
    put16(stshi, 2, 10);
    t += stshi;
    for (const auto& [sti, name] : spec.styles) {
      // An sti 0 entry with an empty name is written as a zero-length slot.
      if (name.empty() && sti == 0) {
        add16(t, 0);
        continue;
      }
      std::string std_bytes(10, '\0');
      put16(std_bytes, 0, sti);
      // After the fixed part come the name length, the ASCII name widened to 16-bit units, and a
      // 16-bit terminator. The whole entry is prefixed with its byte size.
      add16(std_bytes, static_cast<std::uint16_t>(name.size()));
      for (unsigned char c : name) add16(std_bytes, c);
      add16(std_bytes, 0);
      add16(t, static_cast<std::uint16_t>(std_bytes.size()));
      t += std_bytes;
    }
    set_pair(kPairStshf, at, t.size() - at);
  }
  if (!spec.fonts.empty()) {
    const std::size_t at = t.size();
    add16(t, static_cast<std::uint16_t>(spec.fonts.size()));
    add16(t, 0);
    for (const std::string& name : spec.fonts) {
      // Each font entry is 40 fixed zero bytes, then the name as 16-bit units and a terminator,
      // with byte 0 holding the entry size minus one. "Symbol" gives 40 + 12 + 2 = 54, so byte 0
      // is 53.
      std::string ffn(40, '\0');
      for (unsigned char c : name) add16(ffn, c);
      add16(ffn, 0);
      ffn[0] = static_cast<char>(ffn.size() - 1);
      t += ffn;
    }
    set_pair(kPairFfn, at, t.size() - at);
  }
  if (!spec.lists.empty()) {
    // The list records are a 16-bit count, then 28 bytes each with the lsid at 0 and the simple
    // flag at 26. The pair's lcb covers only these records; the level records follow right after
    // them.
    const std::size_t at = t.size();
    add16(t, static_cast<std::uint16_t>(spec.lists.size()));
    for (const ListSpec& l : spec.lists) {
      std::string lstf(28, '\0');
      put32(lstf, 0, static_cast<std::uint32_t>(l.lsid));
      lstf[26] = l.simple ? 1 : 0;
      t += lstf;
    }
    set_pair(kPairLst, at, t.size() - at);
    for (const ListSpec& l : spec.lists) {
      // A simple list writes one level and any other list writes nine. Levels not given default to
      // start 1 and format 0.
      const std::size_t count = l.simple ? 1 : 9;
      for (std::size_t k = 0; k < count; ++k) {
        const auto level = k < l.levels.size() ? l.levels[k] : std::pair<std::int32_t, std::uint8_t>{1, 0};
        std::string lvlf(28, '\0');
        put32(lvlf, 0, static_cast<std::uint32_t>(level.first));
        lvlf[4] = static_cast<char>(level.second);
        lvlf[24] = 2;  // a 2-byte character grpprl, skipped
        t += lvlf;
        // Takes only the 2-byte code of the bold sprm, matching the size of 2 stored at byte 24.
        t += sprm8(0x0835, 0).substr(0, 2);
        // Then comes a 16-bit length of 1 and one character, 0xF0B7 for format 23 and 0 otherwise.
        // So each level takes 28 + 2 + 4 bytes.
        add16(t, 1);
        add16(t, level.second == 23 ? 0xF0B7 : 0x0000);
      }
    }
  }
  if (!spec.overrides.empty()) {
    const std::size_t at = t.size();
    // A 32-bit count, then a 16-byte entry for each override with its lsid at 0.
    add32(t, static_cast<std::uint32_t>(spec.overrides.size()));
    for (std::int32_t lsid : spec.overrides) {
      std::string lfo(16, '\0');
      put32(lfo, 0, static_cast<std::uint32_t>(lsid));
      t += lfo;
    }
    set_pair(kPairLfo, at, t.size() - at);
  }
  // A PLC holds all positions, then one zero data entry of data_size bytes per interval, so n
  // positions give n-1 entries. An empty list writes nothing and leaves the pair zero.
  auto write_plc = [&](int pair, const std::vector<std::uint32_t>& cps, std::size_t data_size) {
    if (cps.empty()) return;
    const std::size_t at = t.size();
    for (std::uint32_t cp : cps) add32(t, cp);
    for (std::size_t k = 0; k + 1 < cps.size(); ++k) t.append(data_size, '\0');
    set_pair(pair, at, t.size() - at);
  };
  // Reference positions get the main text's length as their closing position, unless there are
  // none.
  auto with_end = [](std::vector<std::uint32_t> refs, std::uint32_t end) {
    if (!refs.empty()) refs.push_back(end);
    return refs;
  };
  write_plc(kPairFndRef, with_end(spec.footnote_refs, static_cast<std::uint32_t>(spec.main.size())), 2);
  write_plc(kPairFndTxt, spec.footnote_starts, 0);
  write_plc(kPairEndRef, with_end(spec.endnote_refs, static_cast<std::uint32_t>(spec.main.size())), 2);
  write_plc(kPairEndTxt, spec.endnote_starts, 0);
  write_plc(kPairHdd, spec.hdd_positions, 0);
  if (!spec.shape_anchors.empty()) {
    const std::size_t at = t.size();
    // The anchor positions close with the main text's length. Each 26-byte entry holds the shape
    // id at offset 0.
    for (const auto& a : spec.shape_anchors) add32(t, a.first);
    add32(t, static_cast<std::uint32_t>(spec.main.size()));
    for (const auto& a : spec.shape_anchors) {
      std::string spa(26, '\0');
      put32(spa, 0, a.second);
      t += spa;
    }
    set_pair(kPairSpaMom, at, t.size() - at);
  }
  if (!spec.box_table.empty()) {
    const std::size_t at = t.size();
    for (const TextBoxEntry& e : spec.box_table) add32(t, e.start);
    // box_table_end closes the last entry. Each 22-byte entry holds 1, or 0xFFFFFFFF for a spare,
    // at offset 0, the spare flag at 8 and the shape id at 14.
    add32(t, spec.box_table_end);
    for (const TextBoxEntry& e : spec.box_table) {
      std::string ftxbxs(22, '\0');
      put32(ftxbxs, 0, e.spare ? 0xFFFFFFFFu : 1u);
      put16(ftxbxs, 8, e.spare ? 1 : 0);
      put32(ftxbxs, 14, e.shape);
      t += ftxbxs;
    }
    set_pair(kPairTxbxTxt, at, t.size() - at);
  }
  if (!spec.drawings.empty()) {
    // The drawing bytes are copied unchanged, and the pair points at them.
    set_pair(kPairDggInfo, t.size(), spec.drawings.size());
    t += spec.drawings;
  }
  out.data = spec.data;
  return out;
}

// Packs the streams into a compound file.
inline std::string pack(const DocStreams& s) {
  std::vector<quarn::ole::testing::CfbStream> streams{{"WordDocument", s.word_document}, {s.table_name, s.table}};
  // A Data stream is added only when the spec supplies one.
  if (!s.data.empty()) streams.push_back({"Data", s.data});
  return quarn::ole::testing::build_cfb(std::move(streams)).bytes;
}

inline std::string build_doc(const DocSpec& spec) { return pack(build_streams(spec)); }

// A paragraph-per-mark helper: one ParaRunSpec per paragraph of `text` ending in 0x0D or 0x07, with
// the properties chosen by `props(index)`.
template <typename F>
std::vector<ParaRunSpec> paragraphs_of(const std::u16string& text, F props) {
  std::vector<ParaRunSpec> out;
  std::uint32_t start = 0;
  // Each 0x0D or 0x07 ends a paragraph that covers everything since the previous mark, and props
  // receives the indices 0, 1, 2 in order. Text after the last mark gets no spec; for example,
  // "a\rb\x07c" yields [0,2) and [2,4).
  for (std::uint32_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != 0x07) continue;
    // Only the istd and sprms from props are kept, because the positions are overwritten just
    // below.
    ParaRunSpec p = props(out.size());
    p.cp_start = start;
    p.cp_end = i + 1;
    out.push_back(std::move(p));
    start = i + 1;
  }
  return out;
}

}  // namespace quarn::doc::testing
