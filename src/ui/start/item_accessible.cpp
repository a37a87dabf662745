#include "ui/start/item_accessible.h"

#include "ui/globals/accessible_state.h"

#include <QAccessible>
#include <QQuickItem>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>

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

class ItemAccessible : public QAccessibleQuickItem {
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

  QString text(QAccessible::Text t) const override {
    const AccessibleState* extra = AccessibleState::of(item());
    if (t == QAccessible::Value && extra && extra->has_value()) return extra->value();
    return QAccessibleQuickItem::text(t);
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
  void setCurrentValue(const QVariant& value) override {
    if (!ranged()) QAccessibleQuickItem::setCurrentValue(value);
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
    if (ranged()) return {};
    return QAccessibleQuickItem::minimumStepSize();
  }

 protected:
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::ValueInterface && ranged()) {
      return static_cast<QAccessibleValueInterface*>(this);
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
  bool offers_expand() const {
    const AccessibleState* extra = AccessibleState::of(item());
    return extra && extra->offers_expand();
  }
};

QAccessibleInterface* item_interface(const QString&, QObject* object) {
  if (!object || !object->isQuickItemType()) return nullptr;
  auto* item = static_cast<QQuickItem*>(object);
  if (!QQuickItemPrivate::get(item)->isAccessible) return nullptr;
  return new ItemAccessible(item);
}

}  // namespace

void install_item_accessibility() { QAccessible::installFactory(item_interface); }

}  // namespace tarvo::ui
