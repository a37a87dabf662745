#include "ui/start/item_accessible.h"

#include "ui/globals/accessible_state.h"

#include <QAccessible>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qaccessiblequickview_p.h>
#include <QtQuick/private/qquickitem_p.h>

#include <algorithm>
#include <cmath>

namespace tarvo::ui {

namespace {

enum class Shown { Drawn, Hidden, Scrolled };

// Whether the item reaches the screen. Hidden: not shown, faded out, or inside a clipping
// element of no size (a collapsed section); scrolled: cut away by a clipping element that has
// a size (a view scrolled elsewhere).
Shown shown(QQuickItem* item) {
  if (!item->window() || !item->isVisible()) return Shown::Hidden;
  QRectF area = item->mapRectToScene(item->boundingRect().united(item->childrenRect()));
  for (QQuickItem* p = item; p; p = p->parentItem()) {
    if (qFuzzyIsNull(p->opacity())) return Shown::Hidden;
    if (!p->clip()) continue;
    const QRectF clip = p->clipRect();
    if (clip.isEmpty()) return Shown::Hidden;
    area &= p->mapRectToScene(clip);
  }
  return area.isEmpty() ? Shown::Scrolled : Shown::Drawn;
}

// The nodes under `item` that assistive technology is offered, in tree order: an ignored item
// hands on its children, and an item that is not visible is left out with all it holds, as
// nothing of it is drawn or takes input (another page, a step not current, a field's reveal
// button it does not show). A visible item that is faded out or collapsed stays, as invisible.
void offered_children(QQuickItem* item, QList<QQuickItem*>& nodes) {
  for (QQuickItem* child : item->childItems()) {
    if (!child->isVisible()) continue;
    if (QQuickItemPrivate::get(child)->isAccessible) {
      nodes.append(child);
    } else {
      offered_children(child, nodes);
    }
  }
}

QList<QQuickItem*> offered_children(QQuickItem* item) {
  QList<QQuickItem*> nodes;
  if (item) offered_children(item, nodes);
  return nodes;
}

QAccessibleInterface* offered_child(QQuickItem* item, int index) {
  const QList<QQuickItem*> nodes = offered_children(item);
  return index >= 0 && index < nodes.size() ? QAccessible::queryAccessibleInterface(nodes[index])
                                            : nullptr;
}

int offered_index(QQuickItem* item, const QAccessibleInterface* child) {
  return child ? static_cast<int>(offered_children(item).indexOf(child->object())) : -1;
}

// The window offers its top nodes by the same rule as an item its children.
class WindowAccessible : public QAccessibleQuickWindow {
 public:
  explicit WindowAccessible(QQuickWindow* window) : QAccessibleQuickWindow(window) {}

  int childCount() const override { return static_cast<int>(offered_children(content()).size()); }
  QAccessibleInterface* child(int index) const override { return offered_child(content(), index); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return offered_index(content(), child);
  }

 private:
  QQuickItem* content() const { return static_cast<QQuickWindow*>(object())->contentItem(); }
};

class ItemAccessible : public QAccessibleQuickItem, public QAccessibleEditableTextInterface {
 public:
  explicit ItemAccessible(QQuickItem* item) : QAccessibleQuickItem(item) {
    // A dimmed control is announced as such when it changes, not only when asked.
    QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
      QAccessible::State changed;
      changed.disabled = true;
      QAccessibleStateChangeEvent event(item, changed);
      QAccessible::updateAccessibility(&event);
    });
  }

  int childCount() const override { return static_cast<int>(offered_children(item()).size()); }
  QAccessibleInterface* child(int index) const override { return offered_child(item(), index); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return offered_index(item(), child);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleQuickItem::state();
    if (!item()->isEnabled()) s.disabled = true;
    switch (shown(item())) {
      case Shown::Hidden: s.invisible = true; break;
      case Shown::Scrolled: s.offscreen = !s.invisible; break;
      case Shown::Drawn: break;
    }
    if (const AccessibleState* extra = AccessibleState::of(item())) {
      s.expanded = extra->expanded();
      if (extra->expandable()) {
        s.expandable = true;
        s.collapsed = !extra->expanded();
      }
      if (extra->focus_source() && extra->focus_source()->hasActiveFocus()) s.focused = true;
      if (extra->password()) s.passwordEdit = true;
    }
    return s;
  }

  // An item that is no node of the tree (an ignored one) reports nothing: Qt's own caret and
  // focus events of the text input inside a field would reach assistive technology from an
  // object it cannot find. Qt drops the events of an interface that is not valid.
  bool isValid() const override {
    return QAccessibleQuickItem::isValid() && QQuickItemPrivate::get(item())->isAccessible;
  }

  QString text(QAccessible::Text t) const override {
    const AccessibleState* extra = AccessibleState::of(item());
    if (t == QAccessible::Value && extra && extra->has_value()) return extra->value();
    if (t == QAccessible::Value && editable() && !ranged()) return editable()->shown_text();
    return QAccessibleQuickItem::text(t);
  }
  void setText(QAccessible::Text t, const QString& text) override {
    if (t == QAccessible::Value && editable()) {
      write(text);
      return;
    }
    QAccessibleQuickItem::setText(t, text);
  }

  QStringList actionNames() const override {
    // Qt lists an action twice when QML handles one it offers by role.
    QStringList names = QAccessibleQuickItem::actionNames();
    if (offers_expand()) names.append(showMenuAction());
    names.removeDuplicates();
    return names;
  }

  void doAction(const QString& name) override {
    if (name == showMenuAction() && offers_expand()) {
      emit AccessibleState::of(item())->expand();
      return;
    }
    QAccessibleQuickItem::doAction(name);
  }

  QVariant currentValue() const override {
    if (const AccessibleState* extra = ranged()) {
      return std::isnan(extra->current()) ? QVariant() : QVariant(extra->current());
    }
    return QAccessibleQuickItem::currentValue();
  }
  // A number set by assistive technology is taken as the text typed would be.
  void setCurrentValue(const QVariant& value) override {
    if (!ranged()) {
      QAccessibleQuickItem::setCurrentValue(value);
    } else if (editable()) {
      write(value.toString());
    }
  }
  QVariant minimumValue() const override {
    if (const AccessibleState* extra = ranged()) return extra->minimum();
    return QAccessibleQuickItem::minimumValue();
  }
  QVariant maximumValue() const override {
    if (const AccessibleState* extra = ranged()) return extra->maximum();
    return QAccessibleQuickItem::maximumValue();
  }
  QVariant minimumStepSize() const override {
    if (const AccessibleState* extra = ranged()) {
      return std::isnan(extra->step()) ? QVariant() : QVariant(extra->step());
    }
    return QAccessibleQuickItem::minimumStepSize();
  }

  // The text of an element with an inner text input is the input's, as far as it is shown.
  QString text(int start, int end) const override {
    if (const AccessibleState* input = editable()) {
      const QString shown = input->shown_text();
      const auto [from, to] = range(shown, start, end);
      return shown.mid(from, to - from);
    }
    return QAccessibleQuickItem::text(start, end);
  }
  int characterCount() const override {
    if (const AccessibleState* input = editable()) {
      return static_cast<int>(input->shown_text().size());
    }
    return QAccessibleQuickItem::characterCount();
  }
  int cursorPosition() const override {
    if (const AccessibleState* input = editable()) return input->shown_cursor();
    return QAccessibleQuickItem::cursorPosition();
  }
  void setCursorPosition(int position) override {
    if (editable()) {
      select(position, position);
      return;
    }
    QAccessibleQuickItem::setCursorPosition(position);
  }
  int selectionCount() const override {
    if (const AccessibleState* input = editable()) {
      const auto [from, to] = input->shown_selection();
      return from == to ? 0 : 1;
    }
    return QAccessibleQuickItem::selectionCount();
  }
  void selection(int index, int* start, int* end) const override {
    if (const AccessibleState* input = editable()) {
      const auto [from, to] = index == 0 ? input->shown_selection() : std::pair{0, 0};
      *start = from;
      *end = to;
      return;
    }
    QAccessibleQuickItem::selection(index, start, end);
  }
  // A single-line input has one selection: adding or setting one replaces it, removing it
  // leaves the caret where the selection ended.
  void addSelection(int start, int end) override {
    if (editable()) {
      select(start, end);
      return;
    }
    QAccessibleQuickItem::addSelection(start, end);
  }
  void setSelection(int index, int start, int end) override {
    if (editable()) {
      if (index == 0) select(start, end);
      return;
    }
    QAccessibleQuickItem::setSelection(index, start, end);
  }
  void removeSelection(int index) override {
    if (const AccessibleState* input = editable()) {
      const int caret = input->text_input()->property("cursorPosition").toInt();
      if (index == 0) select(caret, caret);
      return;
    }
    QAccessibleQuickItem::removeSelection(index);
  }

  // Every edit becomes the field's whole new text, set as the field sets a text: only while
  // it is enabled, and through the spin box's own rules there. Offsets are those of the shown
  // text, which is empty for a password.
  void deleteText(int start, int end) override { replaceText(start, end, QString()); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  void replaceText(int start, int end, const QString& text) override {
    AccessibleState* input = editable();
    if (!input) return;
    const auto [from, to] = range(input->shown_text(), start, end);
    if (from == to && text.isEmpty()) return;
    input->replace(from, to, text);
  }

 protected:
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::ValueInterface && ranged()) {
      return static_cast<QAccessibleValueInterface*>(this);
    }
    if (editable()) {
      if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
      if (t == QAccessible::EditableTextInterface) {
        return static_cast<QAccessibleEditableTextInterface*>(this);
      }
    }
    // The bridge on Linux passes a value text on only as the element's text.
    if (t == QAccessible::TextInterface && role() == QAccessible::ComboBox) {
      const AccessibleState* extra = AccessibleState::of(item());
      if (extra && extra->has_value()) return static_cast<QAccessibleTextInterface*>(this);
    }
    return QAccessibleQuickItem::interface_cast(t);
  }

 private:
  const AccessibleState* ranged() const {
    const AccessibleState* extra = AccessibleState::of(item());
    return extra && extra->ranged() ? extra : nullptr;
  }
  AccessibleState* editable() const {
    AccessibleState* extra = AccessibleState::of(item());
    return extra && extra->text_input() ? extra : nullptr;
  }
  // Offsets from assistive technology limited to the text, start before end; -1 as the end is
  // the end of the text.
  static std::pair<int, int> range(const QString& text, int start, int end) {
    const int length = static_cast<int>(text.size());
    if (end < 0) end = length;
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    return {std::min(start, end), std::max(start, end)};
  }
  void write(const QString& text) const {
    if (AccessibleState* input = editable()) emit input->write(text);
  }
  // Offsets of the input's text, handed on in the UTF-8 bytes the field selects by. In a
  // password they count in the hidden text: selecting there tells nothing of it.
  void select(int start, int end) const {
    AccessibleState* input = editable();
    if (!input) return;
    const QString text = input->text_input()->property("text").toString();
    const int length = static_cast<int>(text.size());
    const auto bytes = [&](int offset) {
      return static_cast<int>(text.left(std::clamp(offset, 0, length)).toUtf8().size());
    };
    emit input->select(bytes(start), bytes(end));
  }
  bool offers_expand() const {
    const AccessibleState* extra = AccessibleState::of(item());
    return extra && extra->offers_expand();
  }
};

QAccessibleInterface* item_interface(const QString&, QObject* object) {
  if (auto* window = qobject_cast<QQuickWindow*>(object)) return new WindowAccessible(window);
  if (!object || !object->isQuickItemType()) return nullptr;
  auto* item = static_cast<QQuickItem*>(object);
  if (!QQuickItemPrivate::get(item)->isAccessible) return nullptr;
  return new ItemAccessible(item);
}

}  // namespace

void install_item_accessibility() { QAccessible::installFactory(item_interface); }

}  // namespace tarvo::ui
