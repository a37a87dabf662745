/*
 * Builds the error value and turns it into text. The factories lay down the innermost links, each
 * context call inserts one more at the front, and the text forms walk the links from front to
 * back. The I/O kind and system code belong to the whole chain, so they stay readable under later
 * contexts. Each factory pushes at least one link, which short_form and diagnostic rely on when
 * they read the front link unchecked.
 */
#include "core/app_error.h"

#include "platform/os_error.h"

namespace tarvo {

AppError AppError::message(std::string text) {
  AppError e;
  e.links_.push_back({std::move(text), std::nullopt, ContextKind::Message});
  return e;
}

// Each cause becomes a link of its own after the text, so "a" with causes "b" and "c" has the full
// form "a: b: c".
AppError AppError::source(std::string text, std::vector<std::string> causes, IoKind io_kind,
                          int os_code) {
  AppError e;
  e.links_.push_back({std::move(text), std::nullopt, ContextKind::Message});
  for (auto& c : causes) e.links_.push_back({std::move(c), std::nullopt, ContextKind::Message});
  e.io_kind_ = io_kind;
  e.os_code_ = os_code;
  return e;
}

AppError AppError::os(int code) {
  return source(os_error_text(code), {}, platform::io_kind_of_os_error(code), code);
}

AppError AppError::os(const std::error_code& ec) {
  // System codes take the integer overload, where the platform layer picks the kind.
  if (ec.category() == std::system_category()) return os(ec.value());
  // Portable errno values: on Windows they are not the system's own codes.
  IoKind kind = IoKind::Other;
  // Comparing with std::errc tests for an equivalent condition, so codes of other categories match
  // too when they map to it.
  if (ec == std::errc::no_such_file_or_directory)
    kind = IoKind::NotFound;
  else if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
    kind = IoKind::PermissionDenied;
  else if (ec == std::errc::connection_refused)
    kind = IoKind::ConnectionRefused;
  else if (ec == std::errc::connection_reset)
    kind = IoKind::ConnectionReset;
  else if (ec == std::errc::broken_pipe)
    kind = IoKind::BrokenPipe;
  else if (ec == std::errc::file_exists)
    kind = IoKind::AlreadyExists;
  else if (ec == std::errc::timed_out)
    kind = IoKind::TimedOut;
  else if (ec == std::errc::resource_unavailable_try_again)
    kind = IoKind::WouldBlock;
  // The text comes from the code's own category, since os_error_text would look the number up as a
  // system code.
  return source(ec.message() + " (os error " + std::to_string(ec.value()) + ")", {}, kind,
                ec.value());
}

AppError AppError::io(IoKind kind, std::string text) { return source(std::move(text), {}, kind); }

AppError AppError::value(ContextKind kind, std::string text, std::string debug) {
  AppError e;
  e.links_.push_back({std::move(text), std::move(debug), kind});
  return e;
}

// The result refers to this same object, so it must be moved into a value before a temporary error
// ends.
AppError&& AppError::context(std::string text) && {
  links_.insert(links_.begin(), Link{std::move(text), std::nullopt, ContextKind::Message});
  return std::move(*this);
}

AppError& AppError::context(std::string text) & {
  links_.insert(links_.begin(), Link{std::move(text), std::nullopt, ContextKind::Message});
  return *this;
}

AppError&& AppError::context(ContextKind kind, std::string text,
                             std::optional<std::string> debug) && {
  links_.insert(links_.begin(), Link{std::move(text), std::move(debug), kind});
  return std::move(*this);
}

std::string AppError::full_form() const {
  std::string out;
  for (std::size_t i = 0; i < links_.size(); ++i) {
    if (i) out += ": ";
    out += links_[i].text;
  }
  return out;
}

std::vector<std::string> AppError::chain() const {
  std::vector<std::string> out;
  out.reserve(links_.size());
  for (const auto& l : links_) out.push_back(l.text);
  return out;
}

// Links "a" and "b" give "a", a blank line, "Caused by:" and an indented "b". With a further "c"
// the causes are numbered "0: b" and "1: c".
std::string AppError::diagnostic() const {
  auto form = [](const Link& l) -> const std::string& { return l.debug ? *l.debug : l.text; };
  std::string out = form(links_.front());
  if (links_.size() == 1) return out;
  out += "\n\nCaused by:";
  for (std::size_t i = 1; i < links_.size(); ++i) {
    out += "\n    ";
    if (links_.size() > 2) out += std::to_string(i - 1) + ": ";
    out += form(links_[i]);
  }
  return out;
}

// Searches the whole chain, because later contexts push a marked link away from the front.
bool AppError::has(ContextKind kind) const {
  for (const auto& l : links_)
    if (l.kind == kind) return true;
  return false;
}

std::string os_error_text(int code) {
  return platform::os_error_message(code) + " (os error " + std::to_string(code) + ")";
}

// The first link already holds the full text, so short_form alone names the reason. Kind and code
// are copied over for callers that branch on them.
AppError persist_error(const AppError& os_error) {
  std::vector<std::string> causes = os_error.chain();
  return AppError::source("failed to persist temporary file: " + os_error.full_form(),
                          std::move(causes), os_error.io_kind(), os_error.os_code());
}

}  // namespace tarvo
