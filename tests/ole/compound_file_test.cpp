// The compound-file reader over files built in code, broken ones included, and over real files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "ole/cfb_builder.h"
#include "ole/compound_file.h"

namespace quarn::ole {
namespace {

using testing::build_cfb;
using testing::CfbLayout;

// The i / 251 term matters: 7 * 512 is a multiple of 256, so without it every 512-byte sector
// would repeat and a misplaced sector would go unseen.
std::string pattern(std::size_t n, char seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7 + i / 251);
  return s;
}

// Copies the reader's bytes into a string so gtest can compare and print them.
std::string as_string(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

// WordDocument and CONTENTS take regular sectors, three streams take the mini stream, and "Empty"
// takes none. At 512 bytes this gives 35 sectors, 9 entries in 12 directory slots, and 14 mini
// sectors in 2 sectors, the counts the broken-file messages quote.
CfbLayout sample(std::uint32_t shift = 9) {
  return build_cfb({{"WordDocument", pattern(9000, 'a')},
                    {"1Table", pattern(700, 'b')},
                    {"\x05SummaryInformation", pattern(100, 'c')},
                    {"ObjectPool/_1/Ole", pattern(20, 'd')},
                    {"ObjectPool/_1/CONTENTS", pattern(5000, 'e')},
                    {"Empty", ""}},
                   shift);
}

// Every stream must read back byte for byte at both sector sizes.
TEST(CompoundFile, ReadsStreamsOfBothSectorSizes) {
  for (std::uint32_t shift : {9u, 12u}) {
    SCOPED_TRACE(shift);
    CfbLayout layout = sample(shift);
    auto file = CompoundFile::open(layout.bytes);
    ASSERT_TRUE(file) << file.error().message();
    struct Case {
      const char* path;
      std::string data;
    };
    const Case cases[] = {
        {"/WordDocument", pattern(9000, 'a')},
        {"/1Table", pattern(700, 'b')},
        {"/\x05SummaryInformation", pattern(100, 'c')},
        {"/ObjectPool/_1/Ole", pattern(20, 'd')},
        {"/ObjectPool/_1/CONTENTS", pattern(5000, 'e')},
        {"/Empty", ""},
        {"worddocument", pattern(9000, 'a')},  // case-insensitive, leading "/" optional
        {"/OBJECTPOOL/_1/ole", pattern(20, 'd')},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path);
      EXPECT_TRUE(file->exists(c.path));
      auto data = file->read_stream(c.path);
      ASSERT_TRUE(data) << data.error().message();
      EXPECT_EQ(as_string(*data), c.data);
    }
    // The root and storages exist, but a path going on below a stream does not.
    EXPECT_TRUE(file->exists("/ObjectPool"));
    EXPECT_TRUE(file->exists("/"));
    EXPECT_FALSE(file->exists("/Workbook"));
    EXPECT_FALSE(file->exists("/WordDocument/x"));
    auto missing = file->read_stream("/Workbook");
    ASSERT_FALSE(missing);
    // The error for an absent stream carries the path as asked.
    EXPECT_EQ(missing.error(), Error::missing_component("/Workbook"));
    auto storage = file->read_stream("/ObjectPool");
    ASSERT_FALSE(storage);
    // A storage exists yet cannot be read as a stream.
    EXPECT_EQ(storage.error().kind(), Error::Kind::MissingComponent);
  }
}

// Root children come in the builder's order, shorter names first, before the children of
// "/ObjectPool/_1"; the root itself is not among the paths.
TEST(CompoundFile, ListsPaths) {
  CfbLayout layout = sample();
  auto file = CompoundFile::open(layout.bytes);
  ASSERT_TRUE(file);
  std::vector<std::string> paths;
  for (const auto& [path, index] : file->paths()) paths.push_back(path);
  const std::vector<std::string> expected = {"/Empty", "/1Table", "/ObjectPool", "/WordDocument",
                                             "/\x05SummaryInformation", "/ObjectPool/_1", "/ObjectPool/_1/Ole",
                                             "/ObjectPool/_1/CONTENTS"};
  EXPECT_EQ(paths, expected);
  // Entry 0 is the root even though paths() leaves it out.
  EXPECT_EQ(file->entries()[0].type, EntryType::Root);
}

TEST(CompoundFile, FatBeyondTheHeaderDifat) {
  // 120 FAT sectors need a DIFAT sector: a stream of 120 * 128 * 512 bytes is about 7.5 MiB.
  CfbLayout layout = build_cfb({{"Big", pattern(120 * 128 * 512 - 300 * 512, 'z')}});
  // The stream's 15060 sectors need 119 FAT sectors, more than the header's 109 slots, so a DIFAT
  // sector must exist.
  ASSERT_GT(layout.difat_count, 0u);
  auto file = CompoundFile::open(layout.bytes);
  ASSERT_TRUE(file) << file.error().message();
  auto data = file->read_stream("/Big");
  ASSERT_TRUE(data) << data.error().message();
  EXPECT_EQ(as_string(*data), pattern(120 * 128 * 512 - 300 * 512, 'z'));

  // Byte 508 is the DIFAT sector's link slot. Two DIFAT sectors are declared and 127 more FAT
  // sectors than the first one lists, so the reader must follow the link and lands on the same
  // sector.
  layout.put32(layout.sector_offset(layout.difat_first) + 508, layout.difat_first);  // DIFAT links to itself
  layout.put32(72, 2);
  layout.put32(44, layout.fat_count + 127);  // and more FAT sectors are declared than it lists
  auto looped = CompoundFile::open(layout.bytes);
  ASSERT_FALSE(looped);
  // The error names the DIFAT sector reached a second time.
  EXPECT_EQ(looped.error().text(), "the DIFAT chain loops back to sector " + std::to_string(layout.difat_first));
}

// Each case plants one defect in the sample and names the message it must produce, either when opening
// or when reading the named stream.
TEST(CompoundFile, BrokenFiles) {
  // A case either fails the open or opens and fails reading its stream. Captureless lambdas
  // convert to the defect function pointer.
  struct Case {
    const char* name;
    void (*defect)(CfbLayout&);
    const char* stream;  // nullptr: the open fails
    std::string message;
  };
  // Messages follow the sample at 512 bytes. The directory spans sectors 1 to 3, and WordDocument
  // starts at sector 7 with 18 sectors. CONTENTS fills sectors 25 to 34, the mini stream's two
  // sectors are 5 and 6, and 1Table holds mini sectors 0 to 10. An 800-byte size needs 13 mini
  // sectors against 11 chained.
  const Case cases[] = {
      {"truncated below the header", [](CfbLayout& l) { l.bytes.resize(300); }, nullptr,
       "the file is 300 bytes, shorter than the 512-byte compound-file header"},
      {"signature only", [](CfbLayout& l) { l.bytes.resize(8); }, nullptr,
       "the file is 8 bytes, shorter than the 512-byte compound-file header"},
      {"bad sector shift", [](CfbLayout& l) { l.bytes[30] = 10; }, nullptr,
       "sector size 2^10 is not supported (512 or 4096 bytes expected)"},
      {"too many FAT sectors", [](CfbLayout& l) { l.put32(44, 1000000); }, nullptr,
       "the header declares 1000000 FAT sectors, the file holds 35 sectors"},
      {"FAT sector far away", [](CfbLayout& l) { l.put32(76, 5000); }, nullptr,
       "FAT sector 0 is sector 5000, beyond the 35 sectors of the file"},
      {"directory start far away", [](CfbLayout& l) { l.put32(48, 77777); }, nullptr,
       "the directory chain refers to sector 77777, beyond the 35 sectors of the file"},
      {"directory chain loops",
       [](CfbLayout& l) { l.put32(l.fat_entry_offset(l.dir_first + l.dir_count - 1), l.dir_first); }, nullptr,
       "the directory chain loops back to sector 1"},
      {"directory tree loops",
       [](CfbLayout& l) { l.put32(l.entry_offset(l.entry_index("WordDocument")) + 72, l.entry_index("1Table")); },
       nullptr, "directory entry 2 is reached twice: the directory tree loops"},
      {"directory link out of range", [](CfbLayout& l) { l.put32(l.entry_offset(0) + 76, 999); }, nullptr,
       "directory entry 0 links to entry 999, beyond the 12 entries"},
      {"root is not a root", [](CfbLayout& l) { l.bytes[l.entry_offset(0) + 66] = 1; }, nullptr,
       "the first directory entry is not the root storage"},
      {"mini stream runs out",
       [](CfbLayout& l) { l.put32(l.fat_entry_offset(l.mini_stream_first), 0xFFFFFFFE); }, nullptr,
       "the mini stream ends after 1 of its 2 sectors"},
      {"stream chain loops",
       [](CfbLayout& l) {
         // Links WordDocument's sixth sector back to its third, sector 9, so the chain cycles
         // before all 18 sectors are read.
         std::uint32_t s = l.start.at("WordDocument");
         l.put32(l.fat_entry_offset(s + 5), s + 2);
       },
       "/WordDocument", "stream \"WordDocument\" loops back to sector 9"},
      {"stream starts far away", [](CfbLayout& l) { l.put32(l.entry_offset(l.entry_index("WordDocument")) + 116, 900000); },
       "/WordDocument", "stream \"WordDocument\" refers to sector 900000, beyond the 35 sectors of the file"},
      {"stream runs into a free sector",
       [](CfbLayout& l) { l.put32(l.fat_entry_offset(l.start.at("WordDocument")), 0xFFFFFFFF); }, "/WordDocument",
       "stream \"WordDocument\" refers to a free-sector mark, beyond the 35 sectors of the file"},
      {"stream ends early",
       [](CfbLayout& l) { l.put32(l.fat_entry_offset(l.start.at("WordDocument") + 3), 0xFFFFFFFE); },
       "/WordDocument", "stream \"WordDocument\" ends after 4 of its 18 sectors"},
      {"huge stream size", [](CfbLayout& l) { l.put32(l.entry_offset(l.entry_index("WordDocument")) + 120, 0xFFFFFF00); },
       "/WordDocument", "stream \"WordDocument\" declares 4294967040 bytes, more than the file holds"},
      {"file cut inside a stream", [](CfbLayout& l) { l.bytes.resize(l.bytes.size() - 5000); }, "/ObjectPool/_1/CONTENTS",
       "stream \"CONTENTS\" refers to sector 26, beyond the 26 sectors of the file"},
      {"mini chain loops",
       [](CfbLayout& l) {
         std::uint32_t s = l.start.at("1Table");
         // 1Table's fourth mini sector links back to its first, mini sector 0.
         l.put32(l.sector_offset(l.mini_fat_first) + 4 * (s + 3), s);
       },
       "/1Table", "stream \"1Table\" loops back to mini sector 0"},
      {"mini sector far away",
       [](CfbLayout& l) { l.put32(l.entry_offset(l.entry_index("1Table")) + 116, 4000); }, "/1Table",
       "stream \"1Table\" refers to mini sector 4000, beyond the 14 mini sectors"},
      {"mini stream size beyond the mini stream",
       [](CfbLayout& l) { l.put32(l.entry_offset(l.entry_index("1Table")) + 120, 4000); }, "/1Table",
       "stream \"1Table\" declares 4000 bytes, more than the mini stream holds"},
      {"mini stream size beyond its chain",
       [](CfbLayout& l) { l.put32(l.entry_offset(l.entry_index("1Table")) + 120, 800); }, "/1Table",
       "stream \"1Table\" ends after 11 of its 13 mini sectors"},
  };
  // Each case starts from a fresh sample, so no defect carries into the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CfbLayout layout = sample();
    c.defect(layout);
    auto file = CompoundFile::open(layout.bytes);
    // With no stream named, the defect must stop the open. Otherwise the open must succeed and
    // only that stream's read may fail.
    if (!c.stream) {
      ASSERT_FALSE(file);
      EXPECT_EQ(file.error().kind(), Error::Kind::InvalidData);
      EXPECT_EQ(file.error().text(), c.message);
      continue;
    }
    ASSERT_TRUE(file) << file.error().message();
    auto data = file->read_stream(c.stream);
    ASSERT_FALSE(data);
    EXPECT_EQ(data.error().kind(), Error::Kind::InvalidData);
    EXPECT_EQ(data.error().text(), c.message);
  }
}

// Reads the same image through a file on disk. After the file is removed, opening it again must
// fail with an I/O NotFound.
TEST(CompoundFile, OpensOverAFile) {
  CfbLayout layout = sample();
  std::string path = ::testing::TempDir() + "/quarn_cfb_test.bin";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(layout.bytes.data(), static_cast<std::streamsize>(layout.bytes.size()));
  }
  auto source = FileSource::open(path);
  ASSERT_TRUE(source);
  auto file = CompoundFile::open(std::move(*source));
  ASSERT_TRUE(file) << file.error().message();
  // The lower-case name checks case-insensitive lookup through the file source too.
  EXPECT_TRUE(file->exists("/1table"));
  auto data = file->read_stream("/WordDocument");
  ASSERT_TRUE(data);
  EXPECT_EQ(as_string(*data), pattern(9000, 'a'));
  std::remove(path.c_str());

  auto missing = FileSource::open(path);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), Error::Kind::Io);
  EXPECT_EQ(missing.error().io_kind(), IoKind::NotFound);
}

}  // namespace
}  // namespace quarn::ole

namespace quarn::ole {
namespace {

// A file that cannot be opened yields an empty string, which the size assertion below catches.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Files written by LibreOffice: every stream lists and reads, and the main stream starts as its format
// says.
TEST(CompoundFile, RealFiles) {
  // The data directory comes from the environment; without it the test fails instead of skipping.
  const char* dir = std::getenv("QUARN_TEST_DATA");
  ASSERT_NE(dir, nullptr);
  struct Case {
    const char* file;
    const char* main_stream;
    std::uint16_t first_word;  // wIdent, BOF record id, or the first record's version/instance
    std::size_t stream_count;
  };
  const Case cases[] = {
      {"sample.doc", "/WordDocument", 0xA5EC, 6},
      {"sample.xls", "/Workbook", 0x0809, 5},
      {"sample.ppt", "/PowerPoint Document", 0x000F, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string bytes = read_file(std::string(dir) + "/ole/" + c.file);
    ASSERT_FALSE(bytes.empty());
    auto file = CompoundFile::open(bytes);
    ASSERT_TRUE(file) << file.error().message();
    std::size_t streams = 0;
    // Counts and reads only stream entries, each by its directory index, and each read must return
    // exactly its declared size.
    for (const auto& [path, index] : file->paths()) {
      SCOPED_TRACE(path);
      if (file->entries()[index].type != EntryType::Stream) continue;
      ++streams;
      auto data = file->read_entry(index);
      ASSERT_TRUE(data) << data.error().message();
      EXPECT_EQ(data->size(), file->entries()[index].size);
    }
    EXPECT_EQ(streams, c.stream_count);
    // A lower-case lookup of the summary stream in a file the builder did not write.
    EXPECT_TRUE(file->exists("/\x05summaryinformation"));
    auto main = file->read_stream(c.main_stream);
    ASSERT_TRUE(main);
    ASSERT_GE(main->size(), 2u);
    // The main stream's first two bytes, read little-endian, must equal the expected first word.
    EXPECT_EQ((*main)[0] | ((*main)[1] << 8), c.first_word);
  }
}

}  // namespace
}  // namespace quarn::ole
