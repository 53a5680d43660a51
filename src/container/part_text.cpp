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

PartText::WordScan::WordScan(decode::ChunkSource& text, std::span<const std::string_view> words,
                             std::span<bool> found)
    : text_(&text), words_(words), found_(found) {
  std::fill(found_.begin(), found_.end(), false);
  for (std::string_view w : words_) longest_ = std::max(longest_, w.size());
}

Result<std::size_t> PartText::WordScan::read(char* out, std::size_t capacity) {
  auto got = text_->read(out, capacity);
  if (!got || *got == 0) return got;
  const std::string_view piece(out, *got);
  // A word cut between pieces is looked for in the last bytes of the one and the first of the next.
  const std::size_t reach = longest_ > 0 ? longest_ - 1 : 0;
  tail_.append(piece.substr(0, std::min(reach, piece.size())));
  for (std::size_t k = 0; k < words_.size(); ++k) {
    if (found_[k] || words_[k].empty()) continue;
    found_[k] = std::string_view(tail_).find(words_[k]) != std::string_view::npos ||
                memmem(piece.data(), piece.size(), words_[k].data(), words_[k].size()) != nullptr;
  }
  if (piece.size() >= reach) {
    tail_.assign(piece.substr(piece.size() - reach));
  } else if (tail_.size() > reach) {
    tail_.erase(0, tail_.size() - reach);
  }
  return got;
}

Result<PartText::Pass> PartText::reader(decode::ReadSettings settings, std::span<const std::string_view> words,
                                        std::span<bool> found) {
  Pass pass;
  if (whole_) {
    for (std::size_t k = 0; k < words.size(); ++k) found[k] = whole_->view().find(words[k]) != std::string_view::npos;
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
  decode::ChunkSource* source = &pass.stream->text();
  if (!words.empty()) {
    pass.scan = std::make_unique<WordScan>(*source, words, found);
    source = pass.scan.get();
  }
  pass.reader.emplace(*source, settings, package_->part_streaming().window, limit);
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
