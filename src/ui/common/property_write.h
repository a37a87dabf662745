#pragma once

namespace tarvo::ui {

// Stores a property value and notifies only when it differs from the stored one.
template <typename Owner, typename T>
void write_property(Owner* owner, T& field, const T& value, void (Owner::*changed)()) {
  if (field == value) return;
  field = value;
  (owner->*changed)();
}

}  // namespace tarvo::ui
