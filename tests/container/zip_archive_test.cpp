// The archive reader: names, lookups, bounded reads and the conversion of its failures.
#include <gtest/gtest.h>

#include "container/zip_archive.h"
#include "support/zip_builder.h"

#include <zlib.h>

#include <fmt/format.h>

namespace quarn::container {
namespace {

using test_support::ZipBuilder;
using test_support::ZipEntry;

TEST(ZipArchive, ListsDecodedNamesInDirectoryOrderAndFindsExactNames) {
  ZipBuilder b;
  // The third name holds a byte that is not valid UTF-8 and is expected back decoded. The fourth
  // is expected back byte for byte. The directory entry "a/" stays in the list even though it is
  // empty.
  b.add("b.xml", "1").add("a/", "").add(std::string("caf\x82.txt"), "2").add("\xC3\xA9t\xC3\xA9.xml", "3");
  const auto bytes = b.build();
  auto zip = ZipArchive::open_memory(bytes);
  ASSERT_TRUE(zip) << zip.error().message();
  const std::vector<std::string> expected = {"b.xml", "a/", "caf\xC3\xA9.txt", "\xC3\xA9t\xC3\xA9.xml"};
  EXPECT_EQ(zip->names(), expected);
  // find matches the decoded name and returns its position in directory order.
  EXPECT_EQ(zip->find("caf\xC3\xA9.txt"), 2u);
  // Lookup is exact. Neither a change of case nor a leading slash finds "b.xml".
  EXPECT_EQ(zip->find("B.xml"), std::nullopt);
  EXPECT_EQ(zip->find("/b.xml"), std::nullopt);
}

TEST(ZipArchive, DecodesEveryCodePage437Byte) {
  // Each byte maps to its own UTF-8 sequence. Plain ASCII passes through unchanged, as the next
  // line shows.
  EXPECT_EQ(decode_entry_name("\x80\x9E\xB0\xE1\xFF"), "\xC3\x87\xE2\x82\xA7\xE2\x96\x91\xC3\x9F\xC2\xA0");
  EXPECT_EQ(decode_entry_name("plain"), "plain");
}

TEST(ZipArchive, ReadsStoredDeflatedAndEmptyEntries) {
  const std::string big(100000, 'x');
  ZipBuilder b;
  // The 100,000-byte entry is deflated so that inflation runs through more than one small step.
  // Empty entries are checked both stored and deflated.
  b.add("stored", "hello").add_deflated("deflated", big).add("empty", "").add_deflated("empty-deflated", "");
  // An empty stored entry relabelled as deflated holds no compressed bytes at all. The reader must
  // still return it as empty text.
  b.add("deflated without a byte", "").last().method = 8;
  const auto bytes = b.build();
  auto zip = ZipArchive::open_memory(bytes);
  ASSERT_TRUE(zip);
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {{"stored", "hello"},
                        {"deflated", big},
                        {"empty", ""},
                        {"empty-deflated", ""},
                        {"deflated without a byte", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // find is dereferenced without a check, because every name in the cases was added above.
    auto text = zip->read_text(*zip->find(c.name));
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(*text, c.content);
  }
}

TEST(ZipArchive, RefusesBrokenEntries) {
  struct Case {
    const char* name;
    ZipEntry entry;
    Error::Kind kind;
    std::string message;
  };
  // 4000 bytes is enough for a CRC mismatch to be found only after real data has been read, for
  // both stored and deflated entries.
  const std::string data(4000, 'a');
  auto entry = [&](bool deflate) {
    ZipEntry e;
    e.name = "part";
    e.data = data;
    e.deflate = deflate;
    return e;
  };
  std::vector<Case> cases;
  {
    ZipEntry e = entry(false);
    e.corrupt_crc = true;
    cases.push_back({"stored CRC mismatch", e, Error::Kind::Io, "I/O error: Invalid checksum"});
  }
  {
    ZipEntry e = entry(true);
    e.corrupt_crc = true;
    cases.push_back({"deflated CRC mismatch", e, Error::Kind::Io, "I/O error: Invalid checksum"});
  }
  {
    ZipEntry e = entry(false);
    e.encrypted = true;
    cases.push_back({"encrypted", e, Error::Kind::Encrypted, "Document is encrypted"});
  }
  // Each method number is refused with the number quoted in the message, including 1, which is
  // neither stored nor deflated.
  for (std::uint16_t m : {12, 14, 93, 95, 1}) {
    ZipEntry e = entry(false);
    e.method = m;
    cases.push_back({"method", e, Error::Kind::Zip,
                     "ZIP archive error: compression method not supported: " + std::to_string(m)});
  }
  {
    ZipEntry e = entry(true);
    // The entry inflates to 4000 bytes while declaring 100. Reading stops once it passes the
    // declared size.
    e.declared_size = 100;
    cases.push_back({"inflates past declared size", e, Error::Kind::Zip,
                     "ZIP archive error: entry part inflates past its declared 100 bytes"});
  }
  {
    ZipEntry e = entry(true);
    // 2,147,483,647 bytes exceeds the reader's limit of 1,073,741,824 named in the message, so the
    // entry is refused before any inflation.
    e.declared_size = 0x7FFFFFFF;
    cases.push_back({"declared size beyond deflate's ratio", e, Error::Kind::Zip,
                     "ZIP archive error: entry part declares 2147483647 bytes, more than the limit of 1073741824"});
  }
  {
    ZipEntry e = entry(true);
    // 30,000,000 bytes is under that limit but far more than about 4000 compressed bytes could
    // inflate to. Only the kind of error is checked, since the message is left empty.
    e.declared_size = 30000000;
    cases.push_back({"declared size beyond deflate's ratio", e, Error::Kind::Zip, ""});
  }
  {
    ZipEntry e = entry(false);
    e.declared_size = 5000;
    cases.push_back({"stored sizes disagree", e, Error::Kind::Zip,
                     "ZIP archive error: stored entry part declares 5000 bytes but holds 4000"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZipBuilder b;
    // The broken entry is always at index 1, behind a good entry at index 0 that is read
    // afterwards.
    b.add("ok", "fine").add(c.entry);
    const auto bytes = b.build();
    auto zip = ZipArchive::open_memory(bytes);
    ASSERT_TRUE(zip) << zip.error().message();
    auto read = zip->read(1);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind(), c.kind) << read.error().message();
    if (!c.message.empty()) {
      EXPECT_EQ(read.error().message(), c.message);
    }
    // A failed read leaves the archive usable.
    auto ok = zip->read_text(0);
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, "fine");
  }
}

// Reads a stream to its end `chunk` bytes at a time, then once more to see that the end holds.
Result<std::string> drain(EntryStream& stream, std::size_t chunk) {
  std::string out;
  std::vector<char> buffer(chunk);
  for (;;) {
    auto n = stream.read(buffer.data(), buffer.size());
    // Errors pass through unchanged so that a caller can compare them with those of a whole read.
    if (!n) return make_error(n.error());
    if (*n == 0) break;
    // A read never returns more bytes than it was asked for.
    EXPECT_LE(*n, chunk);
    out.append(buffer.data(), *n);
  }
  auto again = stream.read(buffer.data(), buffer.size());
  if (!again) return make_error(again.error());
  // Once a stream has reported its end, it keeps reporting zero bytes.
  EXPECT_EQ(*again, 0u);
  return out;
}

// Text that deflate cannot shrink to nothing, so a cut in its compressed form loses data.
std::string varied_text(std::size_t size) {
  std::string out;
  out.reserve(size);
  // A fixed seed makes the text identical on every run. The bits from 16 upward of each state pick
  // one of 26 lowercase letters.
  std::uint32_t x = 12345;
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    out.push_back(static_cast<char>('a' + (x >> 16) % 26));
  }
  return out;
}

TEST(ZipArchive, StreamsEntriesInPiecesWithTheChecksOfAWholeRead) {
  const std::string text = varied_text(20000);
  const std::string compressed = test_support::deflate_raw(text);
  const auto crc_of = [](std::string_view data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  };
  struct Case {
    const char* name;
    ZipEntry entry;
    std::optional<Error::Kind> fails;  // none: the entry reads back as `text`
  };
  auto entry = [&](bool deflate) {
    ZipEntry e;
    e.name = "part";
    e.data = text;
    e.deflate = deflate;
    return e;
  };
  std::vector<Case> cases;
  cases.push_back({"stored", entry(false), std::nullopt});
  cases.push_back({"deflated", entry(true), std::nullopt});
  {
    ZipEntry e = entry(false);
    e.corrupt_crc = true;
    cases.push_back({"stored CRC mismatch", e, Error::Kind::Io});
  }
  {
    ZipEntry e = entry(true);
    e.corrupt_crc = true;
    cases.push_back({"deflated CRC mismatch", e, Error::Kind::Io});
  }
  {
    ZipEntry e;
    e.name = "part";
    // Only half of the compressed data is kept, while the CRC and declared size are those of the
    // whole text. The only fault is the data running out early, which surfaces as an I/O error.
    e.data = compressed.substr(0, compressed.size() / 2);
    e.raw_crc = crc_of(text);
    e.declared_size = static_cast<std::uint32_t>(text.size());
    e.deflate = true;
    cases.push_back({"deflate data cut in half", e, Error::Kind::Io});
  }
  {
    ZipEntry e = entry(true);
    // These three cases declare a size one byte off in either direction, deflated or stored. Each
    // must be caught as a ZIP error, even when the pieces are too small to show the difference
    // until the end.
    e.declared_size = static_cast<std::uint32_t>(text.size() - 1);
    cases.push_back({"declares a byte less than it inflates to", e, Error::Kind::Zip});
  }
  {
    ZipEntry e = entry(true);
    e.declared_size = static_cast<std::uint32_t>(text.size() + 1);
    cases.push_back({"declares a byte more than it inflates to", e, Error::Kind::Zip});
  }
  {
    ZipEntry e = entry(false);
    e.declared_size = static_cast<std::uint32_t>(text.size() + 1);
    cases.push_back({"stored, declares a byte more than it holds", e, Error::Kind::Zip});
  }
  {
    ZipEntry e = entry(true);
    e.encrypted = true;
    cases.push_back({"encrypted", e, Error::Kind::Encrypted});
  }
  {
    ZipEntry e = entry(false);
    e.method = 12;
    cases.push_back({"bzip2", e, Error::Kind::Zip});
  }
  for (const Case& c : cases) {
    ZipBuilder b;
    b.add("ok", "fine").add(c.entry);
    const auto bytes = b.build();
    auto zip = ZipArchive::open_memory(bytes);
    ASSERT_TRUE(zip) << zip.error().message();
    const auto whole = zip->read_text(1);
    // The pieces range from one byte up to 1 MiB. At 1 MiB the 20,000-byte text comes back in a
    // single read, so streaming is checked at both extremes.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4093}, std::size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(chunk));
      auto stream = zip->open_stream(1);
      // Opening the stream can itself fail (encrypted, bzip2). Its error then stands in for the
      // drained result, so that it is compared with the whole read in the same way.
      Result<std::string> got = stream ? drain(*stream, chunk) : make_error(stream.error());
      if (!c.fails) {
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_EQ(*got, text);
        // For entries that read well, the declared size the stream reports equals the text's
        // length.
        EXPECT_EQ(stream->declared_size(), text.size());
        ASSERT_TRUE(whole);
        EXPECT_EQ(*whole, text);
        continue;
      }
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().kind(), *c.fails) << got.error().message();
      // A stream refuses what a whole read refuses, with the same words.
      ASSERT_FALSE(whole);
      EXPECT_EQ(got.error(), whole.error());
      // And it keeps refusing once it has failed.
      if (stream) {
        char byte = 0;
        // A stream that has already failed is read once more. It must return the same error rather
        // than data or a clean end.
        auto again = stream->read(&byte, 1);
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error(), got.error());
      }
    }
    // The archive stays usable, and a stream outlives a move of its archive.
    auto ok = zip->open_stream(0);
    ASSERT_TRUE(ok);
    // The archive is moved while stream ok is still open. Draining ok afterwards shows that the
    // stream does not depend on the archive staying where it was.
    ZipArchive moved = std::move(*zip);
    auto fine = drain(*ok, 3);
    ASSERT_TRUE(fine);
    EXPECT_EQ(*fine, "fine");
  }
}

TEST(ZipArchive, StreamRefusesAnEntryBeyondItsLimit) {
  ZipBuilder b;
  b.add_deflated("big", std::string(5000, 'x'));
  const auto bytes = b.build();
  auto zip = ZipArchive::open_memory(bytes);
  ASSERT_TRUE(zip);
  // The limit is inclusive. 5000 bytes against a limit of 4999 is refused on opening, while a
  // limit of exactly 5000 is accepted at 617.
  auto stream = zip->open_stream(0, 4999);
  ASSERT_FALSE(stream);
  EXPECT_EQ(stream.error().message(), "ZIP archive error: entry big declares 5000 bytes, more than the limit of 4999");
  // The archive holds only entry 0, so index 1 is refused.
  EXPECT_FALSE(zip->open_stream(1));
  EXPECT_TRUE(zip->open_stream(0, 5000));
}

// The archive in a temporary file, opened through open_file.
Result<ZipArchive> open_as_file(const std::vector<std::uint8_t>& bytes) {
  // When the temporary file cannot be created or filled, the test is marked failed, any opened
  // file is closed, and an error is returned so that the caller's assertion stops the test.
  std::FILE* f = std::tmpfile();
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    ADD_FAILURE() << "no temporary file";
    if (f != nullptr) std::fclose(f);
    return make_error(Error::zip("no temporary file"));
  }
  return ZipArchive::open_file(f);
}

TEST(ZipArchive, ReadsArchivesAsProducersWriteThemFromMemoryAndFiles) {
  const std::string text = varied_text(70000);
  auto entries = [&](ZipBuilder& b, bool descriptors) {
    b.add("[Content_Types].xml", "<Types/>").add_deflated("word/document.xml", text);
    // b.last() is the deflated document here and stored.bin at 637. Only those two entries carry
    // data descriptors, so one archive mixes entries with and without them.
    b.last().data_descriptor = descriptors;
    b.add("docProps/", "").add("stored.bin", text.substr(0, 999));
    b.last().data_descriptor = descriptors;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  auto add_case = [&](const char* name, auto configure, bool descriptors) {
    ZipBuilder b;
    entries(b, descriptors);
    configure(b);
    cases.push_back({name, b.build()});
  };
  add_case("plain", [](ZipBuilder&) {}, false);
  add_case("data descriptors after each entry", [](ZipBuilder&) {}, true);
  add_case("ZIP64 sizes and offsets", [](ZipBuilder& b) { b.zip64(); }, false);
  add_case("ZIP64 with data descriptors", [](ZipBuilder& b) { b.zip64(); }, true);
  // The comment holds the bytes of an end record signature, so the reader must not take the first
  // match it finds as the end record.
  add_case("a comment holding an end record signature",
           [](ZipBuilder& b) { b.comment(std::string("note PK\x05\x06") + " and more" + std::string(40, 'c')); },
           false);
  // 5000 bytes before the first entry, so the entries do not start at offset zero.
  add_case("a program before the first entry", [](ZipBuilder& b) { b.prefix(std::string(5000, '\x7f')); }, false);
  const std::vector<std::string> names = {"[Content_Types].xml", "word/document.xml", "docProps/", "stored.bin"};
  const std::vector<std::string> contents = {"<Types/>", text, "", text.substr(0, 999)};
  for (const Case& c : cases) {
    for (const bool from_file : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (from_file ? ", from a file" : ", from memory"));
      auto zip = from_file ? open_as_file(c.bytes) : ZipArchive::open_memory(c.bytes);
      ASSERT_TRUE(zip) << zip.error().message();
      EXPECT_EQ(zip->names(), names);
      for (std::size_t i = 0; i < names.size(); ++i) {
        auto whole = zip->read(i);
        ASSERT_TRUE(whole) << whole.error().message();
        EXPECT_EQ(std::string(whole->begin(), whole->end()), contents[i]);
        auto info = zip->info(i);
        ASSERT_TRUE(info);
        // info reports the uncompressed size, including 0 for the directory entry and 70,000 for
        // the deflated document.
        EXPECT_EQ(info->size, contents[i].size());
      }
      // Two streams over one archive read in turns, each from its own place.
      auto big = zip->open_stream(1);
      auto small = zip->open_stream(3);
      ASSERT_TRUE(big && small);
      std::string got_big, got_small;
      char buffer[333];
      // The two streams take turns reading 333 bytes each until a round in which both return zero.
      // The document needs 211 reads (70,000 / 333 rounded up). The 999-byte entry needs exactly 3
      // reads, then returns zero while the other stream keeps going.
      for (bool more = true; more;) {
        more = false;
        for (auto [stream, got] : {std::pair{&*big, &got_big}, std::pair{&*small, &got_small}}) {
          auto n = stream->read(buffer, sizeof buffer);
          ASSERT_TRUE(n) << n.error().message();
          got->append(buffer, *n);
          more = more || *n != 0;
        }
      }
      EXPECT_EQ(got_big, text);
      EXPECT_EQ(got_small, contents[3]);
    }
  }
}

// Writes a 16-bit value in little-endian order, as ZIP fields are stored. .at() throws when the
// offset lies past the buffer.
void put16_at(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b.at(at) = static_cast<std::uint8_t>(v);
  b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}
// Writes a 32-bit little-endian value as its low half followed by its high half.
void put32_at(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  put16_at(b, at, v & 0xFFFF);
  put16_at(b, at + 2, v >> 16);
}

TEST(ZipArchive, RefusesDamagedDirectoriesAndLocalHeaders) {
  const std::string text = varied_text(3000);
  ZipBuilder b;
  b.add("a.xml", "<a/>").add_deflated("b.xml", text);
  const std::vector<std::uint8_t> valid = b.build();
  // The archive has no comment, so its 22-byte end record fills the last 22 bytes. The directory's
  // offset is read from the record at +16. Only the low two bytes are needed for so small an
  // archive.
  const std::size_t end = valid.size() - 22;
  const std::size_t directory = valid[end + 16] | valid[end + 17] << 8;
  // a.xml's directory entry is 46 fixed bytes plus its five-byte name, so b.xml's entry starts
  // right after.
  const std::size_t second_entry = directory + 46 + 5;  // the directory entry of b.xml
  // a.xml's local entry is a 30-byte header, a five-byte name and four bytes of data, so b.xml's
  // local header starts at byte 39.
  const std::size_t second_local = 30 + 5 + 4;           // its local header
  // Building from a copy leaves b, and the offsets taken from valid, unchanged. The 20-byte ZIP64
  // locator sits just before the 22-byte end record.
  const std::vector<std::uint8_t> zip64 = ZipBuilder(b).zip64().build();
  const std::size_t locator = zip64.size() - 22 - 20;

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    Error::Kind kind;
    bool on_open;  // refused on opening, else on reading b.xml
  };
  std::vector<Case> cases;
  auto with = [&](const char* name, Error::Kind kind, bool on_open, auto defect) {
    std::vector<std::uint8_t> bytes = valid;
    defect(bytes);
    cases.push_back({name, std::move(bytes), kind, on_open});
  };
  const auto Zip = Error::Kind::Zip;
  with("end record cut short", Zip, true, [](auto& v) { v.pop_back(); });
  // The directory offset at +16 is pointed one byte past the start of the end record.
  with("directory starts past its end record", Zip, true, [&](auto& v) { put32_at(v, end + 16, end + 1); });
  with("directory runs past its end record", Zip, true, [&](auto& v) { put32_at(v, end + 12, 0x7FFFFFFF); });
  with("more entries than the directory holds", Zip, true, [&](auto& v) {
    // Both entry counts are set to 65,520, far more than the directory holds.
    put16_at(v, end + 8, 0xFFF0);
    put16_at(v, end + 10, 0xFFF0);
  });
  // The count for this disk (+8) now says 1, while the total count (+10) still says 2.
  with("entry counts disagree", Zip, true, [&](auto& v) { put16_at(v, end + 8, 1); });
  with("a second disk", Error::Kind::UnsupportedFormat, true, [&](auto& v) { put16_at(v, end + 4, 1); });
  with("directory entry without its signature", Zip, true, [&](auto& v) { v[second_entry] = 'X'; });
  with("directory entry name past the directory", Zip, true,
       [&](auto& v) { put16_at(v, second_entry + 28, 0xFFFF); });
  // These cases leave the directory consistent, so the archive opens. They fail only when b.xml is
  // read. Its local header offset (+42) is pointed far outside the archive.
  with("local header outside the archive", Zip, false, [&](auto& v) { put32_at(v, second_entry + 42, 0xFFFFFF00); });
  with("no local header where the directory says", Zip, false,
       [&](auto& v) { put32_at(v, second_entry + 42, second_local + 1); });
  with("local name runs the data past the end", Zip, false,
       [&](auto& v) { put16_at(v, second_local + 26, 0xFFFF); });
  with("compressed size larger than the archive", Zip, false,
       [&](auto& v) { put32_at(v, second_entry + 20, 0x7FFFFFFF); });
  with("local extra field runs the data into the directory", Zip, false,
       [&](auto& v) { put16_at(v, second_local + 28, 8); });
  with("compressed data damaged", Error::Kind::Io, false, [&](auto& v) {
    // Overwrites 8 bytes at the start of b.xml's compressed data, right after its 30-byte header
    // and five-byte name. This is reported as an I/O error, not a ZIP error.
    std::fill(v.begin() + second_local + 30 + 5, v.begin() + second_local + 30 + 5 + 8, 0xFF);
  });
  {
    std::vector<std::uint8_t> bytes = zip64;
    // The ZIP64 record's offset at +8 of the locator is set past the archive's end.
    put32_at(bytes, locator + 8, 0xFFFFFF00);
    cases.push_back({"ZIP64 locator pointing outside the archive", std::move(bytes), Zip, true});
  }
  {
    std::vector<std::uint8_t> bytes = zip64;
    // Offset 0 points at a.xml's local header instead of a ZIP64 record.
    put32_at(bytes, locator + 8, 0);
    cases.push_back({"ZIP64 locator pointing at no ZIP64 record", std::move(bytes), Zip, true});
  }
  for (const Case& c : cases) {
    for (const bool from_file : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (from_file ? ", from a file" : ", from memory"));
      auto zip = from_file ? open_as_file(c.bytes) : ZipArchive::open_memory(c.bytes);
      if (c.on_open) {
        ASSERT_FALSE(zip);
        EXPECT_EQ(zip.error().kind(), c.kind) << zip.error().message();
        continue;
      }
      ASSERT_TRUE(zip) << zip.error().message();
      auto read = zip->read(1);
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().kind(), c.kind) << read.error().message();
      auto stream = zip->open_stream(1);
      // A stream must refuse b.xml with the same error as the whole read, and a.xml must still
      // read afterwards.
      Result<std::string> streamed = stream ? drain(*stream, 100) : make_error(stream.error());
      ASSERT_FALSE(streamed);
      EXPECT_EQ(streamed.error(), read.error());
      auto first = zip->read(0);
      ASSERT_TRUE(first) << first.error().message();
    }
  }
}

// Each archive here is valid entry by entry, but two of its entries, or an entry and the directory
// or end record, claim the same bytes: such an archive is refused on opening.
TEST(ZipArchive, RefusesEntriesThatShareBytes) {
  const std::string text = varied_text(3000);
  ZipBuilder b;
  b.add("a.xml", "<a/>").add_deflated("b.xml", text);
  const std::vector<std::uint8_t> valid = b.build();
  const std::size_t end = valid.size() - 22;
  const std::size_t directory = valid[end + 16] | valid[end + 17] << 8;
  const std::size_t first_entry = directory;             // the directory entry of a.xml
  const std::size_t second_entry = directory + 46 + 5;  // of b.xml
  // b.xml's compressed size, from +20 of its directory entry. Its low two bytes hold the whole
  // value for 3000 bytes of input.
  const std::size_t compressed = valid[second_entry + 20] | valid[second_entry + 21] << 8;

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string message;
  };
  std::vector<Case> cases;
  {
    ZipBuilder shared(b);
    for (const char* name : {"c.xml", "d.xml"}) {
      ZipEntry e;
      e.name = name;
      // Two more directory entries point at b.xml's local entry (index 1), which starts at byte
      // 39.
      e.shares_local_of = 1;
      shared.add(std::move(e));
    }
    cases.push_back({"directory entries on one local entry", shared.build(),
                     "entry b.xml and entry c.xml overlap at byte 39"});
  }
  cases.push_back({"entries quoted inside each other",
                   ZipBuilder(b).quoted_chain({"q1", "q2", "q3"}, text).build(),
                   fmt::format("entry q1 and entry q2 overlap at byte {}", 39 + 30 + 5 + compressed + 30 + 2 + 5)});
  auto patched = [&](const char* name, std::string message, auto defect) {
    std::vector<std::uint8_t> bytes = valid;
    defect(bytes);
    cases.push_back({name, std::move(bytes), std::move(message)});
  };
  patched("data running into the next entry", "entry a.xml and entry b.xml overlap at byte 39",
          [&](auto& v) { put32_at(v, first_entry + 20, 10); });
  // b.xml's local header, name and data end where the directory starts; its data one byte longer.
  patched("data running into the directory",
          fmt::format("entry b.xml and the central directory overlap at byte {}", directory),
          [&](auto& v) { put32_at(v, second_entry + 20, compressed + 5 + 1); });
  patched("a local header inside the directory",
          fmt::format("the central directory and entry a.xml overlap at byte {}", directory + 4),
          [&](auto& v) { put32_at(v, first_entry + 42, directory + 4); });
  {
    // The comment follows the end record, so the record stays at offset end, which was taken from
    // the plain archive, and a.xml's local header can be pointed at it.
    std::vector<std::uint8_t> bytes = ZipBuilder(b).comment(std::string(100, 'c')).build();
    put32_at(bytes, first_entry + 42, end);
    cases.push_back({"a local header on the end record", std::move(bytes),
                     fmt::format("entry a.xml and the end records overlap at byte {}", end)});
  }
  for (const Case& c : cases) {
    for (const bool from_file : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (from_file ? ", from a file" : ", from memory"));
      auto zip = from_file ? open_as_file(c.bytes) : ZipArchive::open_memory(c.bytes);
      ASSERT_FALSE(zip);
      EXPECT_EQ(zip.error().kind(), Error::Kind::Zip);
      EXPECT_EQ(zip.error().message(), "ZIP archive error: Zip archive inconsistent: " + c.message);
    }
  }
}

// Past 65,535 entries an archive without ZIP64 keeps only the low 16 bits of its entry count, or
// the largest count the field holds: every entry in the directory is read all the same.
TEST(ZipArchive, ReadsEveryEntryOfADirectoryPast65535Entries) {
  constexpr std::size_t kEntries = 70005;
  ZipBuilder b;
  b.add("[Content_Types].xml", "<Types/>");
  // The loop adds entries 1 through 70,003. With the first and last entries added around it, the
  // archive holds 70,005 entries.
  for (std::size_t i = 1; i + 1 < kEntries; ++i) b.add("f/" + std::to_string(i), "");
  b.add_deflated("word/document.xml", "<w:document/>");
  const std::vector<std::uint8_t> wrapped = b.build();
  const std::size_t end = wrapped.size() - 22;
  // Without ZIP64, the end record's count wraps: 70,005 mod 65,536 is 4,469.
  ASSERT_EQ(wrapped[end + 10] | wrapped[end + 11] << 8, kEntries % 65536);
  std::vector<std::uint8_t> saturated = wrapped;
  // The second archive instead sets both counts to the field's largest value, 65,535.
  put16_at(saturated, end + 8, 0xFFFF);
  put16_at(saturated, end + 10, 0xFFFF);

  struct Case {
    const char* name;
    const std::vector<std::uint8_t>* bytes;
  };
  for (const Case& c : {Case{"counts wrapped", &wrapped}, Case{"counts saturated", &saturated}}) {
    for (const bool from_file : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (from_file ? ", from a file" : ", from memory"));
      auto zip = from_file ? open_as_file(*c.bytes) : ZipArchive::open_memory(*c.bytes);
      ASSERT_TRUE(zip) << zip.error().message();
      ASSERT_EQ(zip->size(), kEntries);
      // Index 0 is the content types part, so the entry at index 65,535 is "f/65535". It lies
      // right at the point where the 16-bit count would stop.
      EXPECT_EQ(zip->names()[65535], "f/65535");
      // The deflated document is the last entry, at index 70,004, past both the wrapped count and
      // the saturated count.
      ASSERT_EQ(zip->find("word/document.xml"), kEntries - 1);
      auto main = zip->read_text(kEntries - 1);
      ASSERT_TRUE(main) << main.error().message();
      EXPECT_EQ(*main, "<w:document/>");
    }
  }
}

TEST(ZipArchive, RefusesWhatIsNotAnArchive) {
  // The inputs are: nothing; only four bytes; and 23 bytes of text, one more than the smallest end
  // record, with no end record among them.
  const std::vector<std::vector<std::uint8_t>> inputs = {
      {},
      {0x50, 0x4B, 0x03, 0x04},
      {'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p', ' ', 'f', 'i', 'l', 'e', ' ', 'a', 't', ' ', 'a', 'l', 'l', '!', '!'},
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.size());
    auto zip = ZipArchive::open_memory(input);
    ASSERT_FALSE(zip);
    EXPECT_EQ(zip.error().kind(), Error::Kind::Zip) << zip.error().message();
  }
}

TEST(ZipArchive, ConvertsReaderFailures) {
  using C = ZipFailure::Category;
  struct Case {
    ZipFailure failure;
    std::string message;
  };
  const Case cases[] = {
      {{C::Io, "", IoError{IoKind::NotFound, "gone"}}, "I/O error: gone"},
      {{C::Invalid, "Not a zip archive", {}}, "ZIP archive error: Not a zip archive"},
      {{C::Unsupported, "Password required to decrypt file", {}}, "Document is encrypted"},
      {{C::Unsupported, "Password required to decrypt filE", {}}, "Unsupported format: Password required to decrypt filE"},
      {{C::NotFound, "whatever", {}}, "Missing component: entry not present in archive"},
      {{C::WrongPassword, "Wrong password provided", {}}, "Document is encrypted"},
      {{C::Other, "compression method not supported: 12", {}}, "ZIP archive error: compression method not supported: 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(zip_failure_to_error(c.failure).message(), c.message);
  }
  // The I/O kind of the reader's failure is kept on the converted error, not only in its text.
  EXPECT_EQ(zip_failure_to_error({C::Io, "", IoError{IoKind::NotFound, "gone"}}).io_kind(), IoKind::NotFound);
}

}  // namespace
}  // namespace quarn::container
