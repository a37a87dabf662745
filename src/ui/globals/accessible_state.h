#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <limits>
#include <optional>
#include <utility>

namespace tarvo::ui {

// What an element tells assistive technology beyond QML's own `Accessible`: an expandable
// state, a value as text and as a number in a range, the inner item whose keyboard focus is the
// element's focus, and the inner text input whose text, caret and selection are the element's.
// The window's accessible interfaces (ui/item_accessible.h) read it.
class AccessibleState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("AccessibleState is an attached property")
  QML_ATTACHED(tarvo::ui::AccessibleState)
  Q_PROPERTY(bool expandable READ expandable WRITE set_expandable NOTIFY expandableChanged)
  Q_PROPERTY(bool expanded READ expanded WRITE set_expanded NOTIFY expandedChanged)
  Q_PROPERTY(QString value READ value WRITE set_value NOTIFY valueChanged)
  Q_PROPERTY(double current READ current WRITE set_current NOTIFY currentChanged)
  Q_PROPERTY(double minimum READ minimum WRITE set_minimum NOTIFY minimumChanged)
  Q_PROPERTY(double maximum READ maximum WRITE set_maximum NOTIFY maximumChanged)
  Q_PROPERTY(double step READ step WRITE set_step NOTIFY stepChanged)
  Q_PROPERTY(bool password READ password WRITE set_password NOTIFY passwordChanged)
  Q_PROPERTY(
      QQuickItem* focus_source READ focus_source WRITE set_focus_source NOTIFY focus_sourceChanged)
  Q_PROPERTY(QQuickItem* text_input READ text_input WRITE set_text_input NOTIFY text_inputChanged)

 public:
  // What one edit of a text removed and inserted at one offset.
  struct TextEdit {
    qsizetype at = 0;
    QString removed;
    QString inserted;
  };

  explicit AccessibleState(QObject* item);
  static AccessibleState* qmlAttachedProperties(QObject* object);
  // The state attached to `object`, or null when its QML sets none.
  static AccessibleState* of(QObject* object);

  bool expandable() const { return expandable_; }
  void set_expandable(bool v);
  bool expanded() const { return expanded_; }
  void set_expanded(bool v);
  // The accessible value text; set only where the element has one.
  QString value() const { return value_; }
  void set_value(const QString& v);
  bool has_value() const { return has_value_; }
  // The value interface: present once both bounds are numbers; NaN as `current` is no value.
  double current() const { return current_; }
  void set_current(double v);
  double minimum() const { return minimum_; }
  void set_minimum(double v);
  double maximum() const { return maximum_; }
  void set_maximum(double v);
  // The smallest step of the value; NaN is none.
  double step() const { return step_; }
  void set_step(double v);
  bool ranged() const;
  // A password input. QML's own `Accessible.passwordEdit` would also blank the element's name.
  bool password() const { return password_; }
  void set_password(bool v);
  QQuickItem* focus_source() const { return focus_source_; }
  void set_focus_source(QQuickItem* v);
  // Whether the element's QML handles `expand`, so that it offers the expand action.
  bool offers_expand() const;

  // A single-line text input (a TextInput) whose text the element edits; null for none.
  QQuickItem* text_input() const { return text_input_; }
  void set_text_input(QQuickItem* v);
  // The input's text, caret and selection as assistive technology may read them: a password
  // input shows an empty text, so that no character of it, nor its length, leaves the window.
  QString shown_text() const;
  int shown_cursor() const;
  // The selected range, start before end; empty where nothing is selected.
  std::pair<int, int> shown_selection() const;
  // Assistive technology replaces `from`..`to` of the shown text (offsets within it) by `text`:
  // the whole new text is written, and a change it brings is reported as this edit.
  void replace(int from, int to, const QString& text);

 signals:
  void expandableChanged();
  void expandedChanged();
  void valueChanged();
  void currentChanged();
  void minimumChanged();
  void maximumChanged();
  void stepChanged();
  void passwordChanged();
  void focus_sourceChanged();
  void text_inputChanged();
  // The expand action of assistive technology.
  void expand();
  // Assistive technology sets `text` as the element's whole new text.
  void write(const QString& text);
  // Assistive technology selects from `start` (the anchor) to `end` (the caret), in UTF-8
  // bytes of the input's text.
  void select(int start, int end);

 private:
  void report_expanded() const;
  void report_focus() const;
  void reset_reported();
  void report_text(bool typed);
  void report_cursor();
  void report_selection();

  static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  QObject* item_;
  bool expandable_ = false;
  bool expanded_ = false;
  QString value_;
  bool has_value_ = false;
  double current_ = kNone;
  double minimum_ = kNone;
  double maximum_ = kNone;
  double step_ = kNone;
  bool password_ = false;
  QPointer<QQuickItem> focus_source_;
  QMetaObject::Connection focus_watch_;
  QPointer<QQuickItem> text_input_;
  // The text last reported, to tell what an edit inserted and removed, and the caret and
  // selection last reported, where the user's next edit begins; never of a password.
  QString reported_text_;
  int reported_cursor_ = 0;
  std::pair<int, int> reported_selection_;
  // The edit assistive technology is making, while its text is being written.
  std::optional<TextEdit> known_edit_;
  QList<QMetaObject::Connection> text_watch_;
};

}  // namespace tarvo::ui
