// Build-time tool: turns the WHATWG encoding indexes (the JavaScript file of Debian's
// libjs-text-encoding) into C++ tables for the legacy code-page decoders.
//
// Usage: make_codepage_tables <encoding-indexes.js> <output.cpp>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Wanted {
  const char* index;  // name in the indexes file
  const char* symbol;
  const char* type;   // element type of the table
  bool pairs;         // an array of [pointer, code point] pairs
};

constexpr Wanted kWanted[] = {
    {"windows-874", "windows_874", "char16_t", false},
    {"windows-1250", "windows_1250", "char16_t", false},
    {"windows-1251", "windows_1251", "char16_t", false},
    {"windows-1253", "windows_1253", "char16_t", false},
    {"windows-1254", "windows_1254", "char16_t", false},
    {"windows-1255", "windows_1255", "char16_t", false},
    {"windows-1256", "windows_1256", "char16_t", false},
    {"windows-1257", "windows_1257", "char16_t", false},
    {"windows-1258", "windows_1258", "char16_t", false},
    {"macintosh", "macintosh", "char16_t", false},
    {"jis0208", "jis0208", "char16_t", false},
    {"euc-kr", "euc_kr", "char16_t", false},
    {"gb18030", "gb18030", "char16_t", false},
    {"big5", "big5", "char32_t", false},
    {"gb18030-ranges", "gb18030_ranges", "std::uint32_t", true},
};

// The numbers of the array that follows `"name":` (null as 0; pairs flattened).
bool read_index(const std::string& text, const std::string& name, std::vector<std::uint32_t>& out) {
  const std::string key = "\"" + name + "\":";
  std::size_t at = text.find(key);
  if (at == std::string::npos) return false;
  at += key.size();
  int depth = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '[') {
      ++depth;
    } else if (c == ']') {
      if (--depth == 0) return true;
    } else if (c == 'n' && text.compare(i, 4, "null") == 0) {
      out.push_back(0);
      i += 3;
    } else if (c >= '0' && c <= '9') {
      std::uint32_t v = 0;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') v = v * 10 + static_cast<std::uint32_t>(text[i++] - '0');
      --i;
      out.push_back(v);
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_codepage_tables <encoding-indexes.js> <output.cpp>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();

  std::ostringstream out;
  out << "// Generated at build time from the WHATWG encoding indexes; do not edit.\n"
         "#include \"legacy/codepage_tables.h\"\n\nnamespace quarn::legacy::codepage::tables {\nnamespace {\n";
  for (const Wanted& w : kWanted) {
    std::vector<std::uint32_t> values;
    if (!read_index(text, w.index, values) || values.empty()) {
      std::cerr << "index " << w.index << " not found in " << argv[1] << "\n";
      return 1;
    }
    out << "constexpr " << w.type << " " << w.symbol << "_data[" << values.size() << "] = {";
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i % 16 == 0) out << "\n";
      out << values[i] << ",";
    }
    out << "\n};\n";
  }
  out << "}  // namespace\n\n";
  for (const Wanted& w : kWanted) {
    out << "const std::span<const " << w.type << "> " << w.symbol << "{" << w.symbol << "_data};\n";
  }
  out << "\n}  // namespace quarn::legacy::codepage::tables\n";

  // Written only when changed, so an unchanged table does not rebuild its users.
  const std::string result = out.str();
  {
    std::ifstream old(argv[2], std::ios::binary);
    if (old) {
      std::stringstream prev;
      prev << old.rdbuf();
      if (prev.str() == result) return 0;
    }
  }
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << result;
  return file ? 0 : 1;
}
