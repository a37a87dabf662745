#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tarvo {

// An immutable text that copies share instead of duplicating.
class SharedText {
 public:
  SharedText() : text_(empty_text()) {}
  explicit SharedText(std::string text)
      : text_(std::make_shared<const std::string>(std::move(text))) {}

  const std::string& str() const { return *text_; }
  operator std::string_view() const { return *text_; }
  bool empty() const { return text_->empty(); }
  std::size_t size() const { return text_->size(); }

  friend bool operator==(const SharedText& a, const SharedText& b) { return *a.text_ == *b.text_; }

 private:
  // Never destroyed: records may still be copied by threads running at exit.
  static const std::shared_ptr<const std::string>& empty_text() {
    static const auto* empty =
        new std::shared_ptr<const std::string>(std::make_shared<const std::string>());
    return *empty;
  }

  std::shared_ptr<const std::string> text_;
};

}  // namespace tarvo
