// Builds small compound files in memory for tests: streams below 4096 bytes go to the mini stream, the
// rest to regular sectors; the layout is reported so tests can plant one defect at a known place.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace quarn::ole::testing {

// Slash-separated components name the storages a stream sits in, and build_cfb creates each
// storage once. Data of 4096 bytes or more takes regular sectors, shorter non-empty data takes the
// mini stream, and empty data takes no sectors.
struct CfbStream {
  std::string path;  // "WordDocument", "ObjectPool/_1/Ole"
  std::string data;
};

// The built image and where each region landed, so a case can overwrite one header field, FAT slot
// or directory field and leave the rest valid.
struct CfbLayout {
  std::string bytes;
  std::uint32_t sector_size = 512;
  std::uint32_t fat_first = 0;  // FAT sectors are [0, fat_count)
  std::uint32_t fat_count = 0;
  std::uint32_t difat_first = 0;
  std::uint32_t difat_count = 0;
  std::uint32_t dir_first = 0;
  std::uint32_t dir_count = 0;
  std::uint32_t mini_fat_first = 0;
  std::uint32_t mini_stream_first = 0;
  std::vector<std::string> entry_names;  // directory entry index to its path ("" for the root)
  std::map<std::string, std::uint32_t> start;  // stream path to its first (mini) sector

  // Sector numbers count from after the header, which fills the first sector-sized block: with
  // 512-byte sectors, sector 3 is at byte 2048.
  std::size_t sector_offset(std::uint32_t s) const { return (static_cast<std::size_t>(s) + 1) * sector_size; }
  // Entries are 128 bytes, four to a 512-byte sector, over consecutive directory sectors; with
  // dir_first 1, entry 5 is in sector 2, 128 bytes in.
  std::size_t entry_offset(std::size_t index) const {
    const std::size_t per = sector_size / 128;
    return sector_offset(dir_first + static_cast<std::uint32_t>(index / per)) + (index % per) * 128;
  }
  // Returns all bits set when no entry has that exact path; the root is the empty path.
  std::size_t entry_index(const std::string& path) const {
    for (std::size_t i = 0; i < entry_names.size(); ++i) {
      if (entry_names[i] == path) return i;
    }
    return ~std::size_t{0};
  }
  // Four-byte entries, 128 to a 512-byte sector: sector 200's entry is in FAT sector 1, 288 bytes
  // in.
  std::size_t fat_entry_offset(std::uint32_t s) const {
    return sector_offset(fat_first + s / (sector_size / 4)) + (s % (sector_size / 4)) * 4;
  }
  // Little-endian write into bytes already allocated; get32 reads the same order back.
  void put32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  std::uint32_t get32(std::size_t at) const {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
  }
};

// Lays out FAT, DIFAT, directory, mini FAT, mini stream, then each regular stream in entry order,
// each region one consecutive chained run. Shift 9 gives 512-byte sectors, and any other value is
// written with the 4096-byte header fields.
inline CfbLayout build_cfb(std::vector<CfbStream> streams, std::uint32_t sector_shift = 9) {
  // kNone has the same bits as kFree and means no sibling or child in a directory entry.
  constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kNone = 0xFFFFFFFF;
  CfbLayout L;
  const std::uint32_t ss = 1u << sector_shift;
  L.sector_size = ss;

  // Directory entries: the root, then every storage and stream in path order.
  struct Entry {
    std::string path, name;
    int type;  // 1 storage, 2 stream, 5 root
    std::string data;
    std::uint32_t left = kNone, right = kNone, child = kNone, start = kEnd;
  };
  std::vector<Entry> entries{{"", "Root Entry", 5, {}}};
  std::map<std::string, std::size_t> index_of{{"", 0}};
  // Adds each missing prefix: "ObjectPool/_1/Ole" adds storages "ObjectPool" and "ObjectPool/_1",
  // then the stream. Entries keep first-seen order, and a repeated path keeps the last data.
  for (const CfbStream& s : streams) {
    std::string parent;
    std::size_t from = 0;
    while (true) {
      std::size_t slash = s.path.find('/', from);
      std::string path = s.path.substr(0, slash);
      if (!index_of.count(path)) {
        index_of[path] = entries.size();
        std::string name = path.substr(parent.empty() ? 0 : parent.size() + 1);
        entries.push_back({path, name, slash == std::string::npos ? 2 : 1, {}});
      }
      if (slash == std::string::npos) break;
      parent = path;
      from = slash + 1;
    }
    entries[index_of[s.path]].data = s.data;
  }
  // Children of each storage as a right-leaning chain in the format's name order (length, then name).
  std::map<std::size_t, std::vector<std::size_t>> kids;
  for (std::size_t i = 1; i < entries.size(); ++i) {
    auto slash = entries[i].path.rfind('/');
    std::string parent = slash == std::string::npos ? "" : entries[i].path.substr(0, slash);
    kids[index_of[parent]].push_back(i);
  }
  for (auto& [p, list] : kids) {
    // Shorter names sort first and equal lengths compare by byte, giving the sample's root
    // children as "Empty", "1Table", "ObjectPool", "WordDocument", then the summary stream.
    std::sort(list.begin(), list.end(), [&](std::size_t a, std::size_t b) {
      if (entries[a].name.size() != entries[b].name.size()) return entries[a].name.size() < entries[b].name.size();
      return entries[a].name < entries[b].name;
    });
    // Each child's right link names the next child, so every left link stays kNone.
    entries[p].child = static_cast<std::uint32_t>(list[0]);
    for (std::size_t k = 0; k + 1 < list.size(); ++k) entries[list[k]].right = static_cast<std::uint32_t>(list[k + 1]);
  }

  // Mini stream content and regular stream sizes.
  std::string mini;
  std::vector<std::uint32_t> mini_fat;
  std::uint32_t big_sectors = 0;
  // Storages and empty streams keep start kEnd. A 700-byte stream takes 11 consecutive 64-byte
  // mini sectors, and padding starts the next stream on a fresh mini sector.
  for (Entry& e : entries) {
    if (e.type != 2 || e.data.empty()) continue;
    if (e.data.size() < 4096) {
      std::uint32_t first = static_cast<std::uint32_t>(mini.size() / 64);
      std::uint32_t n = static_cast<std::uint32_t>((e.data.size() + 63) / 64);
      for (std::uint32_t k = 0; k < n; ++k) mini_fat.push_back(k + 1 < n ? first + k + 1 : kEnd);
      e.start = first;
      mini += e.data;
      mini.resize(mini.size() + (64 - mini.size() % 64) % 64, '\0');
    } else {
      big_sectors += static_cast<std::uint32_t>((e.data.size() + ss - 1) / ss);
    }
  }
  const std::uint32_t per = ss / 4;
  const std::uint32_t dir_sectors = static_cast<std::uint32_t>((entries.size() + ss / 128 - 1) / (ss / 128));
  const std::uint32_t mini_fat_sectors = static_cast<std::uint32_t>((mini_fat.size() + per - 1) / per);
  const std::uint32_t mini_sectors = static_cast<std::uint32_t>((mini.size() + ss - 1) / ss);
  // Finds the fewest FAT sectors covering every sector, their own and the DIFAT ones included. The
  // header lists 109 FAT sectors, and each DIFAT sector lists per - 1 more. The sample needs 35
  // sectors, within one FAT sector; 15060 data sectors need 119 FAT sectors and one DIFAT sector.
  std::uint32_t fat = 1, difat = 0;
  for (;;) {
    difat = fat > 109 ? (fat - 109 + per - 2) / (per - 1) : 0;
    std::uint32_t total = fat + difat + dir_sectors + mini_fat_sectors + mini_sectors + big_sectors;
    if (fat * per >= total) break;
    ++fat;
  }
  L.fat_count = fat;
  L.difat_first = fat;
  L.difat_count = difat;
  L.dir_first = fat + difat;
  L.dir_count = dir_sectors;
  L.mini_fat_first = L.dir_first + dir_sectors;
  L.mini_stream_first = L.mini_fat_first + mini_fat_sectors;
  std::uint32_t next = L.mini_stream_first + mini_sectors;
  const std::uint32_t total = next + big_sectors;

  std::vector<std::uint32_t> fat_table(static_cast<std::size_t>(fat) * per, kFree);
  auto chain = [&](std::uint32_t first, std::uint32_t n) {
    for (std::uint32_t k = 0; k < n; ++k) fat_table[first + k] = k + 1 < n ? first + k + 1 : kEnd;
  };
  // FAT and DIFAT sectors get their own reserved marks instead of chains.
  for (std::uint32_t k = 0; k < fat; ++k) fat_table[k] = 0xFFFFFFFD;
  for (std::uint32_t k = 0; k < difat; ++k) fat_table[fat + k] = 0xFFFFFFFC;
  chain(L.dir_first, dir_sectors);
  chain(L.mini_fat_first, mini_fat_sectors);
  chain(L.mini_stream_first, mini_sectors);
  for (Entry& e : entries) {
    if (e.type != 2 || e.data.size() < 4096) continue;
    std::uint32_t n = static_cast<std::uint32_t>((e.data.size() + ss - 1) / ss);
    e.start = next;
    chain(next, n);
    next += n;
  }
  // The root's start is the mini stream's first sector, and its size is the padded mini stream
  // length.
  entries[0].start = mini_sectors ? L.mini_stream_first : kEnd;
  entries[0].data.clear();

  // One extra sector for the header; with 4096-byte sectors its 512 bytes are followed by zeros.
  L.bytes.assign((static_cast<std::size_t>(total) + 1) * ss, '\0');
  // Header.
  const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(L.bytes.data(), sig, 8);
  auto put16 = [&](std::size_t at, std::uint16_t v) {
    L.bytes[at] = static_cast<char>(v & 0xFF);
    L.bytes[at + 1] = static_cast<char>(v >> 8);
  };
  put16(24, 0x3E);
  // Version 3 goes with 512-byte sectors and 4 with 4096. The shift follows at offset 30, and the
  // mini sector shift 6 matches the 64-byte mini sectors.
  put16(26, sector_shift == 9 ? 3 : 4);
  put16(28, 0xFFFE);
  put16(30, static_cast<std::uint16_t>(sector_shift));
  put16(32, 6);
  // The directory sector count is written only for 4096-byte sectors.
  L.put32(40, sector_shift == 9 ? 0 : dir_sectors);
  L.put32(44, fat);
  L.put32(48, L.dir_first);
  L.put32(56, 4096);
  L.put32(60, mini_fat_sectors ? L.mini_fat_first : kEnd);
  L.put32(64, mini_fat_sectors);
  L.put32(68, difat ? L.difat_first : kEnd);
  L.put32(72, difat);
  // The header's 109 slots name FAT sectors 0 to fat - 1; the rest are free.
  for (std::uint32_t k = 0; k < 109; ++k) L.put32(76 + 4 * k, k < fat ? k : kFree);
  // Each DIFAT sector continues from FAT sector 109 in per - 1 slots. Its last slot, byte 508 at
  // 512 bytes, links to the next DIFAT sector or holds kEnd.
  for (std::uint32_t d = 0; d < difat; ++d) {
    std::size_t at = L.sector_offset(L.difat_first + d);
    for (std::uint32_t k = 0; k + 1 < per; ++k) {
      std::uint32_t f = 109 + d * (per - 1) + k;
      L.put32(at + 4 * k, f < fat ? f : kFree);
    }
    L.put32(at + 4 * (per - 1), d + 1 < difat ? L.difat_first + d + 1 : kEnd);
  }
  for (std::size_t k = 0; k < fat_table.size(); ++k) L.put32(L.fat_entry_offset(static_cast<std::uint32_t>(k)), fat_table[k]);
  for (std::size_t k = 0; k < mini_fat.size(); ++k) L.put32(L.sector_offset(L.mini_fat_first) + 4 * k, mini_fat[k]);
  for (std::uint32_t k = mini_fat.size(); k < mini_fat_sectors * per; ++k) L.put32(L.sector_offset(L.mini_fat_first) + 4 * k, kFree);
  std::memcpy(L.bytes.data() + L.sector_offset(L.mini_stream_first), mini.data(), mini.size());
  // Directory.
  for (std::size_t i = 0; i < dir_sectors * (ss / 128); ++i) {
    std::size_t at = L.entry_offset(i);
    L.put32(at + 68, kNone);
    L.put32(at + 72, kNone);
    L.put32(at + 76, kNone);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Entry& e = entries[i];
    std::size_t at = L.entry_offset(i);
    // Widens each byte to UTF-16LE and stops at 31 characters. The length counts bytes with a
    // terminator, so "Root Entry" gives 22.
    for (std::size_t k = 0; k < e.name.size() && k < 31; ++k) put16(at + 2 * k, static_cast<unsigned char>(e.name[k]));
    put16(at + 64, static_cast<std::uint16_t>((std::min<std::size_t>(e.name.size(), 31) + 1) * 2));
    L.bytes[at + 66] = static_cast<char>(e.type);
    L.bytes[at + 67] = 1;  // black
    L.put32(at + 68, e.left);
    L.put32(at + 72, e.right);
    L.put32(at + 76, e.child);
    L.put32(at + 116, e.start);
    L.put32(at + 120, i == 0 ? static_cast<std::uint32_t>(mini.size()) : static_cast<std::uint32_t>(e.data.size()));
    // Copying whole works because each regular chain is one consecutive run.
    if (e.type == 2 && e.data.size() >= 4096) {
      std::memcpy(L.bytes.data() + L.sector_offset(e.start), e.data.data(), e.data.size());
    }
    if (e.type == 2) L.start[e.path] = e.start;
    L.entry_names.push_back(e.path);
  }
  return L;
}

}  // namespace quarn::ole::testing
