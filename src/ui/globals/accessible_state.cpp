#include "ui/globals/accessible_state.h"

#include <QAccessible>
#include <QMetaMethod>
#include <QStringView>
#include <QtQml/qqml.h>
#include <QtQuick/private/qquicktextinput_p.h>

#include <algorithm>
#include <cmath>

namespace tarvo::ui {

namespace {

using TextEdit = AccessibleState::TextEdit;

// Whether `edit` turns `before` into `after`.
bool turns(const QString& before, const QString& after, const TextEdit& edit) {
  if (QStringView(before).mid(edit.at, edit.removed.size()) != edit.removed) return false;
  return QString(before).replace(edit.at, edit.removed.size(), edit.inserted) == after;
}

// The user's edit: it begins at the selection, or at the caret where nothing was selected (at
// the caret it went back to for a Backspace), and leaves the caret after what it inserted. None
// where the two texts tell of no such edit (an undo).
std::optional<TextEdit> typed_edit(const QString& before, const QString& after,
                                   std::pair<int, int> selection, int cursor, int cursor_now) {
  const qsizetype begin = selection.first < selection.second ? selection.first : cursor;
  const qsizetype at = std::min<qsizetype>(begin, cursor_now);
  const qsizetype inserted = cursor_now - at;
  const qsizetype removed = before.size() - after.size() + inserted;
  if (at < 0 || cursor_now > after.size() || removed < 0 || at + removed > before.size()) {
    return std::nullopt;
  }
  if (QStringView(before).first(at) != QStringView(after).first(at) ||
      QStringView(before).sliced(at + removed) != QStringView(after).sliced(cursor_now)) {
    return std::nullopt;
  }
  return TextEdit{at, before.mid(at, removed), after.mid(at, inserted)};
}

// The text between the part both versions begin with and the part both end with.
TextEdit difference(const QString& before, const QString& after) {
  const auto shorter = std::min(before.size(), after.size());
  qsizetype head = 0;
  while (head < shorter && before[head] == after[head]) ++head;
  qsizetype tail = 0;
  while (tail < shorter - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
    ++tail;
  return {head, before.mid(head, before.size() - head - tail),
          after.mid(head, after.size() - head - tail)};
}

}  // namespace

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
  reset_reported();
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
  reset_reported();
  if (auto* input = qobject_cast<QQuickTextInput*>(text_input_)) {
    // The input tells of the user's edit before it tells of the new text, and of both before
    // its new selection and caret.
    text_watch_ = {
        connect(input, &QQuickTextInput::textEdited, this, [this] { report_text(true); }),
        connect(input, &QQuickTextInput::textChanged, this, [this] { report_text(false); }),
        connect(input, &QQuickTextInput::selectedTextChanged, this, [this] { report_selection(); }),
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
  // The input's selection bounds follow an edit only after it has told of the new text.
  const int anchor = input->inputMethodQuery(Qt::ImAnchorPosition).toInt();
  const int cursor = input->cursorPosition();
  return {std::min(anchor, cursor), std::max(anchor, cursor)};
}

void AccessibleState::replace(int from, int to, const QString& text) {
  QString result = shown_text();
  // Nothing of a password is reported, so nothing of it is kept.
  if (!password_) known_edit_ = TextEdit{from, result.mid(from, to - from), text};
  result.replace(from, to - from, text);
  emit write(result);
  known_edit_.reset();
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

void AccessibleState::reset_reported() {
  reported_text_ = shown_text();
  reported_cursor_ = shown_cursor();
  reported_selection_ = shown_selection();
}

// An edit is reported where it was made: the one assistive technology asked for, or the user's
// own. Other changes (a text set, a number rewritten) and an edit that does not explain the new
// text are told as the difference of the two texts. A password reports nothing.
void AccessibleState::report_text(bool typed) {
  const QString now = shown_text();
  if (now == reported_text_) return;
  const QString before = std::exchange(reported_text_, now);
  std::optional<TextEdit> edit = std::exchange(known_edit_, std::nullopt);
  if (edit && !turns(before, now, *edit)) edit.reset();
  if (!edit && typed) {
    edit = typed_edit(before, now, reported_selection_, reported_cursor_, shown_cursor());
  }
  if (!edit) edit = difference(before, now);
  const int at = static_cast<int>(edit->at);
  if (edit->removed.isEmpty()) {
    QAccessibleTextInsertEvent event(item_, at, edit->inserted);
    QAccessible::updateAccessibility(&event);
  } else if (edit->inserted.isEmpty()) {
    QAccessibleTextRemoveEvent event(item_, at, edit->removed);
    QAccessible::updateAccessibility(&event);
  } else {
    QAccessibleTextUpdateEvent event(item_, at, edit->removed, edit->inserted);
    QAccessible::updateAccessibility(&event);
  }
}

// A password's caret would tell its length.
void AccessibleState::report_cursor() {
  if (password_ || !text_input_) return;
  reported_cursor_ = shown_cursor();
  QAccessibleTextCursorEvent event(item_, reported_cursor_);
  QAccessible::updateAccessibility(&event);
}

// A password's selection would tell its length too.
void AccessibleState::report_selection() {
  if (password_ || !text_input_) return;
  const std::pair<int, int> selection = shown_selection();
  if (selection == reported_selection_) return;
  reported_selection_ = selection;
  QAccessibleTextSelectionEvent event(item_, selection.first, selection.second);
  QAccessible::updateAccessibility(&event);
}

}  // namespace tarvo::ui
