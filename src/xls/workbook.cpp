// The workbook frame: the stream, its first BOF, the globals and the sheet list.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <variant>

#include "legacy/codepage.h"
#include "legacy/summary.h"
#include "model/nul_characters.h"
#include "ole/compound_file.h"
#include "sheet/dates.h"
#include "text/decimal.h"
#include "xls/parser.h"
#include "xls/try.h"

namespace quarn::xls {
namespace parser {
namespace {

using records::Cursor;
using records::invalid;
using records::Record;
using records::Records;

using namespace records::ids;

// Caps only the up-front reservation for the shared string table, so a huge declared count cannot
// allocate a huge buffer before any string is read; the vector still grows past it as strings are
// pushed.
constexpr std::size_t kMaxSharedStringReserve = 0x100000;

// A text of the globals: raw 8-bit bytes, decoded once the code page is known, or decoded text.
using Text = std::variant<std::vector<std::uint8_t>, std::string>;

// The decoded text; a decoded `text` is moved out.
std::string decoded(Text& text, std::uint16_t code_page) {
  // Text that is already decoded is moved out, which leaves `text` emptied, so each Text is meant
  // to be decoded only once.
  if (auto* s = std::get_if<std::string>(&text)) return std::move(*s);
  // Raw bytes are decoded with the code page that the caller settled after the whole globals
  // substream was scanned.
  return legacy::codepage::decode_lossy(std::get<std::vector<std::uint8_t>>(text), code_page);
}

// A charset missing from this table gives nothing, so code_page_of_fonts ignores it instead of
// counting it toward any page.
std::optional<std::uint16_t> code_page_of_charset(std::uint8_t charset) {
  switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return std::nullopt;
  }
}

// The code page most FONT records suggest (the first met wins a tie), else 1252.
std::uint16_t code_page_of_fonts(const std::vector<std::uint8_t>& charsets) {
  // A vector is used rather than a map because the order of first appearance is what breaks ties
  // in the loop below.
  std::vector<std::pair<std::uint16_t, std::size_t>> counts;  // in order of first appearance
  for (std::uint8_t c : charsets) {
    auto page = code_page_of_charset(c);
    if (!page) continue;
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& p) { return p.first == *page; });
    if (it == counts.end()) {
      counts.emplace_back(*page, 1);
    } else {
      ++it->second;
    }
  }
  // With no recognised charset, including an empty list, no count beats zero and 1252 is returned.
  std::uint16_t best = 1252;
  std::size_t best_count = 0;
  for (const auto& [page, count] : counts) {
    // The strict comparison keeps the earlier page on a tie: charsets 204, 238, 204, 238 give 1251
    // and 1250 two votes each, and 1251 wins because it was met first.
    if (count > best_count) {
      best = page;
      best_count = count;
    }
  }
  return best;
}


// SST: total count, unique count, then the strings (count, options, optional run count and
// extension length, characters, runs and extension skipped). Writers may declare more unique strings
// than they store: the table then ends with the record, and cells that refer past it are refused
// when they are read. A string cut off inside the record is still an error.
Result<void> read_shared_strings(const Record& record, std::vector<std::string>& out) {
  Cursor c(record);
  // The first four bytes, the total count, are skipped; only the unique count decides how many
  // strings are read.
  if (auto skipped = c.skip(4); !skipped) return make_error(std::move(skipped.error()));
  QUARN_TRY(count, c.u32());
  // Every string takes at least its count and option byte.
  out.reserve(std::min<std::size_t>({count, kMaxSharedStringReserve, static_cast<std::size_t>(c.remaining() / 3)}));
  // A count of zero reads nothing, and running out of bytes between two strings ends the loop
  // without an error.
  for (std::uint32_t i = 0; i < count && c.remaining() > 0; ++i) {
    QUARN_TRY(chars, c.u16());
    QUARN_TRY(options, c.u8());
    std::uint32_t runs = 0, extension = 0;
    // Option bit 0x08 adds a 16-bit run count and bit 0x04 adds a 32-bit extension length, both
    // placed before the characters.
    if (options & 0x08) {
      QUARN_TRY(r, c.u16());
      runs = r;
    }
    if (options & 0x04) {
      QUARN_TRY(e, c.u32());
      extension = e;
    }
    // Bit 0 of the options goes to `chars` as its second argument and picks how the `chars`
    // characters are read.
    QUARN_TRY(text, c.chars(chars, (options & 1) != 0));
    // Each run takes four bytes, so 3 runs and a 10-byte extension skip 22 bytes; the sum is
    // computed in 64 bits, so the largest run count and extension length cannot wrap it.
    if (auto skipped = c.skip(4ull * runs + extension); !skipped) return make_error(std::move(skipped.error()));
    out.push_back(std::move(text));
  }
  return {};
}

}  // namespace

// Each call pays for one walked record. A sound stream cannot use up the budget, so an empty
// budget is reported as overlapping sheets.
Result<void> WalkBudget::take() {
  if (records_left == 0) return make_error(invalid("the sheets overlap one another"));
  --records_left;
  return {};
}

// A record that is not a BOF gives an empty optional instead of an error, so callers can test any
// record. BIFF2 to BIFF4 take their version from the record type. The generic BOF must carry
// version word 0x0500 or 0x0600, and any other word is refused as unsupported.
Result<std::optional<BofInfo>> bof_info(const Record& record) {
  if (record.type != kBof2 && record.type != kBof3 && record.type != kBof4 && record.type != kBof) {
    return std::optional<BofInfo>{};
  }
  Cursor c(record);
  QUARN_TRY(version_word, c.u16());
  QUARN_TRY(substream, c.u16());
  BofInfo info;
  info.substream = substream;
  switch (record.type) {
    case kBof2: info.version = BiffVersion::Biff2; break;
    case kBof3: info.version = BiffVersion::Biff3; break;
    case kBof4: info.version = BiffVersion::Biff4; break;
    default:
      if (version_word == 0x0500) {
        info.version = BiffVersion::Biff5;
      } else if (version_word == 0x0600) {
        info.version = BiffVersion::Biff8;
      } else {
        return make_error(Error::unsupported_format(fmt::format("Excel workbook in BIFF version 0x{:04X} (.xls)", version_word)));
      }
  }
  return std::optional<BofInfo>{info};
}

Result<Globals> scan(Bytes stream, std::size_t offset, BiffVersion version, bool workspace_sheet,
                     std::uint16_t inherited_code_page, WalkBudget* budget) {
  Records walk(stream, offset);
  {
    // The BOF that opens this substream is consumed first, so the EOF that closes it is met at
    // depth zero and ends the scan.
    auto first = walk.next();
    if (!first) return make_error(std::move(first.error()));
  }
  Globals g;
  g.version = version;
  std::optional<std::uint16_t> code_page;
  std::vector<std::uint8_t> charsets;
  std::vector<std::pair<std::uint16_t, Text>> formats;
  std::vector<std::pair<Text, std::uint32_t>> sheets;
  std::uint16_t format_count = 0;
  const bool biff8 = version == BiffVersion::Biff8;
  const bool biff5_up = version >= BiffVersion::Biff5;
  std::size_t depth = 0;
  while (true) {
    // Only workspace sheets pass a budget; each record they walk, nested ones included, costs one
    // unit.
    if (budget) {
      if (auto ok = budget->take(); !ok) return make_error(std::move(ok.error()));
    }
    QUARN_TRY(next, walk.next());
    // The end of the stream also ends the scan when no closing EOF was found.
    if (!next) break;
    const Record& r = *next;
    QUARN_TRY(bof, bof_info(r));
    // Nested BOF…EOF blocks raise the depth, and everything inside them is skipped below, so only
    // this substream's own records are read.
    if (bof) {
      ++depth;
      continue;
    }
    if (r.type == kEof) {
      if (depth == 0) break;
      --depth;
      continue;
    }
    if (depth > 0) continue;
    Cursor c(r);
    switch (r.type) {
      // A FILEPASS record at this level fails the whole scan as encrypted, whatever has been read
      // so far.
      case kFilepass: return make_error(Error::encrypted());
      case kCodepage: {
        QUARN_TRY(page, c.u16());
        code_page = page;
        break;
      }
      case kDatemode: {
        QUARN_TRY(mode, c.u16());
        // Only mode 1 selects 1904 dates; any other value leaves the default.
        g.date_1904 = mode == 1;
        break;
      }
      case kFont: {
        // The charset byte follows twelve skipped bytes and is collected only from BIFF5 on, to
        // vote on the code page later.
        if (!biff5_up) break;
        if (auto s = c.skip(12); !s) return make_error(std::move(s.error()));
        QUARN_TRY(charset, c.u8());
        charsets.push_back(charset);
        break;
      }
      // FORMAT2 records carry no index, so each is numbered by its order among the format records.
      case kFormat2: {
        if (version > BiffVersion::Biff3) break;
        QUARN_TRY(code, c.byte_string8());
        formats.emplace_back(format_count++, std::move(code));
        break;
      }
      case kFormat: {
        // Up to BIFF4 a FORMAT record also gets its number from its order, after two skipped
        // bytes. From BIFF5 on it names its own index; format_count still rises there but is not
        // used for the number.
        if (version <= BiffVersion::Biff4) {
          if (auto s = c.skip(2); !s) return make_error(std::move(s.error()));
          QUARN_TRY(code, c.byte_string8());
          formats.emplace_back(format_count++, std::move(code));
        } else {
          QUARN_TRY(index, c.u16());
          if (biff8) {
            QUARN_TRY(code, c.unicode_string());
            formats.emplace_back(index, std::move(code));
          } else {
            QUARN_TRY(code, c.byte_string8());
            formats.emplace_back(index, std::move(code));
          }
          ++format_count;
        }
        break;
      }
      // Two bytes are skipped and the 16-bit format number is kept. Its position in xf_formats is
      // the XF index that Globals::number resolves.
      case kXf: {
        if (!biff5_up) break;
        if (auto s = c.skip(2); !s) return make_error(std::move(s.error()));
        QUARN_TRY(format, c.u16());
        g.xf_formats.push_back(format);
        break;
      }
      // Both record types are read only for BIFF3 and BIFF4, where the format number is the 8-bit
      // value after one skipped byte.
      case kXf3:
      case kXf4: {
        if (version != BiffVersion::Biff3 && version != BiffVersion::Biff4) break;
        if (auto s = c.skip(1); !s) return make_error(std::move(s.error()));
        QUARN_TRY(format, c.u8());
        g.xf_formats.push_back(format);
        break;
      }
      // The sheet's stream offset comes first. The name is always read, so a short record still
      // fails, but only kind 0 is kept.
      case kBoundsheet: {
        if (!biff5_up) break;
        QUARN_TRY(at, c.u32());
        if (auto s = c.skip(1); !s) return make_error(std::move(s.error()));
        QUARN_TRY(kind, c.u8());
        if (biff8) {
          QUARN_TRY(name, c.short_unicode_string());
          if (kind == 0) sheets.emplace_back(std::move(name), at);
        } else {
          QUARN_TRY(name, c.byte_string8());
          if (kind == 0) sheets.emplace_back(std::move(name), at);
        }
        break;
      }
      // A bundled BIFF4 sheet starts right after this record, so its offset is the walk's position
      // once the record has been read.
      case kBundleheader: {
        if (version != BiffVersion::Biff4) break;
        if (auto s = c.skip(4); !s) return make_error(std::move(s.error()));
        QUARN_TRY(name, c.byte_string8());
        sheets.emplace_back(std::move(name), static_cast<std::uint32_t>(walk.offset()));
        break;
      }
      // The table is read only for BIFF8. Each further SST record appends to the same vector.
      case kSst: {
        if (!biff8) break;
        if (auto ok = read_shared_strings(r, g.shared_strings); !ok) return make_error(std::move(ok.error()));
        break;
      }
      default: break;
    }
  }
  // An explicit CODEPAGE wins. A workspace sheet without one inherits the workbook's code page.
  // Otherwise the FONT charsets vote, with 1252 as the fallback.
  if (code_page) {
    g.code_page = *code_page;
  } else if (workspace_sheet) {
    g.code_page = inherited_code_page;
  } else {
    g.code_page = code_page_of_fonts(charsets);
  }
  g.sheets.reserve(sheets.size());
  // Names and format codes are decoded only now because the CODEPAGE record may come after them in
  // the stream.
  for (auto& [name, at] : sheets) g.sheets.emplace_back(decoded(name, g.code_page), at);
  // insert_or_assign lets a later format with the same index replace an earlier one.
  for (auto& [index, code] : formats) g.formats.insert_or_assign(index, decoded(code, g.code_page));
  return g;
}

// When `is_format_index` is set, `index` is already a format number. Otherwise it is an XF index,
// and an XF past the end of xf_formats gives no format and falls through to a plain decimal.
std::string Globals::number(bool is_format_index, std::uint16_t index, double value) const {
  std::optional<std::uint16_t> format;
  if (is_format_index) {
    format = index;
  } else if (index < xf_formats.size()) {
    format = xf_formats[index];
  }
  if (format) {
    // Before BIFF5 every format a cell uses is written in the file; later, the built-in ones are not.
    sheet::SerialFormat shows;
    if (version >= BiffVersion::Biff5) shows = sheet::builtin_serial_format(*format);
    // A built-in format that shows a plain number, and every format before BIFF5, is looked up
    // among the codes the file declares, which can turn it into a date or other display.
    if (shows.style == sheet::SerialStyle::Number) {
      if (auto code = formats.find(*format); code != formats.end()) shows = sheet::serial_format_of_code(code->second);
    }
    // When format_serial cannot render the value, the shortest decimal below is used instead.
    if (auto text = sheet::format_serial(value, shows, date_1904)) return std::move(*text);
  }
  return text::shortest_decimal(value);
}

}  // namespace parser

namespace {

using namespace parser;

// Sheets of one workbook share its globals, read-only but for the texts of its shared strings.
struct SheetEntry {
  // Empty when the stream holds a single sheet with no list of names.
  std::optional<std::string> name;
  std::shared_ptr<const Globals> globals;
  std::uint32_t offset = 0;
  bool charged = false;  // its records were already charged to the walk budget
};

constexpr std::uint8_t kOleSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

}  // namespace

Result<model::Document> XlsParser::parse() const {
  model::Document document;
  document.format = model::DocumentFormat::Xls;

  std::vector<std::uint8_t> workbook;
  Bytes stream(input_.view());
  // A stream that does not start with the container signature is read directly as BIFF records.
  if (input_.view().size() >= 8 && std::memcmp(input_.view().data(), kOleSignature, 8) == 0) {
    auto file = ole::CompoundFile::open(input_.view());
    if (!file) return make_error(records::invalid("unreadable container: " + file.error().text()));
    if (ole::is_rights_protected(*file)) return make_error(Error::encrypted());
    // "/Workbook" is preferred when both stream names exist.
    const char* path = file->exists("/Workbook") ? "/Workbook" : file->exists("/Book") ? "/Book" : nullptr;
    if (!path) return make_error(records::invalid("the Workbook stream is missing"));
    auto read = file->read_stream(path);
    if (!read) {
      // I/O errors pass through unchanged; any other failure to read the stream becomes an
      // invalid-file error with the same text.
      if (read.error().kind() == Error::Kind::Io) return make_error(std::move(read.error()));
      return make_error(records::invalid(read.error().text()));
    }
    workbook = std::move(*read);
    stream = Bytes(workbook);
    // Only a container supplies summary metadata; a bare stream leaves it empty.
    document.metadata = legacy::summary::read(*file);
  }

  records::Records first_walk(stream, 0);
  auto first = first_walk.next();
  if (!first) return make_error(std::move(first.error()));
  // An empty stream and a first record that is not a BOF give the same error.
  if (!*first) return make_error(records::invalid("the stream does not begin with a BOF record"));
  auto bof = bof_info(**first);
  if (!bof) return make_error(std::move(bof.error()));
  if (!*bof) return make_error(records::invalid("the stream does not begin with a BOF record"));

  // Sheets are disjoint in a sound stream, so together they walk no more records than it holds.
  WalkBudget budget{stream.size() / 4 + 4096, {}, model::StructureBudget(input_.view().size())};
  std::vector<SheetEntry> entries;
  switch ((*bof)->substream) {
    case 0x0005:
    case 0x0100: {
      const BiffVersion version = (*bof)->version;
      // The workbook globals are scanned without a budget; 1252 is passed but ignored because
      // workspace_sheet is false.
      auto globals = scan(stream, 0, version, false, 1252);
      if (!globals) return make_error(std::move(globals.error()));
      // From BIFF5 on, every sheet shares one read-only Globals and none is charged here.
      if (version >= BiffVersion::Biff5) {
        auto shared = std::make_shared<const Globals>(std::move(*globals));
        for (const auto& [name, at] : shared->sheets) entries.push_back({name, shared, at});
        break;
      }
      // Each workspace sheet is charged to the budget while its globals are scanned; reading its
      // cells walks the same records again and is not charged twice.
      for (const auto& [name, at] : globals->sheets) {
        // Each bundled sheet must open with a BOF of substream 0x0010 or 0x0040; a missing record
        // or any other kind of record is skipped without an error.
        records::Records walk(stream, at);
        auto head = walk.next();
        if (!head) return make_error(std::move(head.error()));
        if (!*head) continue;
        auto sheet_bof = bof_info(**head);
        if (!sheet_bof) return make_error(std::move(sheet_bof.error()));
        if (!*sheet_bof || ((*sheet_bof)->substream != 0x0010 && (*sheet_bof)->substream != 0x0040)) continue;
        // Each sheet gets its own globals scanned from its offset, inheriting the workbook code
        // page and charged to the budget, hence `charged` is true.
        auto sheet_globals = scan(stream, at, version, true, globals->code_page, &budget);
        if (!sheet_globals) return make_error(std::move(sheet_globals.error()));
        entries.push_back({name, std::make_shared<const Globals>(std::move(*sheet_globals)), at, true});
      }
      break;
    }
    case 0x0010:
    case 0x0040: {
      // A stream that is a single sheet has its globals and its cells at offset 0 and no name.
      auto globals = scan(stream, 0, (*bof)->version, false, 1252);
      if (!globals) return make_error(std::move(globals.error()));
      entries.push_back({std::nullopt, std::make_shared<const Globals>(std::move(*globals)), 0});
      break;
    }
    // This substream yields a document with no sections.
    case 0x0020: break;
    default:
      return make_error(Error::unsupported_format(fmt::format(
          "Excel file whose stream is a substream of type 0x{:04X}, not a workbook or worksheet", (*bof)->substream)));
  }

  // A sheet offset named by several entries is read once: the first entry shows its cells, the later
  // ones are sections with their names only.
  std::unordered_set<std::uint32_t> offsets_read;
  offsets_read.reserve(entries.size());
  for (std::size_t n = 0; n < entries.size(); ++n) {
    model::Section section;
    section.index = n;
    section.name = entries[n].name;
    // insert reports true only the first time an offset appears, so only that entry reads the
    // sheet.
    if (offsets_read.insert(entries[n].offset).second) {
      auto table = read_sheet(stream, entries[n].offset, *entries[n].globals, &budget, entries[n].charged,
                              entries[n].name);
      if (!table) return make_error(std::move(table.error()));
      // An empty table adds no content, but the section is still added so indexes stay in step
      // with the entries.
      if (!table->rows.empty()) section.content.emplace_back(std::move(*table));
    }
    document.add_section(std::move(section));
  }
  // NUL characters are removed once, after all sections are in place.
  model::remove_nul_characters(document);
  return document;
}

}  // namespace quarn::xls
