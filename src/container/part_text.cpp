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
  for (std::size_t k = 0; k < words_.size(); ++k) {
    const std::string_view w = words_[k];
    if (w.empty()) {
      found_[k] = true;  // held by any text
      continue;
    }
    ++missing_;
    longest_ = std::max(longest_, w.size());
    const auto first = static_cast<unsigned char>(w.front());
    if (single_first_ < 0 && missing_ == 1) single_first_ = first;
    if (single_first_ != first) single_first_ = -2;  // several first bytes: each byte is looked up
    first_bytes_[first] = true;
  }
}

void PartText::WordScan::look(std::string_view text, std::size_t starts_end) {
  const char* data = text.data();
  if (missing_ == 1) {
    // One word left: a search for the whole word skips further than one for its first byte.
    const std::size_t k = static_cast<std::size_t>(std::find(found_.begin(), found_.end(), false) - found_.begin());
    const std::string_view word = words_[k];
    const std::size_t end = std::min(text.size(), starts_end + word.size() - 1);
    if (memmem(data, end, word.data(), word.size()) != nullptr) {
      found_[k] = true;
      missing_ = 0;
    }
    return;
  }
  for (std::size_t i = 0; i < starts_end && missing_ > 0; ++i) {
    if (single_first_ >= 0) {
      const void* hit = std::memchr(data + i, single_first_, starts_end - i);
      if (hit == nullptr) return;
      i = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    } else if (!first_bytes_[static_cast<unsigned char>(data[i])]) {
      continue;
    }
    const std::string_view rest = text.substr(i);
    for (std::size_t k = 0; k < words_.size(); ++k) {
      if (found_[k] || !rest.starts_with(words_[k])) continue;
      found_[k] = true;
      --missing_;
    }
  }
}

Result<std::size_t> PartText::WordScan::read(char* out, std::size_t capacity) {
  auto got = text_->read(out, capacity);
  if (!got || *got == 0 || missing_ == 0) return got;
  const std::string_view piece(out, *got);
  // A word cut between pieces starts in the last bytes of the one and ends in the first of the next.
  const std::size_t reach = longest_ - 1;
  const std::size_t kept = tail_.size();
  tail_.append(piece.substr(0, std::min(reach, piece.size())));
  if (kept > 0) look(tail_, kept);
  look(piece, piece.size());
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
  const std::size_t limit =
      std::min(kMaxEventBytes, bytes / 2 > SIZE_MAX - bytes - 16 ? SIZE_MAX : bytes + bytes / 2 + 16);
  decode::ChunkSource* source = &pass.stream->text();
  if (!words.empty()) {
    pass.scan = std::make_unique<WordScan>(*source, words, found);
    source = pass.scan.get();
  }
  pass.reader.emplace(*source, settings, package_->part_streaming().window, limit);
  return pass;
}

Result<void> PartText::own_failure() {
  if (whole_) return {};
  auto pass = reader(decode::ReadSettings::Verbatim);
  if (!pass) return make_error(std::move(pass.error()));
  return pass->stream->drain();
}

}  // namespace quarn::container
