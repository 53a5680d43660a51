// Font discovery and the font book: family names and style bits from built font tables, collections,
// folder walks over awkward files, and face choice over the Liberation fonts.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "raster/fonts.h"

namespace quarn::raster {
namespace {

namespace fs = std::filesystem;

// Folders of installed fonts read directly by the Pick, memory, collection and East Asian tests,
// which need these fonts present at these paths.
constexpr const char* kLiberation = "/usr/share/fonts/truetype/liberation2";
constexpr const char* kWqy = "/usr/share/fonts/truetype/wqy";

using Bytes = std::vector<std::uint8_t>;

// Big-endian writers, matching the byte order of font tables; put16 keeps only the low 16 bits of
// v, and put32 writes the high half first.
void put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFF);
}

// One name-table record: platform and encoding IDs, the name ID (1 for the family and 16 for the
// typographic family in the tests below) and the raw string bytes.
struct NameRecord {
  std::uint16_t platform, encoding, id;
  Bytes text;
};

// Writes each UTF-16 code unit big-endian; a character beyond the BMP arrives as a surrogate pair
// and is written unit by unit.
Bytes utf16be(std::u16string_view s) {
  Bytes b;
  for (const char16_t c : s) put16(b, c);
  return b;
}

// Builds a format 0 name table: a 6-byte header, one 12-byte record per entry, then all strings
// packed together. Each record's offset counts from the start of storage, so with strings of 3 and
// 5 bytes the second sits at offset 3, and storage begins at 6 + 12 * 2 = 30.
Bytes name_table(const std::vector<NameRecord>& records) {
  Bytes t;
  put16(t, 0);
  put16(t, static_cast<std::uint32_t>(records.size()));
  put16(t, static_cast<std::uint32_t>(6 + 12 * records.size()));
  Bytes storage;
  for (const NameRecord& r : records) {
    put16(t, r.platform);
    put16(t, r.encoding);
    // Language ID, always written as 0.
    put16(t, 0);
    put16(t, r.id);
    put16(t, static_cast<std::uint32_t>(r.text.size()));
    put16(t, static_cast<std::uint32_t>(storage.size()));
    storage.insert(storage.end(), r.text.begin(), r.text.end());
  }
  t.insert(t.end(), storage.begin(), storage.end());
  return t;
}

// OS/2 table of 78 zeroed bytes, the length of the earliest table version, with only the weight
// class at offset 4 and the selection flags at offset 62 filled; PANOSE and the Unicode ranges
// stay zero unless a test writes them.
Bytes os2_table(std::uint16_t weight, std::uint16_t selection) {
  Bytes t(78, 0);
  t[4] = static_cast<std::uint8_t>(weight >> 8);
  t[5] = static_cast<std::uint8_t>(weight);
  t[62] = static_cast<std::uint8_t>(selection >> 8);
  t[63] = static_cast<std::uint8_t>(selection);
  return t;
}

// One font at `base` (its offsets count from the start of the file): a table directory with the
// given name and OS/2 tables.
Bytes font(const std::optional<Bytes>& name, const std::optional<Bytes>& os2, std::uint32_t base = 0) {
  // OS/2 is listed before name, so directory and data follow that order; a nullopt argument leaves
  // that table out entirely.
  std::vector<std::pair<const char*, const Bytes*>> tables;
  if (os2) tables.emplace_back("OS/2", &*os2);
  if (name) tables.emplace_back("name", &*name);
  Bytes b;
  // sfnt version 1.0 and the table count; the three search fields and every table checksum are
  // written as zero.
  put32(b, 0x00010000);
  put16(b, static_cast<std::uint32_t>(tables.size()));
  put16(b, 0);
  put16(b, 0);
  put16(b, 0);
  // Table data starts after the 12-byte header and 16 bytes per directory entry, shifted by base
  // so a font inside a collection gets offsets from the file start; with both tables at base 0,
  // OS/2 begins at 44 and name at 44 + 78 = 122.
  std::uint32_t offset = base + 12 + 16 * static_cast<std::uint32_t>(tables.size());
  for (const auto& [tag, data] : tables) {
    b.insert(b.end(), tag, tag + 4);
    put32(b, 0);
    put32(b, offset);
    put32(b, static_cast<std::uint32_t>(data->size()));
    offset += static_cast<std::uint32_t>(data->size());
  }
  for (const auto& [tag, data] : tables) b.insert(b.end(), data->begin(), data->end());
  return b;
}

// A regular-weight font whose only name is a Windows family record.
Bytes named_font(std::u16string_view family) {
  return font(name_table({{3, 1, 1, utf16be(family)}}), os2_table(400, 0));
}

// A collection of `count` fonts, each named "F<i>"; `count_field` is what the header claims.
Bytes collection(std::uint32_t count, std::uint32_t count_field, std::uint32_t bad_offset = 0) {
  // Collection header: tag, version 1.0, then the font count as claimed, which can differ from the
  // offsets actually written.
  Bytes b;
  b.insert(b.end(), {'t', 't', 'c', 'f'});
  put32(b, 0x00010000);
  put32(b, count_field);
  // The header size uses the real count, so the first font follows the real offset array; with
  // count 2 it starts at 12 + 8 = 20 whatever count_field says.
  const std::uint32_t header = 12 + 4 * count;
  std::vector<Bytes> fonts;
  std::uint32_t offset = header;
  Bytes offsets;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Names run FA, FB and so on, wrapping after 26.
    const std::u16string name = u"F" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
    fonts.push_back(font(name_table({{3, 1, 1, utf16be(name)}}), os2_table(400, 0), offset));
    // When bad_offset is set, only the second font's entry is replaced; the font bytes stay where
    // they were.
    put32(offsets, bad_offset != 0 && i == 1 ? bad_offset : offset);
    offset += static_cast<std::uint32_t>(fonts.back().size());
  }
  b.insert(b.end(), offsets.begin(), offsets.end());
  for (const Bytes& f : fonts) b.insert(b.end(), f.begin(), f.end());
  return b;
}

// A failed read and a file with no faces both come back as an empty vector, so the tests check
// only the face list.
std::vector<Face> faces_of(const Bytes& b) {
  auto r = read_font_faces(std::span<const std::uint8_t>(b), FontSource(std::string("mem")));
  return r ? std::move(*r) : std::vector<Face>{};
}

TEST(FontDiscovery, FamilyNames) {
  struct Case {
    const char* name;
    std::vector<NameRecord> records;
    std::vector<std::string> expected;
  };
  const Bytes mac = {'C', 'a', 'f', 0x8E};  // Mac Roman 0x8E is e with acute accent
  // Names are expected lower-cased, Mac Roman decoded to UTF-8, family ID 1 before ID 16, and only
  // immediate repeats dropped after case folding.
  const Case cases[] = {
      {"Windows UTF-16 lower-cased", {{3, 1, 1, utf16be(u"Liberation Sans")}}, {"liberation sans"}},
      {"Unicode platform", {{0, 3, 1, utf16be(u"Zeta")}}, {"zeta"}},
      {"Mac Roman", {{1, 0, 1, mac}}, {"caf\xC3\xA9"}},
      {"other Mac encodings and platforms are skipped",
       {{1, 1, 1, {'J', 'p'}}, {2, 0, 1, {'I', 's', 'o'}}, {3, 1, 1, utf16be(u"Win")}},
       {"win"}},
      {"family before typographic family, whatever the table order",
       {{3, 1, 16, utf16be(u"Typo")}, {3, 1, 1, utf16be(u"Fam")}},
       {"fam", "typo"}},
      {"consecutive repeats removed, later repeats kept",
       {{3, 1, 1, utf16be(u"Arial")}, {3, 1, 1, utf16be(u"ARIAL")}, {3, 1, 1, utf16be(u"Other")},
        {3, 1, 16, utf16be(u"arial")}},
       {"arial", "other", "arial"}},
      {"non-ASCII capitals", {{3, 1, 1, utf16be(u"\u00DCBER \u0391")}}, {"\xC3\xBC" "ber \xCE\xB1"}},
      {"other name IDs are ignored", {{3, 1, 4, utf16be(u"Full")}, {3, 1, 2, utf16be(u"Bold")}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto faces = faces_of(font(name_table(c.records), os2_table(400, 0)));
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].names, c.expected);
  }
  // Without a name table the font still yields one face, just with no names.
  const auto no_name = faces_of(font(std::nullopt, os2_table(400, 0)));
  ASSERT_EQ(no_name.size(), 1u);
  EXPECT_TRUE(no_name[0].names.empty());
}

TEST(FontDiscovery, StyleBits) {
  struct Case {
    std::uint16_t weight, selection;
    bool bold, italic;
  };
  // Weight 600 is the first counted as bold; selection bit 0 (italic) and bit 9 (oblique) set
  // italic, while bit 5 (bold) alone changes neither flag.
  const Case cases[] = {{400, 0, false, false}, {599, 0, false, false}, {600, 0, true, false},
                        {900, 0x0001, true, true}, {400, 0x0200, false, true}, {400, 0x0020, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.weight << " " << c.selection);
    const auto faces = faces_of(font(name_table({}), os2_table(c.weight, c.selection)));
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].bold, c.bold);
    EXPECT_EQ(faces[0].italic, c.italic);
  }
  // A font with no OS/2 table is read as not bold.
  const auto no_os2 = faces_of(font(name_table({}), std::nullopt));
  ASSERT_EQ(no_os2.size(), 1u);
  EXPECT_FALSE(no_os2[0].bold);
}

TEST(FontDiscovery, Collections) {
  // Collection faces keep their position in the file as index.
  const auto two = faces_of(collection(2, 2));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].index, 0u);
  EXPECT_EQ(two[1].index, 1u);
  EXPECT_EQ(two[1].names, std::vector<std::string>{"fb"});
  // Seventy fonts give 64 faces, so the reader stops at 64 rather than rejecting the file.
  EXPECT_EQ(faces_of(collection(70, 70)).size(), 64u);
  EXPECT_TRUE(faces_of(collection(3, 3, 0x7FFFFFF0)).empty());  // one offset points past the file
  EXPECT_TRUE(faces_of(collection(2, 0xFFFFFFFF)).empty());     // 64 offsets claimed, 2 present
  // A collection tag followed by a truncated header gives no faces.
  EXPECT_TRUE(faces_of(Bytes{'t', 't', 'c', 'f', 0, 1}).empty());
  EXPECT_TRUE(faces_of(Bytes(64, 'x')).empty());  // not a font
}

class TempDir {
 public:
  // mkdtemp replaces the XXXXXX in place, so pattern must be a writable buffer; the folder it
  // created becomes path_.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quarn-fonts-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  // Removal takes an error_code so a failure does not throw from the destructor; remove_all
  // deletes links without following them, so the loop link below cannot send it outside the
  // folder.
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  // Creates any missing parent folders, then writes through a temporary stream that is flushed and
  // closed at the end of the statement.
  void write(const fs::path& rel, const Bytes& bytes) const {
    fs::create_directories((path_ / rel).parent_path());
    std::ofstream(path_ / rel, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
  }

 private:
  fs::path path_;
};

// Sorting makes the check independent of walk order; a face with no name shows as an empty string.
std::vector<std::string> first_names(const std::vector<Face>& faces) {
  std::vector<std::string> out;
  for (const Face& f : faces) out.push_back(f.names.empty() ? "" : f.names[0]);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(FontDiscovery, FolderWalk) {
  TempDir dir;
  // Upper-case and mixed-case extensions are expected to be taken and a .ttc gives both its faces,
  // while .bak, .woff, no extension, a file named only .ttf and a truncated font give nothing.
  dir.write("Upper.TTF", named_font(u"Upper"));
  dir.write("mixed.OtF", named_font(u"Mixed"));
  dir.write("coll.ttc", collection(2, 2));
  dir.write("backup.ttf.bak", named_font(u"Backup"));
  dir.write("web.woff", named_font(u"Web"));
  dir.write("noext", named_font(u"Noext"));
  dir.write(".ttf", named_font(u"Dotfile"));
  dir.write("broken.ttf", Bytes{0, 1, 0, 0, 0, 5});
  dir.write("sub/deeper/deep.ttf", named_font(u"Deep"));
  // A link back to the top and a FIFO named like a font: the walk ends and never blocks.
  fs::create_directory_symlink(dir.path(), dir.path() / "sub" / "loop");
  // A dangling link named like a font is also expected to be passed over without error.
  fs::create_symlink(dir.path() / "missing.ttf", dir.path() / "dangling.ttf");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.ttf").c_str(), 0600), 0);

  // Each face appears once, deep included, so the loop link does not lead to a second pass over
  // the tree.
  const auto faces = scan_dir(dir.path().string());
  EXPECT_EQ(first_names(faces), (std::vector<std::string>{"deep", "fa", "fb", "mixed", "upper"}));
  // A missing folder gives an empty list rather than an error.
  EXPECT_TRUE(scan_dir((dir.path() / "absent").string()).empty());

  // Caller folders get the same protection: a folder named twice through a link is walked twice, as
  // asked, but each walk ends.
  FontBook book(std::span<const Bytes>{}, std::vector<std::string>{dir.path().string(), (dir.path() / "sub" / "loop").string()},
                false);
  // Five faces per walk and two walks: the link folder is walked as a full copy of the top folder,
  // but its own loop link is not followed again.
  EXPECT_EQ(book.faces().size(), 10u);
}

TEST(FontDiscovery, SystemFolders) {
  struct Case {
    const char* name;
    const char* windir;
    const char* home;
    bool windows_first;
    bool home_dirs;
  };
  const Case cases[] = {{"none set", nullptr, nullptr, false, false},
                        {"absolute values", "/win", "/home/u", true, true},
                        {"empty values are skipped", "", "", false, false},
                        {"relative values are skipped", "win", "home", false, false}};
  // HOME is copied out before the loop because setenv may overwrite the storage getenv pointed to.
  const char* old_home = std::getenv("HOME");
  const std::string saved_home = old_home ? old_home : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets or clears WINDIR and HOME, and LOCALAPPDATA is always cleared, so only the
    // values under test shape the list.
    c.windir ? ::setenv("WINDIR", c.windir, 1) : ::unsetenv("WINDIR");
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    ::unsetenv("LOCALAPPDATA");
    const auto dirs = system_font_dirs();
    // Only an absolute WINDIR puts its Fonts folder first, only an absolute HOME adds the per-user
    // folder, and /usr/share/fonts is listed exactly once in every case.
    EXPECT_EQ(!dirs.empty() && dirs.front() == "/win/Fonts", c.windows_first);
    EXPECT_EQ(std::count(dirs.begin(), dirs.end(), "/home/u/.local/share/fonts"), c.home_dirs ? 1 : 0);
    EXPECT_EQ(std::count(dirs.begin(), dirs.end(), "/usr/share/fonts"), 1);
  }
  ::unsetenv("WINDIR");
  // WINDIR is left cleared, and HOME is put back to its saved value or removed if it was unset.
  old_home ? ::setenv("HOME", saved_home.c_str(), 1) : ::unsetenv("HOME");
}

// Turns a brace list into the vector pick takes; the views point at string literals, which outlive
// the call.
std::vector<std::string_view> families(std::initializer_list<std::string_view> l) { return l; }

TEST(FontBook, Pick) {
  FontBook book(std::span<const Bytes>{}, std::vector<std::string>{kLiberation}, false);
  ASSERT_GE(book.faces().size(), 12u);
  struct Case {
    const char* name;
    std::vector<std::string_view> families;
    bool bold, italic;
    char32_t ch;
    std::optional<std::string> family;  // nothing: no face
    bool substituted, face_bold, face_italic;
  };
  // substituted is expected true whenever the face comes from anything but the first family named,
  // matched without regard to case; a repeat of the first still counts as the first. With no
  // installed family the book falls to Liberation Sans, and a character no face maps gives no
  // pick.
  const Case cases[] = {
      {"first family", {"Liberation Serif"}, false, false, U'A', "liberation serif", false, false, false},
      {"capitals match", {"LIBERATION SERIF"}, false, false, U'A', "liberation serif", false, false, false},
      {"second family is a substitute", {"Calibri", "Liberation Mono"}, false, false, U'A', "liberation mono", true,
       false, false},
      {"a repeat of the first family is not", {"Liberation Mono", "Liberation Mono"}, false, false, U'A',
       "liberation mono", false, false, false},
      {"bold face", {"Liberation Sans"}, true, false, U'A', "liberation sans", false, true, false},
      {"bold italic face", {"Liberation Sans"}, true, true, U'A', "liberation sans", false, true, true},
      {"italic face", {"Liberation Serif"}, false, true, U'A', "liberation serif", false, false, true},
      {"fallback family", {"Calibri"}, false, false, U'A', "liberation sans", true, false, false},
      {"empty list goes to the fallbacks", {}, true, false, U'A', "liberation sans", true, true, false},
      {"nothing covers Hangul", {"Liberation Sans"}, false, false, U'\uAC00', std::nullopt, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = book.pick(c.families, c.bold, c.italic, c.ch);
    ASSERT_EQ(p.has_value(), c.family.has_value());
    if (!p) continue;
    const Face& f = book.faces()[p->face];
    EXPECT_EQ(f.names.front(), *c.family);
    EXPECT_EQ(p->substituted, c.substituted);
    EXPECT_EQ(f.bold, c.face_bold);
    EXPECT_EQ(f.italic, c.face_italic);
  }
}

TEST(FontBook, MemoryFontsAdvancesAndMissingFiles) {
  std::ifstream in(std::string(kLiberation) + "/LiberationSerif-Regular.ttf", std::ios::binary);
  const Bytes serif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(serif.empty());
  const std::vector<Bytes> memory = {Bytes(100, 'x'), serif};
  FontBook book(memory, std::vector<std::string>{kLiberation}, false);
  // Twelve faces from the folder plus the in-memory serif; the 100 bytes of x are not a font and
  // add nothing.
  ASSERT_EQ(book.faces().size(), 13u);  // the refused file adds nothing
  // Calibri is not installed, so whatever is picked is a substitute.
  const auto p = book.pick(families({"Calibri"}), false, false, U'A');
  ASSERT_TRUE(p);
  EXPECT_EQ(p->face, 0u);  // the in-memory face comes before every fallback family
  EXPECT_TRUE(p->substituted);
  EXPECT_FLOAT_EQ(book.advance(p->face, U'\uAC00', 10), 5);  // not mapped: half the size
  EXPECT_NEAR(book.advance(p->face, U'A', 2048), 1479, 1);   // Liberation Serif 'A' is 1479 units of 2048

  // A face whose file is gone covers nothing.
  TempDir dir;
  // A copy, so the file can be deleted after the book has listed it.
  fs::copy_file(std::string(kLiberation) + "/LiberationMono-Regular.ttf", dir.path() / "m.ttf");
  FontBook late(std::span<const Bytes>{}, std::vector<std::string>{dir.path().string()}, false);
  ASSERT_EQ(late.faces().size(), 1u);
  fs::remove(dir.path() / "m.ttf");
  // The face stays listed, but coverage and advances need the file: covers is false and the
  // advance falls back to half of size 12, that is 6.
  EXPECT_FALSE(late.covers(0, U'A'));
  EXPECT_FLOAT_EQ(late.advance(0, U'A', 12), 6);
}

TEST(FontBook, MetricTwinsAndKindsOfFace) {
  // Faces named as the book would find them on a full system, drawn from the Liberation files, so
  // the choice is checked whatever the machine has installed.
  const std::string dir = std::string(kLiberation) + "/";
  // Names, serif and monospace flags and ranges are set here rather than read from the files, so
  // only they steer the choice.
  const auto face = [&](const char* name, const char* file, bool serif = false, bool mono = false) {
    Face f;
    f.names = {name};
    f.source = dir + file;
    f.serif = serif;
    f.monospace = mono;
    f.unicode_ranges = {0xE0000AFF, 0x500078FF, 0x21, 0};  // Latin, Greek, Cyrillic: no East Asian block
    return f;
  };
  // Carlito and Caladea reuse Liberation files; only their names matter for twin lookup.
  const std::vector<Face> all = {
      face("carlito", "LiberationSans-Regular.ttf"),
      face("caladea", "LiberationSerif-Regular.ttf", true),
      face("liberation sans", "LiberationSans-Regular.ttf"),
      face("liberation sans narrow", "LiberationSans-Regular.ttf"),
      face("liberation serif", "LiberationSerif-Regular.ttf", true),
      face("liberation mono", "LiberationMono-Regular.ttf", false, true),
      face("dejavu sans", "LiberationSans-Regular.ttf"),
  };
  // Only faces of a kind by their classification, none of the named serif or monospaced families.
  const std::vector<Face> kinds_only = {
      face("dejavu sans", "LiberationSans-Regular.ttf"),
      face("plain serif", "LiberationSerif-Regular.ttf", true),
      face("plain mono", "LiberationMono-Regular.ttf", false, true),
  };
  struct Case {
    const char* name;
    const std::vector<Face>* faces;
    std::vector<std::string_view> families;
    std::string family;
  };
  // Known families go to their named twin; a family without one goes to a serif or monospaced face
  // when the family asked for is of that kind, by name or by flags, and otherwise to a sans face.
  // With two families, the twin of the second is used when the first has none.
  const Case cases[] = {
      {"Calibri is drawn in Carlito", &all, {"Calibri"}, "carlito"},
      {"Cambria in Caladea", &all, {"CAMBRIA"}, "caladea"},
      {"Arial in Liberation Sans", &all, {"Arial"}, "liberation sans"},
      {"Helvetica in Liberation Sans", &all, {"Helvetica"}, "liberation sans"},
      {"Arial Narrow in Liberation Sans Narrow", &all, {"Arial Narrow"}, "liberation sans narrow"},
      {"Times New Roman in Liberation Serif", &all, {"Times New Roman"}, "liberation serif"},
      {"Courier New in Liberation Mono", &all, {"Courier New"}, "liberation mono"},
      {"a monospaced family without a twin", &all, {"Consolas"}, "liberation mono"},
      {"a serif family without a twin", &all, {"Georgia"}, "liberation serif"},
      {"the twin of a later family", &all, {"Segoe UI", "Times New Roman"}, "liberation serif"},
      {"a sans family without a twin", &all, {"Segoe UI"}, "liberation sans"},
      {"a sans family named Gothic", &all, {"Century Gothic"}, "liberation sans"},
      {"serif by classification", &kinds_only, {"Book Antiqua"}, "plain serif"},
      {"monospaced by classification", &kinds_only, {"Lucida Console"}, "plain mono"},
      {"no twin installed", &kinds_only, {"Calibri"}, "dejavu sans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built straight from the faces, with no folder walk.
    FontBook book(*c.faces);
    const auto p = book.pick(c.families, false, false, U'A');
    ASSERT_TRUE(p);
    EXPECT_EQ(book.faces()[p->face].names.front(), c.family);
    EXPECT_TRUE(p->substituted);  // a twin still stands in for the font asked for
  }
}

TEST(FontBook, EastAsianTextFallsBackToAnyCoveringFace) {
  const char32_t han = U'\u6F22', kana = U'\u3042';
  // A caller's font folder: its face is in no fallback list, yet draws Chinese and Japanese text.
  FontBook book(std::span<const Bytes>{}, std::vector<std::string>{kLiberation, kWqy}, false);
  for (const char32_t ch : {han, kana}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(ch));
    // The twin of Times New Roman is passed over for these characters and the covering face is
    // used instead.
    const auto p = book.pick(families({"MS Mincho", "Times New Roman"}), false, false, ch);
    ASSERT_TRUE(p);
    EXPECT_EQ(book.faces()[p->face].names.front(), "wenquanyi micro hei");
    EXPECT_TRUE(p->substituted);
  }
  // Latin text still goes to the twin, not to the covering East Asian face.
  const auto latin = book.pick(families({"MS Mincho", "Times New Roman"}), false, false, U'A');
  ASSERT_TRUE(latin);
  EXPECT_EQ(book.faces()[latin->face].names.front(), "liberation serif");

  // The same font given in memory.
  std::ifstream in(std::string(kWqy) + "/wqy-microhei.ttc", std::ios::binary);
  const Bytes wqy((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(wqy.empty());
  // In memory, the WenQuanYi face takes index 0, ahead of the folder's faces.
  FontBook memory(std::vector<Bytes>{wqy}, std::vector<std::string>{kLiberation}, false);
  const auto m = memory.pick(families({"SimSun"}), false, false, han);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->face, 0u);
  EXPECT_TRUE(m->substituted);

  // A face whose Unicode ranges leave out the ideographs is not tried for them, whatever it holds.
  Face latin_only;
  latin_only.names = {"latin only"};
  latin_only.source = std::string(kWqy) + "/wqy-microhei.ttc";
  // The second range word, which holds the CJK ideograph bit, is zero.
  latin_only.unicode_ranges = {0xE0000AFF, 0, 0, 0};
  Face unknown = latin_only;
  unknown.names = {"says nothing"};
  // All-zero ranges are taken as saying nothing, so this face stays a candidate and the pick lands
  // on it, index 1, after latin_only is ruled out.
  unknown.unicode_ranges = {};
  FontBook ruled_out(std::vector<Face>{latin_only});
  EXPECT_FALSE(ruled_out.pick(families({"SimSun"}), false, false, han));
  FontBook unsaid(std::vector<Face>{latin_only, unknown});
  const auto u = unsaid.pick(families({"SimSun"}), false, false, han);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->face, 1u);
}

TEST(FontDiscovery, KindAndUnicodeRangesFromOs2) {
  struct Case {
    const char* name;
    std::array<std::uint8_t, 4> panose;  // family kind, serif style, weight, proportion
    bool serif, mono;
  };
  // PANOSE family kind 2 is Latin text; serif and monospace are read from serif style and
  // proportion only for that kind, so the decorative face with proportion 9 is neither.
  const Case cases[] = {
      {"Latin text with cove serifs", {2, 2, 6, 3}, true, false},
      {"Latin text, normal sans", {2, 11, 6, 4}, false, false},
      {"Latin text, monospaced", {2, 7, 4, 9}, false, true},
      {"serif style unknown", {2, 0, 5, 3}, false, false},
      {"decorative faces say nothing", {4, 2, 6, 9}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes os2 = os2_table(400, 0);
    // PANOSE starts at OS/2 byte 32; only its first four bytes are written here.
    std::copy(c.panose.begin(), c.panose.end(), os2.begin() + 32);
    os2[42 + 4] = 0x08;  // ulUnicodeRange2 bit 59: CJK ideographs
    const auto faces = faces_of(font(name_table({}), os2));
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].serif, c.serif);
    EXPECT_EQ(faces[0].monospace, c.mono);
    // The byte written above is the top byte of the second range word, read big-endian as
    // 0x08000000.
    EXPECT_EQ(faces[0].unicode_ranges, (std::array<std::uint32_t, 4>{0, 0x08000000, 0, 0}));
  }
}

TEST(FontBook, CollectionFaceCoversCjk) {
  FontBook book(std::span<const Bytes>{}, std::vector<std::string>{kWqy}, false);
  ASSERT_FALSE(book.faces().empty());
  // Named directly, so the pick is not a substitute.
  const auto p = book.pick(families({"WenQuanYi Micro Hei"}), false, false, U'\u6F22');
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->substituted);
  // The same face is also expected to cover Hangul.
  EXPECT_TRUE(book.covers(p->face, U'\uAC00'));
}

}  // namespace
}  // namespace quarn::raster
