#include "ui/globals/accessible_state.h"

#include <QAccessible>
#include <QMetaMethod>
#include <QtQml/qqml.h>
#include <QtQuick/private/qquicktextinput_p.h>

#include <algorithm>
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
  // QML's `Accessible` already reports each change of an item's own `value` property.
  if (item_->metaObject()->indexOfProperty("value") >= 0) return;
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

void AccessibleState::set_step(double v) {
  if (step_ == v || (std::isnan(step_) && std::isnan(v))) return;
  step_ = v;
  emit stepChanged();
}

bool AccessibleState::ranged() const { return !std::isnan(minimum_) && !std::isnan(maximum_); }

void AccessibleState::set_password(bool v) {
  if (password_ == v) return;
  password_ = v;
  reported_text_ = shown_text();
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

void AccessibleState::set_text_input(QQuickItem* v) {
  if (text_input_ == v) return;
  for (const QMetaObject::Connection& c : std::as_const(text_watch_)) QObject::disconnect(c);
  text_watch_.clear();
  text_input_ = qobject_cast<QQuickTextInput*>(v) ? v : nullptr;
  reported_text_ = shown_text();
  if (auto* input = qobject_cast<QQuickTextInput*>(text_input_)) {
    text_watch_ = {
        connect(input, &QQuickTextInput::textChanged, this, [this] { report_text(); }),
        connect(input, &QQuickTextInput::cursorPositionChanged, this, [this] { report_cursor(); }),
    };
  }
  emit text_inputChanged();
}

QString AccessibleState::shown_text() const {
  auto* input = qobject_cast<QQuickTextInput*>(text_input_);
  return input && !password_ ? input->text() : QString();
}

int AccessibleState::shown_cursor() const {
  auto* input = qobject_cast<QQuickTextInput*>(text_input_);
  return input && !password_ ? input->cursorPosition() : 0;
}

std::pair<int, int> AccessibleState::shown_selection() const {
  auto* input = qobject_cast<QQuickTextInput*>(text_input_);
  if (!input || password_) return {0, 0};
  return {input->selectionStart(), input->selectionEnd()};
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

// What an edit removed and inserted: the text between the part both versions begin with and
// the part both end with. A password reports nothing.
void AccessibleState::report_text() {
  const QString now = shown_text();
  if (now == reported_text_) return;
  const QString before = std::exchange(reported_text_, now);
  const auto shorter = std::min(before.size(), now.size());
  qsizetype head = 0;
  while (head < shorter && before[head] == now[head]) ++head;
  qsizetype tail = 0;
  while (tail < shorter - head && before[before.size() - 1 - tail] == now[now.size() - 1 - tail])
    ++tail;
  const QString removed = before.mid(head, before.size() - head - tail);
  const QString inserted = now.mid(head, now.size() - head - tail);
  const int at = static_cast<int>(head);
  if (removed.isEmpty()) {
    QAccessibleTextInsertEvent event(item_, at, inserted);
    QAccessible::updateAccessibility(&event);
  } else if (inserted.isEmpty()) {
    QAccessibleTextRemoveEvent event(item_, at, removed);
    QAccessible::updateAccessibility(&event);
  } else {
    QAccessibleTextUpdateEvent event(item_, at, removed, inserted);
    QAccessible::updateAccessibility(&event);
  }
}

// A password's caret would tell its length.
void AccessibleState::report_cursor() const {
  if (password_ || !text_input_) return;
  QAccessibleTextCursorEvent event(item_, shown_cursor());
  QAccessible::updateAccessibility(&event);
}

}  // namespace tarvo::ui
