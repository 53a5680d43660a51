// Maximal-subpart replacement of ill-formed UTF-8.
#include "model/utf8.h"

namespace quarn::model {

std::size_t utf8_sequence_length(std::string_view text, std::size_t* bad) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  unsigned char c = s[0];
  if (c < 0x80) return 1;
  std::size_t need;
  // Only the second byte has a narrower range: from E0 it starts at A0 and from F0 at 90, which
  // rules out overlong forms; ED stops at 9F, leaving out surrogates, and F4 stops at 8F, keeping
  // code points at or below U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    need = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    *bad = 1;
    return 0;
  }
  std::size_t i = 1;
  for (; i < need; ++i) {
    if (i >= n) break;
    unsigned char b = s[i];
    unsigned char l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
    if (b < l || b > h) break;
  }
  // A sequence that breaks off counts its good bytes as one subpart: E2 82 41 gives bad = 2, so E2
  // 82 becomes one U+FFFD and 41 is read next.
  if (i == need) return need;
  *bad = i;
  return 0;
}

void append_utf8_lossy(std::string& out, std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  std::size_t clean = 0;  // start of the pending well-formed stretch
  while (i < n) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad = 0;
    std::size_t len = utf8_sequence_length(text.substr(i), &bad);
    if (len != 0) {
      i += len;
      continue;
    }
    // Well-formed bytes are not copied one by one; the stretch since `clean` is flushed only
    // before a replacement or at the end.
    out.append(text.data() + clean, i - clean);
    out.append("\xEF\xBF\xBD");
    i += bad;
    clean = i;
  }
  out.append(text.data() + clean, n - clean);
}

}  // namespace quarn::model
