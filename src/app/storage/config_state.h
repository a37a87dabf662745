#pragma once

#include "core/app_error.h"
#include "settings/settings.h"

#include <memory>
#include <string>
#include <variant>

namespace tarvo::storage {

// Why config.bin was not loaded: it exists but could not be read, or it was rejected.
struct ConfigLoadError {
  enum class Kind : std::uint8_t { Read = 0, Invalid = 1 };

  Kind kind;
  AppError error;

  // The underlying error's text alone.
  std::string text() const { return error.full_form(); }
  // The kind's name over the underlying error's diagnostic form, indented.
  std::string debug() const;
};

// The configuration as the program sees it; copies share the error.
struct ConfigState {
  struct NotConfigured {};
  struct Loaded {
    Settings settings;
  };
  struct Invalid {
    std::shared_ptr<const ConfigLoadError> error;
  };

  std::variant<NotConfigured, Loaded, Invalid> value;

  static ConfigState not_configured() { return {NotConfigured{}}; }
  static ConfigState loaded(Settings s) { return {Loaded{s}}; }
  static ConfigState invalid(ConfigLoadError e) {
    return {Invalid{std::make_shared<const ConfigLoadError>(std::move(e))}};
  }

  const Settings* settings() const {
    const auto* l = std::get_if<Loaded>(&value);
    return l ? &l->settings : nullptr;
  }
  const ConfigLoadError* error() const {
    const auto* i = std::get_if<Invalid>(&value);
    return i ? i->error.get() : nullptr;
  }
  bool is_not_configured() const { return std::holds_alternative<NotConfigured>(value); }
};

}  // namespace tarvo::storage
