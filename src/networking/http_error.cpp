/*
 * Packs an HTTP failure into the numeric category of an AppError and unpacks it again, so callers
 * can branch on the kind without parsing text. http_error writes the number and http_failure reads
 * it, both through the masks below, which must stay in step. http_status_error is a shorthand for
 * refused responses.
 */
#include "networking/http_error.h"

#include "networking/http_status.h"

namespace tarvo {
namespace {

// Module byte, status in bits 8-17, connected bit, kind in the low four bits.
constexpr std::uint32_t kModule = 0x01000000;
constexpr std::uint32_t kModuleMask = 0xFF000000;
constexpr std::uint32_t kConnectedBit = 0x10;
constexpr std::uint32_t kKindMask = 0x0F;
constexpr int kStatusShift = 8;
constexpr std::uint32_t kStatusMask = 0x3FF;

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
    case HttpErrorKind::BadStatus: return "BadStatus";
  }
  // Reached only by a value outside the enumeration.
  return "Other";
}

}  // namespace

std::optional<HttpFailure> http_failure(const AppError& error) {
  const std::uint32_t category = error.category();
  if ((category & kModuleMask) != kModule) return std::nullopt;
  const std::uint32_t kind = category & kKindMask;
  // The four bits can hold 0 to 15, but only 1 to 10 are kinds, so the rest are turned away before
  // the cast. A kind added after BadStatus needs this upper bound moved, and none may exceed 15.
  if (kind < static_cast<std::uint32_t>(HttpErrorKind::Scheme) ||
      kind > static_cast<std::uint32_t>(HttpErrorKind::BadStatus))
    return std::nullopt;
  return HttpFailure{static_cast<HttpErrorKind>(kind), (category & kConnectedBit) != 0,
                     static_cast<int>((category >> kStatusShift) & kStatusMask)};
}

AppError http_error(HttpFailure failure, std::string text, std::string cause) {
  std::string debug = "HttpError { kind: " + std::string(kind_name(failure.kind)) +
                      ", connected: " + (failure.connected ? "true" : "false") + ", message: \"" +
                      text + "\" }";
  // A status outside 1 to 1023 is stored as 0, so it cannot spill into the bits above its field.
  const std::uint32_t status =
      failure.status > 0 && static_cast<std::uint32_t>(failure.status) <= kStatusMask
          ? static_cast<std::uint32_t>(failure.status)
          : 0;
  // For example, a connected BadStatus (10) with status 503 gives 0x01000000 | 0x0A | 0x10 |
  // 0x1F700 = 0x0101F71A, from which http_failure reads back all three values.
  const std::uint32_t category = kModule | static_cast<std::uint32_t>(failure.kind) |
                                 (failure.connected ? kConnectedBit : 0) | (status << kStatusShift);
  // With a cause, the cause is the inner error and the text its context; without one, the text is
  // the error itself.
  AppError error = cause.empty()
                       ? AppError::value(ContextKind::Message, std::move(text), std::move(debug))
                       : AppError::message(std::move(cause))
                             .context(ContextKind::Message, std::move(text), std::move(debug));
  return std::move(error).with_category(category);
}

AppError http_status_error(int status) {
  const char* side = status >= 500 ? "server" : "client";
  return http_error(HttpFailure{HttpErrorKind::BadStatus, true, status},
                    std::string("HTTP status ") + side + " error (" + status_text(status) + ")",
                    "");
}

}  // namespace tarvo
