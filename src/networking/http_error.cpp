#include "networking/http_error.h"

namespace tarvo {
namespace {

constexpr std::uint8_t kConnectedBit = 0x10;
constexpr std::uint8_t kKindMask = 0x0F;

const char* kind_name(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::Scheme: return "Scheme";
    case HttpErrorKind::Connect: return "Connect";
    case HttpErrorKind::Tls: return "Tls";
    case HttpErrorKind::Certificate: return "Certificate";
    case HttpErrorKind::Timeout: return "Timeout";
    case HttpErrorKind::Request: return "Request";
    case HttpErrorKind::Body: return "Body";
    case HttpErrorKind::Redirect: return "Redirect";
    case HttpErrorKind::Other: return "Other";
  }
  return "Other";
}

}  // namespace

std::optional<HttpFailure> http_failure(const AppError& error) {
  const std::uint8_t category = error.category();
  const std::uint8_t kind = category & kKindMask;
  if (kind < static_cast<std::uint8_t>(HttpErrorKind::Scheme) ||
      kind > static_cast<std::uint8_t>(HttpErrorKind::Other))
    return std::nullopt;
  return HttpFailure{static_cast<HttpErrorKind>(kind), (category & kConnectedBit) != 0};
}

AppError http_error(HttpFailure failure, std::string text, std::string cause) {
  std::string debug = "HttpError { kind: " + std::string(kind_name(failure.kind)) +
                      ", connected: " + (failure.connected ? "true" : "false") + ", message: \"" +
                      text + "\" }";
  const auto category = static_cast<std::uint8_t>(static_cast<std::uint8_t>(failure.kind) |
                                                  (failure.connected ? kConnectedBit : 0));
  AppError error = cause.empty()
                       ? AppError::value(ContextKind::Message, std::move(text), std::move(debug))
                       : AppError::message(std::move(cause))
                             .context(ContextKind::Message, std::move(text), std::move(debug));
  return std::move(error).with_category(category);
}

}  // namespace tarvo
