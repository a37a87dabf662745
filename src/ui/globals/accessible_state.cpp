#include "ui/globals/accessible_state.h"

#include <QAccessible>
#include <QMetaMethod>
#include <QtQml/qqml.h>

#include <cmath>

namespace tarvo::ui {

AccessibleState::AccessibleState(QObject* item) : QObject(item), item_(item) {}

AccessibleState* AccessibleState::qmlAttachedProperties(QObject* object) {
  return new AccessibleState(object);
}

AccessibleState* AccessibleState::of(QObject* object) {
  return qobject_cast<AccessibleState*>(
      qmlAttachedPropertiesObject<AccessibleState>(object, false));
}

void AccessibleState::set_expandable(bool v) {
  if (expandable_ == v) return;
  expandable_ = v;
  emit expandableChanged();
}

void AccessibleState::set_expanded(bool v) {
  if (expanded_ == v) return;
  expanded_ = v;
  emit expandedChanged();
  report_expanded();
}

void AccessibleState::set_value(const QString& v) {
  if (has_value_ && value_ == v) return;
  value_ = v;
  has_value_ = true;
  emit valueChanged();
  if (ranged()) return;
  QAccessibleValueChangeEvent event(item_, v);
  QAccessible::updateAccessibility(&event);
}

void AccessibleState::set_current(double v) {
  if (current_ == v || (std::isnan(current_) && std::isnan(v))) return;
  current_ = v;
  emit currentChanged();
  QAccessibleValueChangeEvent event(item_, v);
  QAccessible::updateAccessibility(&event);
}

void AccessibleState::set_minimum(double v) {
  if (minimum_ == v || (std::isnan(minimum_) && std::isnan(v))) return;
  minimum_ = v;
  emit minimumChanged();
}

void AccessibleState::set_maximum(double v) {
  if (maximum_ == v || (std::isnan(maximum_) && std::isnan(v))) return;
  maximum_ = v;
  emit maximumChanged();
}

bool AccessibleState::ranged() const { return !std::isnan(minimum_) && !std::isnan(maximum_); }

void AccessibleState::set_password(bool v) {
  if (password_ == v) return;
  password_ = v;
  emit passwordChanged();
}

void AccessibleState::set_focus_source(QQuickItem* v) {
  if (focus_source_ == v) return;
  QObject::disconnect(focus_watch_);
  focus_source_ = v;
  if (v)
    focus_watch_ = connect(v, &QQuickItem::activeFocusChanged, this, [this] { report_focus(); });
  emit focus_sourceChanged();
}

bool AccessibleState::offers_expand() const {
  return isSignalConnected(QMetaMethod::fromSignal(&AccessibleState::expand));
}

void AccessibleState::report_expanded() const {
  QAccessible::State changed;
  changed.expanded = true;
  changed.collapsed = true;
  QAccessibleStateChangeEvent event(item_, changed);
  QAccessible::updateAccessibility(&event);
}

// The inner item holds the keyboard focus, but assistive technology knows only this element.
void AccessibleState::report_focus() const {
  QAccessible::State changed;
  changed.focused = true;
  QAccessibleStateChangeEvent state(item_, changed);
  QAccessible::updateAccessibility(&state);
  if (focus_source_ && focus_source_->hasActiveFocus()) {
    QAccessibleEvent focus(item_, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
  }
}

}  // namespace tarvo::ui
