// An optional, immutable text that costs one pointer: the form of the model's rarely-set and
// often-repeated texts (fonts, colours, link targets, style names). Copies share one reference-
// counted buffer, so a reader that copies one value onto many runs stores the text once.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace quarn::model {

class SharedText {
 public:
  SharedText() noexcept = default;
  SharedText(std::nullopt_t) noexcept {}
  SharedText(std::string text) : node_(new Node{std::move(text)}) {}
  SharedText(std::string_view text) : SharedText(std::string(text)) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}
  SharedText(const std::optional<std::string>& text) {
    if (text) node_ = new Node{*text};
  }
  SharedText(std::optional<std::string>&& text) {
    if (text) node_ = new Node{std::move(*text)};
  }

  SharedText(const SharedText& other) noexcept : node_(other.node_) { retain(); }
  SharedText(SharedText&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
  SharedText& operator=(const SharedText& other) noexcept {
    SharedText(other).swap(*this);
    return *this;
  }
  SharedText& operator=(SharedText&& other) noexcept {
    SharedText(std::move(other)).swap(*this);
    return *this;
  }
  ~SharedText() { release(); }

  void swap(SharedText& other) noexcept { std::swap(node_, other.node_); }
  void reset() noexcept { SharedText().swap(*this); }
  template <typename... Args>
  const std::string& emplace(Args&&... args) {
    *this = SharedText(std::string(std::forward<Args>(args)...));
    return node_->text;
  }

  bool has_value() const noexcept { return node_ != nullptr; }
  explicit operator bool() const noexcept { return node_ != nullptr; }
  // Reading an absent text is a caller's fault, as with std::optional.
  const std::string& operator*() const noexcept { return node_->text; }
  const std::string* operator->() const noexcept { return &node_->text; }
  const std::string& value() const {
    if (!node_) throw std::bad_optional_access();
    return node_->text;
  }
  std::string value_or(std::string_view fallback) const {
    return node_ ? node_->text : std::string(fallback);
  }
  // The text, or "" when absent.
  std::string_view view() const noexcept { return node_ ? std::string_view(node_->text) : std::string_view(); }
  std::optional<std::string> to_optional() const {
    return node_ ? std::optional<std::string>(node_->text) : std::nullopt;
  }

  friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
    if (a.node_ == b.node_) return true;
    if (!a.node_ || !b.node_) return false;
    return a.node_->text == b.node_->text;
  }
  friend bool operator==(const SharedText& a, std::nullopt_t) noexcept { return !a.node_; }
  friend bool operator==(const SharedText& a, std::string_view b) noexcept {
    return a.node_ && a.node_->text == b;
  }
  friend bool operator==(const SharedText& a, const char* b) noexcept { return a == std::string_view(b); }
  friend bool operator==(const SharedText& a, const std::string& b) noexcept { return a == std::string_view(b); }
  friend bool operator==(const SharedText& a, const std::optional<std::string>& b) noexcept {
    return b ? a == std::string_view(*b) : !a.node_;
  }

  // The size of the block a text of its own takes beside its characters, which a shared copy does not
  // take again.
  static constexpr std::size_t node_bytes() { return sizeof(Node); }

  friend std::ostream& operator<<(std::ostream& out, const SharedText& t) {
    return t ? out << '"' << *t << '"' : out << "nullopt";
  }

 private:
  struct Node {
    std::string text;
    std::atomic<std::size_t> refs{1};
  };

  void retain() const noexcept {
    if (node_) node_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept {
    if (node_ && node_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete node_;
    node_ = nullptr;
  }

  Node* node_ = nullptr;
};

// Hands out one SharedText per distinct short text, so that a reader setting the same font, colour,
// style name or link target on many runs stores it once. Bounded: past `kMaxEntries` distinct texts,
// or for texts longer than `kMaxLength`, a fresh SharedText is returned and nothing is kept.
class TextPool {
 public:
  static constexpr std::size_t kMaxEntries = 4096;
  static constexpr std::size_t kMaxLength = 256;

  SharedText get(std::string_view text) {
    if (text.size() > kMaxLength) return SharedText(text);
    if (auto it = entries_.find(text); it != entries_.end()) return it->second;
    SharedText made(text);
    if (entries_.size() < kMaxEntries) entries_.emplace(std::string_view(*made), made);
    return made;
  }

 private:
  // Keys view the texts their values hold; those never change or move.
  std::unordered_map<std::string_view, SharedText> entries_;
};

}  // namespace quarn::model
