#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace tarvo {

// What an I/O failure was, where callers branch on it (pipe retries, not-found checks).
enum class IoKind : std::uint8_t {
  None,
  NotFound,
  PermissionDenied,
  ConnectionRefused,
  ConnectionReset,
  BrokenPipe,
  AlreadyExists,
  WouldBlock,
  TimedOut,
  UnexpectedEof,
  InvalidData,
  // A write that accepted no byte of what was left.
  WriteZero,
  Other,
};

// Context values that callers recognise anywhere in the chain.
enum class ContextKind : std::uint8_t { Message, EnvironmentUnverified, AuthUnconfirmed };

// The error value of the program's logic: a chain of messages, outermost first.
class AppError {
 public:
  struct Link {
    std::string text;
    // Diagnostic form where it differs from the text (e.g. a context value's fields).
    std::optional<std::string> debug;
    ContextKind kind = ContextKind::Message;
  };

  static AppError message(std::string text);
  // A source error: its own text and the texts of its causes, in order.
  static AppError source(std::string text, std::vector<std::string> causes = {},
                         IoKind io_kind = IoKind::None, int os_code = 0);
  // An operating-system error: "<system text> (os error <code>)".
  static AppError os(int code);
  static AppError os(const std::error_code& ec);
  static AppError io(IoKind kind, std::string text);
  // A context value with its own diagnostic form.
  static AppError value(ContextKind kind, std::string text, std::string debug);

  AppError&& context(std::string text) &&;
  AppError& context(std::string text) &;
  AppError&& context(ContextKind kind, std::string text, std::optional<std::string> debug = {}) &&;

  const std::string& short_form() const { return links_.front().text; }
  std::string full_form() const;
  std::vector<std::string> chain() const;
  // Multi-line form for log details: the outermost message and the numbered causes.
  std::string diagnostic() const;
  bool has(ContextKind kind) const;
  const std::vector<Link>& links() const { return links_; }

  IoKind io_kind() const { return io_kind_; }
  int os_code() const { return os_code_; }

  // The failure class that the module which made the error gives it, for callers that branch on
  // it under any number of contexts; 0 for none. The top byte names the module (the HTTP client,
  // networking/http_error.h; the update download, update/download_error.h), the rest is its own.
  std::uint32_t category() const { return category_; }
  AppError&& with_category(std::uint32_t category) && {
    category_ = category;
    return std::move(*this);
  }

 private:
  AppError() = default;
  std::vector<Link> links_;  // outermost first
  IoKind io_kind_ = IoKind::None;
  int os_code_ = 0;
  std::uint32_t category_ = 0;
};

// The system's text for an error code, followed by " (os error N)".
std::string os_error_text(int code);

// Puts a caller's message over an error, e.g. "无法替换 config.bin" over a failed rename.
inline AppError with_context(AppError error, std::string message) {
  return std::move(error).context(std::move(message));
}

// A failed move of a finished temporary file over its target.
AppError persist_error(const AppError& os_error);

}  // namespace tarvo
