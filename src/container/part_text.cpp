// Parts read whole or in pieces for the readers that pass over them more than once.
#include "container/part_text.h"

#include <algorithm>
#include <cstring>

namespace quarn::container {

Result<PartText> PartText::open(const OoxmlContainer& package, std::string part) {
  PartText out(package, std::move(part));
  if (!package.streams(out.part_)) {
    auto text = package.read_xml(out.part_);
    if (!text) return make_error(std::move(text.error()));
    out.size_ = text->size();
    out.whole_ = std::move(*text);
    return out;
  }
  auto stream = package.open_xml_stream(out.part_);
  if (!stream) return make_error(std::move(stream.error()));
  out.size_ = stream->declared_size();
  out.first_ = std::move(*stream);
  return out;
}

Result<PartText::Pass> PartText::reader(decode::ReadSettings settings) {
  Pass pass;
  if (whole_) {
    pass.reader.emplace(whole_->view(), settings);
    return pass;
  }
  if (first_) {
    pass.stream = std::move(*first_);
    first_.reset();
  } else {
    auto stream = package_->open_xml_stream(part_);
    if (!stream) return make_error(std::move(stream.error()));
    pass.stream = std::move(*stream);
  }
  // UTF-16 text grows by half at most once it is UTF-8; no event can be larger than the text.
  const std::size_t bytes = size();
  const std::size_t limit = bytes / 2 > SIZE_MAX - bytes - 16 ? SIZE_MAX : bytes + bytes / 2 + 16;
  pass.reader.emplace(pass.stream->text(), settings, package_->part_streaming().window, limit);
  return pass;
}

Result<void> PartText::find_words(std::span<const std::string_view> words, std::span<bool> found) {
  std::fill(found.begin(), found.end(), false);
  if (whole_) {
    for (std::size_t k = 0; k < words.size(); ++k) found[k] = whole_->view().find(words[k]) != std::string_view::npos;
    return {};
  }
  auto pass = reader(decode::ReadSettings::Verbatim);
  if (!pass) return make_error(std::move(pass.error()));
  decode::ChunkSource& text = pass->stream->text();
  std::size_t overlap = 0;
  for (std::string_view w : words) overlap = std::max(overlap, w.size());
  if (overlap > 0) --overlap;  // a word cut between two pieces is found with the last bytes kept
  constexpr std::size_t kPiece = std::size_t{64} << 10;
  std::string window(overlap + kPiece, '\0');
  std::size_t kept = 0;
  for (;;) {
    auto got = text.read(window.data() + kept, kPiece);
    if (!got) return make_error(std::move(got.error()));
    if (*got == 0) return {};
    const std::size_t filled = kept + *got;
    for (std::size_t k = 0; k < words.size(); ++k) {
      if (!found[k] && !words[k].empty()) {
        found[k] = memmem(window.data(), filled, words[k].data(), words[k].size()) != nullptr;
      }
    }
    kept = std::min(overlap, filled);
    std::memmove(window.data(), window.data() + filled - kept, kept);
  }
}

}  // namespace quarn::container
