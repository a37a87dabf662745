/*
 * Builds settings records either from fixed starting values or from a QVariant that holds the
 * record itself or a map of its fields.
 */
#include "ui/globals/ui_records.h"

#include <QVariantMap>

namespace tarvo::ui {

UiSettings UiSettings::defaults() {
  UiSettings s;
  s.check_interval_secs = 60;
  s.close_to_tray = false;
  s.dorm_enhanced_security = false;
  s.dorm_device_type = DeviceType::Phone;
  s.dorm_seamless_auth = true;
  s.check_on_network_change = true;
  s.check_on_wake = true;
  return s;
}

UiSettings UiSettings::from_variant(const QVariant& value) {
  // The exact type is compared too, since canConvert() also accepts types that are merely
  // convertible.
  if (value.canConvert<UiSettings>() && value.metaType() == QMetaType::fromType<UiSettings>()) {
    return value.value<UiSettings>();
  }
  const QVariantMap m = value.toMap();
  // A key missing from the map reads as 0 or false, not as the value from defaults(); an absent
  // interval becomes 0.
  UiSettings s;
  s.check_interval_secs = m.value("check_interval_secs").toInt();
  s.close_to_tray = m.value("close_to_tray").toBool();
  s.dorm_enhanced_security = m.value("dorm_enhanced_security").toBool();
  // Any non-zero number selects Phone, so 2 does as well.
  s.dorm_device_type =
      m.value("dorm_device_type").toInt() != 0 ? DeviceType::Phone : DeviceType::NonPhone;
  s.dorm_seamless_auth = m.value("dorm_seamless_auth").toBool();
  s.check_on_network_change = m.value("check_on_network_change").toBool();
  s.check_on_wake = m.value("check_on_wake").toBool();
  return s;
}

}  // namespace tarvo::ui
