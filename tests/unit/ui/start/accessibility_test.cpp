// The window as assistive technology reads it: every element through the interface that the
// platform bridge asks Qt for, in the pages and states a new user meets.

#include "run_ui_harness.h"

#include "ui/globals/app_state.h"
#include "ui/globals/log_list.h"
#include "ui/start/run_ui.h"
#include "ui/globals/update_view.h"
#include "ui/globals/window_globals.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMetaEnum>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvo::ui {
namespace {

// Every accessible node under the window, depth first, as the bridge walks it.
std::vector<QAccessibleInterface*> tree() {
  // Parents come before their children, and the window itself is first. The interfaces belong to
  // Qt's accessibility cache: callers neither delete them nor keep them beyond the life of their
  // objects.
  std::vector<QAccessibleInterface*> nodes;
  // A std::function, because the lambda has to call itself by name.
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
    nodes.push_back(node);
    for (int i = 0; i < node->childCount(); ++i) {
      if (QAccessibleInterface* child = node->child(i)) walk(child);
    }
  };
  // `walk` uses its node without a check, so call this only once the main window exists.
  walk(QAccessible::queryAccessibleInterface(main_window()));
  return nodes;
}

// The shown one where several share a name (a faded twin may linger for a moment).
QAccessibleInterface* node(QAccessible::Role role, const QString& name) {
  // An invisible match is remembered but given only when no visible one turns up, and null when
  // there is none at all. That fallback is what lets a table expect a row marked "[invisible]".
  QAccessibleInterface* found = nullptr;
  for (QAccessibleInterface* n : tree()) {
    if (n->role() != role || n->text(QAccessible::Name) != name) continue;
    if (!n->state().invisible) return n;
    if (!found) found = n;
  }
  return found;
}

int count(QAccessible::Role role, const QString& name) {
  // Counts invisible twins as well, unlike `node`, which settles on one. So 0 means the name is
  // gone from the tree, and 1 means it is offered exactly once.
  int found = 0;
  for (QAccessibleInterface* n : tree()) {
    if (n->role() == role && n->text(QAccessible::Name) == name) ++found;
  }
  return found;
}

QString role_name(QAccessible::Role role) {
  // The enum's own key, such as "Button" or "EditableText"; these are the words that the expected
  // strings use.
  return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role));
}

// What the bridge learns of one node: its states, value text, value interface and actions.
std::string reading(QAccessibleInterface* n) {
  // A missing node becomes a text of its own, so a table with a wrong name fails with a readable
  // line and the remaining rows are still compared.
  if (!n) return "(not in the tree)";
  const QAccessible::State s = n->state();
  // Six states, in this fixed order, since the result is compared as text. Other state flags do
  // not show up, so a change in one of them passes unnoticed here.
  QStringList states;
  if (s.disabled) states << QStringLiteral("disabled");
  if (s.focused) states << QStringLiteral("focused");
  if (s.invisible) states << QStringLiteral("invisible");
  if (s.offscreen) states << QStringLiteral("offscreen");
  if (s.expandable) states << QStringLiteral("expandable");
  if (s.expanded) states << QStringLiteral("expanded");
  QString line = QLatin1Char('[') + states.join(QLatin1Char(' ')) + QLatin1Char(']');
  // An empty value leaves the whole part out. A password row that has no "value=" therefore
  // asserts that no text is given away.
  if (const QString value = n->text(QAccessible::Value); !value.isEmpty()) {
    line += QStringLiteral(" value=") + value;
  }
  if (QAccessibleValueInterface* v = n->valueInterface()) {
    // A valid range with an invalid current value reads "current=none"; the progress bar does this
    // while the size of the download is unknown.
    const QVariant current = v->currentValue();
    line += QStringLiteral(" range=%1..%2 current=%3")
                .arg(v->minimumValue().toString(), v->maximumValue().toString(),
                     current.isValid() ? current.toString() : QStringLiteral("none"));
  }
  // The names stay in the order the interface gives them, so the expected strings fix that order
  // too: the drop-down reads "SetFocus,Press,ShowMenu", a button "Press,SetFocus".
  if (QAccessibleActionInterface* a = n->actionInterface(); a && !a->actionNames().isEmpty()) {
    line += QStringLiteral(" actions=") + a->actionNames().join(QLatin1Char(','));
  }
  return line.toStdString();
}

// `name` is the accessible name in UTF-8 and `seen` the exact text that `reading` must give for
// that element.
struct Row {
  QAccessible::Role role;
  const char* name;
  const char* seen;
};

// One table of a page in one state: each element found by role and name, read as above.
void expect_rows(const char* state, const std::vector<Row>& rows) {
  // Both lists are filled completely and compared once, so one failure shows the whole table. The
  // same label goes in front of both sides, and only the reading can differ.
  std::vector<std::string> expected;
  std::vector<std::string> actual;
  for (const Row& row : rows) {
    const std::string label = role_name(row.role).toStdString() + " \"" + row.name + "\" ";
    expected.push_back(label + row.seen);
    actual.push_back(label + reading(node(row.role, QString::fromUtf8(row.name))));
  }
  EXPECT_EQ(actual, expected) << state;
}

// Whatever the page: a node is disabled exactly while its item is not enabled.
void expect_disabled_follows_enabled(const char* state) {
  for (QAccessibleInterface* n : tree()) {
    auto* item = qobject_cast<QQuickItem*>(n->object());
    // Nodes that stand for no item, such as the window at the root, have nothing to compare with.
    // For the others isEnabled() also counts disabled ancestors, so a button in a dimmed form must
    // read disabled too.
    if (!item) continue;
    EXPECT_EQ(n->state().disabled, !item->isEnabled())
        << state << ": " << role_name(n->role()).toStdString() << " \""
        << n->text(QAccessible::Name).toStdString() << "\"";
  }
}

// The direct children in tree order, as role and name. A null node gives an empty list like a
// childless one, so callers that expect an empty list first check that the node is there.
std::vector<std::string> children(QAccessibleInterface* n) {
  std::vector<std::string> names;
  if (!n) return names;
  for (int i = 0; i < n->childCount(); ++i) {
    QAccessibleInterface* child = n->child(i);
    names.push_back(role_name(child->role()).toStdString() + " \"" +
                    child->text(QAccessible::Name).toStdString() + "\"");
  }
  return names;
}

// Whatever the screen: no node is offered whose item is not visible, and every node is found
// again through its parent.
void expect_only_visible_offered(const std::string& state) {
  // Counts the nodes that stand for items. Without the check at the end, a tree that held the bare
  // window would pass with nothing looked at.
  int shown = 0;
  for (QAccessibleInterface* n : tree()) {
    // isVisible() counts hidden ancestors but not opacity, so an item that is merely faded out may
    // still be offered.
    if (auto* item = qobject_cast<QQuickItem*>(n->object())) {
      EXPECT_TRUE(item->isVisible()) << state << ": " << role_name(n->role()).toStdString() << " \""
                                     << n->text(QAccessible::Name).toStdString() << "\"";
      ++shown;
    }
    // Walks each link both ways: child i must name this node as its parent, and the parent must
    // find it again at i. A bridge that goes up from the focused element and then to a sibling
    // depends on this.
    for (int i = 0; i < n->childCount(); ++i) {
      QAccessibleInterface* child = n->child(i);
      ASSERT_NE(child, nullptr) << state;
      EXPECT_EQ(child->parent(), n) << state;
      EXPECT_EQ(n->indexOfChild(child), i) << state;
    }
  }
  EXPECT_GT(shown, 0) << state;
}

// The drop-down's list: the node that follows its box among the page's elements.
QAccessibleInterface* list_after(QAccessibleInterface* box) {
  if (!box) return nullptr;
  QAccessibleInterface* parent = box->parent();
  // When the box is the last child there is no next node, and when something else follows it the
  // role does not match; both give null, which `reading` and `children` accept.
  QAccessibleInterface* next = parent->child(parent->indexOfChild(box) + 1);
  return next && next->role() == QAccessible::List ? next : nullptr;
}

// Performs an action as assistive technology would, through the action interface and not by a
// click at a position. It returns nothing, so a failure is noticed by Script::run, which looks for
// fatal failures after each step.
void act(QAccessible::Role role, const char* name, const QString& action) {
  QAccessibleInterface* n = node(role, QString::fromUtf8(name));
  if (!n) {
    // The whole tree goes into the message, because a missing name often means that another page
    // or state is showing.
    std::string all;
    for (QAccessibleInterface* each : tree()) {
      all += role_name(each->role()).toStdString() + " \"" +
             each->text(QAccessible::Name).toStdString() + "\" " + reading(each) + "\n";
    }
    FAIL() << name << " is not in the tree:\n" << all;
  }
  ASSERT_NE(n->actionInterface(), nullptr) << name;
  n->actionInterface()->doAction(action);
}

QQuickItem* item_named(const char* name) {
  // Searches by objectName through all descendants and gives null while the item has not been
  // created, which the waiting conditions rely on.
  return main_window()->findChild<QQuickItem*>(QString::fromLatin1(name));
}

// What the bridge is told while it is installed: the text, selection, caret and focus events,
// each with the node it names, as the bridge would send them on.
class Heard {
 public:
  // Qt sends events only while the platform's bridge is active, which offscreen it is not
  // until told.
  Heard() {
    // The handler is a plain function pointer and cannot capture, so it finds its object through
    // this static. Set before the handler is installed; for the same reason just one Heard may
    // exist at a time.
    current_ = this;
    QAccessible::installUpdateHandler([](QAccessibleEvent* event) { current_->hear(event); });
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
  }
  ~Heard() {
    // Undone in reverse: events stop first, then the handler goes, and the pointer is cleared
    // last, so no event meets a null current_.
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
    QAccessible::installUpdateHandler(nullptr);
    current_ = nullptr;
  }
  // The static holds this object's address, and a copy's destructor would switch off the listening
  // for the original.
  Heard(const Heard&) = delete;
  Heard& operator=(const Heard&) = delete;

  // Hands over the lines and leaves none behind, so each call shows just what was heard since the
  // last one.
  std::vector<std::string> take() { return std::exchange(lines_, {}); }

 private:
  // Turns one event into a line such as `EditableText "账号" insert 0 "1"`. It is written out at
  // once, since the event is not ours to keep after the call. The type decides which subclass the
  // cast may name.
  void hear(QAccessibleEvent* event) {
    QString what;
    switch (event->type()) {
      case QAccessible::TextInserted: {
        auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        what = QStringLiteral("insert %1 \"%2\"").arg(e->changePosition()).arg(e->textInserted());
        break;
      }
      case QAccessible::TextRemoved: {
        auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        what = QStringLiteral("remove %1 \"%2\"").arg(e->changePosition()).arg(e->textRemoved());
        break;
      }
      case QAccessible::TextUpdated: {
        auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        what = QStringLiteral("replace %1 \"%2\" by \"%3\"")
                   .arg(e->changePosition())
                   .arg(e->textRemoved(), e->textInserted());
        break;
      }
      case QAccessible::TextSelectionChanged: {
        auto* e = static_cast<QAccessibleTextSelectionEvent*>(event);
        what = QStringLiteral("selection %1..%2").arg(e->selectionStart()).arg(e->selectionEnd());
        break;
      }
      case QAccessible::TextCaretMoved:
        what = QStringLiteral("caret %1")
                   .arg(static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition());
        break;
      case QAccessible::ValueChanged: what = QStringLiteral("value"); break;
      case QAccessible::Focus: what = QStringLiteral("focus"); break;
      // Other kinds, state changes for example, are dropped. An empty list therefore speaks only
      // for the kinds handled above.
      default: return;
    }
    QAccessibleInterface* from = event->accessibleInterface();
    lines_.push_back((role_name(from->role()) + QStringLiteral(" \"") +
                      from->text(QAccessible::Name) + QStringLiteral("\" ") + what)
                         .toStdString());
  }

  static inline Heard* current_ = nullptr;
  std::vector<std::string> lines_;
};

// A key typed by the user, delivered to the item that has the keyboard focus.
void type(int key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // sendEvent delivers synchronously: when this returns, the field has changed and its events have
  // been heard. `text` is what a field inserts; keys such as Backspace or Home are sent with none.
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QCoreApplication::sendEvent(main_window(), &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QCoreApplication::sendEvent(main_window(), &release);
}

// Digits and small letters, one key each.
void type_text(const char* text) {
  for (const char* c = text; *c; ++c) {
    // '3' becomes Key_0 + 3 and 'w' becomes Key_A + 22. Any other character would be turned into
    // an unrelated key code, so pass nothing but digits and small letters.
    const int key = *c >= '0' && *c <= '9' ? Qt::Key_0 + (*c - '0') : Qt::Key_A + (*c - 'a');
    type(key, QString(QLatin1Char(*c)));
  }
}

// The text, caret and selection the node's text interface shows.
std::string text_reading(QAccessibleInterface* n) {
  // A missing node and a node with no text interface read the same, so callers assert the node
  // first.
  QAccessibleTextInterface* t = n ? n->textInterface() : nullptr;
  if (!t) return "(no text interface)";
  // With "12" and the caret after the 1 the result reads `"12" caret 1 selection 0 1..1`: where
  // nothing is selected, the two ends come out equal.
  int start = 0;
  int end = 0;
  t->selection(0, &start, &end);
  return QStringLiteral("\"%1\" caret %2 selection %3 %4..%5")
      .arg(t->text(0, t->characterCount()))
      .arg(t->cursorPosition())
      .arg(t->selectionCount())
      .arg(start)
      .arg(end)
      .toStdString();
}

// Steps run one after the other on the event loop, each once its condition holds; the loop
// ends after the last.
class Script {
 public:
  // Only queues the step; nothing runs before runner() is called inside the event loop. `what`
  // names the awaited condition and is handed on to `when` with it.
  Script& then(const char* what, std::function<bool()> ready, std::function<void()> step) {
    steps_.push_back({what, std::move(ready), std::move(step)});
    return *this;
  }
  Script& then(std::function<void()> step) {
    return then(
        "the previous step", [] { return true; }, std::move(step));
  }
  // Waits the window's longest transition out before the next step.
  Script& settle() {
    // Counts how often the condition is asked and lets the script go on at the 41st time, so the
    // wait is measured in polls. The count is shared because std::function copies what it holds,
    // and a plain captured int would be counted separately in each copy.
    auto since = std::make_shared<int>(0);
    return then(
        "the transitions", [since] { return ++*since > 40; }, [] {});
  }

  // The function refers to this Script, which has to outlive the loop; the fixture keeps it as a
  // member for that reason.
  std::function<void()> runner() {
    return [this] { run(0); };
  }

 private:
  struct Step {
    const char* what;
    std::function<bool()> ready;
    std::function<void()> step;
  };
  // Waits for step i, runs it and then queues step i + 1. The exit code is 0 after the last step
  // and 1 when a step failed.
  void run(std::size_t i) {
    if (i == steps_.size()) {
      QCoreApplication::exit(0);
      return;
    }
    when(steps_[i].what, steps_[i].ready, [this, i] {
      steps_[i].step();
      // An ASSERT or FAIL leaves just the function it stands in, so the failure is looked up here
      // and ends the loop. A failed EXPECT does not stop the script.
      if (testing::Test::HasFatalFailure()) {
        QCoreApplication::exit(1);
        return;
      }
      // The next step starts from a fresh turn of the loop, so events that this step posted get
      // their turn and the calls do not nest deeper with each step.
      QTimer::singleShot(0, qApp, [this, i] { run(i + 1); });
    });
  }
  std::vector<Step> steps_;
};

// One window per process (first_window_of_process).
class WindowAccessibility : public testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP leaves SetUp, and the test body does not run either.
    if (!first_window_of_process()) GTEST_SKIP() << "run this test in a process of its own";
    setenv("QT_ACCESSIBILITY", "1", 1);
    QAccessible::setActive(true);
  }

  // Builds the real UI and blocks until the script ends the loop. Tests queue their steps first
  // and call this last, so their locals, captured by reference, are still alive while the steps
  // run.
  void run(StartScreen start) {
    UiOptions o(std::move(start));
    // Default settings stand in for a stored file, and the system settings are answered on the
    // spot, so the run does not depend on the machine.
    o.stored_config = [] { return storage::ConfigState::loaded(Settings{}); };
    o.load_system_settings = [](std::function<void(SystemSettingsReply)> done) {
      done(storage::SystemSettings{});
    };
    o.start_system_events = [this] {
      // This start-up callback serves as the place to hook in the script. The timer only queues
      // it, so the first step runs from the event loop and not in the middle of start-up. There
      // are no real system events, so nothing has to be kept alive.
      QTimer::singleShot(0, qApp, script.runner());
      return std::vector<KeepAlive>{};
    };
    ASSERT_TRUE(run_ui(std::move(o)));
  }

  Script script;
};

// Also a waiting condition by itself; the null check comes first because the script may ask before
// the window exists.
bool shown_window() { return main_window() && main_window()->isVisible(); }

const QString kIntervalLabel = QStringLiteral("每轮检查结束后等待的秒数，0 表示关闭定时检查");

StartScreen main_screen() { return {StartScreen::Main{false, {}}}; }

// The main screen's tabs work once the screen has come in.
void open_page(Script& script, const char* tab) {
  // Waits until the strip accepts input, presses the tab and lets the change of page finish. `tab`
  // is kept as a pointer until the step runs, so it must be a string literal or live as long.
  script
      .then(
          "the navigation",
          [] {
            return shown_window() && item_named("navigation_strip") &&
                   item_named("navigation_strip")->property("navigation_enabled").toBool();
          },
          [tab] { act(QAccessible::PageTab, tab, QAccessibleActionInterface::pressAction()); })
      .settle();
}

// The setup wizard's account step once the caret is in the account field; `wizard` is set on
// the way.
Script& open_account_step(
    Script& script, QQuickItem*& wizard, std::function<void()> step = [] {}) {
  // The lambdas refer to the caller's `wizard` variable, which must live until the loop ends. It
  // is assigned anew at each poll of the first condition, and the later steps read it from there.
  return script
      .then(
          "the wizard",
          [&] {
            QQuickItem* screen = shown_window() ? item_named("setup_wizard_screen") : nullptr;
            // The screen's `item` can be null while the screen already exists, so both are checked
            // before the wizard is used.
            wizard = screen ? screen->property("item").value<QQuickItem*>() : nullptr;
            // `node` may return an invisible match, so the button's state is asked as well;
            // otherwise the press could come before the button is shown.
            QAccessibleInterface* confirm = node(QAccessible::Button, QStringLiteral("确认目录"));
            return wizard && wizard->property("ready").toBool() && confirm &&
                   !confirm->state().invisible;
          },
          [] { act(QAccessible::Button, "确认目录", QAccessibleActionInterface::pressAction()); })
      .then(
          "the account step with the caret in the account field",
          [&] {
            // The focus is checked on the field's inner `input`, the item that receives keys.
            // Typing before it has the focus would send the keys elsewhere.
            auto* form = wizard->property("account_form").value<QQuickItem*>();
            auto* field = form->property("account_field").value<QQuickItem*>();
            return wizard->property("account_step_settled").toBool() &&
                   field->property("input").value<QQuickItem*>()->hasActiveFocus();
          },
          std::move(step));
}

TEST_F(WindowAccessibility, WizardAccountStep) {
  // Declared before the steps are queued and still null then; the second step reads it when the
  // script has got that far.
  QQuickItem* wizard = nullptr;
  open_account_step(script, wizard, [] {
    expect_rows("empty fields",
                {
                    {QAccessible::Button, "下一步", "[disabled] actions=Press,SetFocus"},
                    {QAccessible::EditableText, "账号", "[focused] actions=SetFocus"},
                    {QAccessible::EditableText, "统一身份认证密码", "[] actions=SetFocus"},
                    {QAccessible::Button, "显示密码", "[] actions=Press,SetFocus"},
                });
    expect_disabled_follows_enabled("empty fields");
    // The account field shows no reveal button, so it offers none.
    EXPECT_EQ(children(node(QAccessible::EditableText, QStringLiteral("账号"))),
              std::vector<std::string>{});
    EXPECT_EQ(children(node(QAccessible::EditableText, QStringLiteral("统一身份认证密码"))),
              std::vector<std::string>{"Button \"显示密码\""});
    EXPECT_EQ(count(QAccessible::Button, QStringLiteral("显示密码")), 1);
  }).then([&] {
    auto* form = wizard->property("account_form").value<QQuickItem*>();
    // Filled through the form's properties, not by typing, since what counts here is the resulting
    // state. With both texts present the next button loses "disabled".
    form->setProperty("account", QStringLiteral("2024001"));
    form->setProperty("password", QStringLiteral("hunter2"));
    QQuickItem* password = form->property("password_field").value<QQuickItem*>();
    QMetaObject::invokeMethod(password, "focus_input");
    // After the toggle the account row shows its value while the password row still has none. The
    // button changes its name, and the count of 0 at the end shows that no second button keeps the
    // old one.
    QMetaObject::invokeMethod(password, "toggle_reveal");
    expect_rows("filled, password focused and revealed",
                {
                    {QAccessible::Button, "下一步", "[] actions=Press,SetFocus"},
                    {QAccessible::EditableText, "账号", "[] value=2024001 actions=SetFocus"},
                    {QAccessible::EditableText, "统一身份认证密码", "[focused] actions=SetFocus"},
                    {QAccessible::Button, "隐藏密码", "[] actions=Press,SetFocus"},
                });
    expect_disabled_follows_enabled("filled");
    EXPECT_EQ(children(node(QAccessible::EditableText, QStringLiteral("统一身份认证密码"))),
              std::vector<std::string>{"Button \"隐藏密码\""});
    EXPECT_EQ(count(QAccessible::Button, QStringLiteral("显示密码")), 0);
  });
  run({StartScreen::Setup{}});
}

// A screen reader follows typing through the field's own node and edits it through the
// interfaces; the input inside the frame, no node of the tree, says nothing.
TEST_F(WindowAccessibility, AccountFieldEditedAndFollowed) {
  QQuickItem* wizard = nullptr;
  open_account_step(script, wizard, [&] {
    auto* form = wizard->property("account_form").value<QQuickItem*>();
    QAccessibleInterface* account = node(QAccessible::EditableText, QStringLiteral("账号"));
    ASSERT_NE(account, nullptr);
    ASSERT_NE(account->editableTextInterface(), nullptr);
    // Listening starts after the field has received the focus, so the list begins with the first
    // key. It stops when the step returns.
    Heard heard;
    type_text("12a3");
    type(Qt::Key_Backspace);
    type(Qt::Key_Left);
    // Three insertions for four keys: the "a" is refused and leaves no line. Backspace removes the
    // "3" at 2, and Left moves the caret alone, from 2 to 1.
    EXPECT_EQ(heard.take(), (std::vector<std::string>{
                                "EditableText \"账号\" insert 0 \"1\"",
                                "EditableText \"账号\" caret 1",
                                "EditableText \"账号\" insert 1 \"2\"",
                                "EditableText \"账号\" caret 2",
                                "EditableText \"账号\" insert 2 \"3\"",
                                "EditableText \"账号\" caret 3",
                                "EditableText \"账号\" remove 2 \"3\"",
                                "EditableText \"账号\" caret 2",
                                "EditableText \"账号\" caret 1",
                            }));
    EXPECT_EQ(text_reading(account), "\"12\" caret 1 selection 0 1..1");
    EXPECT_EQ(account->text(QAccessible::Value), QStringLiteral("12"));

    // Set value replaces the text, letters too: only typing is limited to digits.
    account->setText(QAccessible::Value, QStringLiteral("12ab"));
    EXPECT_EQ(form->property("account").toString(), QStringLiteral("12ab"));
    // The end offset is exclusive: 1..4 covers "2ab", so "12ab" becomes "1" + "024001".
    account->editableTextInterface()->replaceText(1, 4, QStringLiteral("024001"));
    EXPECT_EQ(form->property("account").toString(), QStringLiteral("1024001"));
    account->editableTextInterface()->deleteText(0, 1);
    EXPECT_EQ(form->property("account").toString(), QStringLiteral("024001"));
    account->editableTextInterface()->insertText(0, QStringLiteral("2"));
    EXPECT_EQ(form->property("account").toString(), QStringLiteral("2024001"));
    // The caret goes to the second offset, here 3, so the selection is told together with a caret
    // line.
    account->textInterface()->setSelection(0, 1, 3);
    EXPECT_EQ(text_reading(account), "\"2024001\" caret 3 selection 1 1..3");
    // Covers the edits since the last take(). Setting "12ab" over "12" is told as an insertion of
    // "ab" at 2, not as a replacement of the whole text.
    EXPECT_EQ(heard.take(), (std::vector<std::string>{
                                "EditableText \"账号\" insert 2 \"ab\"",
                                "EditableText \"账号\" caret 4",
                                "EditableText \"账号\" replace 1 \"2ab\" by \"024001\"",
                                "EditableText \"账号\" caret 7",
                                "EditableText \"账号\" remove 0 \"1\"",
                                "EditableText \"账号\" caret 6",
                                "EditableText \"账号\" insert 0 \"2\"",
                                "EditableText \"账号\" caret 7",
                                "EditableText \"账号\" selection 1..3",
                                "EditableText \"账号\" caret 3",
                            }));

    // A dimmed field takes no text.
    form->setProperty("enabled", false);
    // Both ways of writing, the whole value and an insertion, must leave the account as it was.
    account->setText(QAccessible::Value, QStringLiteral("1"));
    account->editableTextInterface()->insertText(0, QStringLiteral("1"));
    EXPECT_EQ(form->property("account").toString(), QStringLiteral("2024001"));
  });
  run({StartScreen::Setup{}});
}

// An edit is told where it was made, also where what it inserts or removes repeats its
// neighbour: an edit through the interface, and a key at the caret or over a selection. A
// selection made by keys is told too.
TEST_F(WindowAccessibility, AccountFieldEditToldWhereMade) {
  QQuickItem* wizard = nullptr;
  open_account_step(script, wizard, [&] {
    auto* form = wizard->property("account_form").value<QQuickItem*>();
    QAccessibleInterface* account = node(QAccessible::EditableText, QStringLiteral("账号"));
    ASSERT_NE(account, nullptr);
    QAccessibleEditableTextInterface* edit = account->editableTextInterface();
    ASSERT_NE(edit, nullptr);
    // Puts the node's role and name in front of the short lines, so the tables below hold just
    // what differs.
    const auto told = [](std::vector<const char*> lines) {
      std::vector<std::string> full;
      for (const char* line : lines) full.push_back(std::string("EditableText \"账号\" ") + line);
      return full;
    };

    // Through the interface: a deletion, an insertion where no text goes, a replacement.
    struct Asked {
      // One edit of [from, to). An empty `inserted` means a deletion, equal offsets an insertion,
      // and anything else a replacement; the branches below choose the call by the same rule.
      const char* text;
      int from;
      int to;
      const char* inserted;
      const char* result;
      std::vector<const char*> told;
    };
    // Taking either of two neighbouring zeros out of "2000" leaves "200", so the texts before and
    // after cannot tell the place; the expected line must name the offset asked for. In the last
    // row the length stays 8 and the caret does not move, so no caret line is expected.
    for (const Asked& c : std::vector<Asked>{
             {"20240019", 0, 2, "", "240019", {"remove 0 \"20\"", "caret 6"}},
             {"2000", 1, 2, "", "200", {"remove 1 \"0\"", "caret 3"}},
             {"2000", 2, 2, "0", "20000", {"insert 2 \"0\"", "caret 5"}},
             {"20240019", 0, 4, "2025", "20250019", {"replace 0 \"2024\" by \"2025\""}},
         }) {
      // Set before listening starts, or the change of the whole text would be heard as well.
      form->setProperty("account", QString::fromLatin1(c.text));
      const QString inserted = QString::fromLatin1(c.inserted);
      const std::string what = std::string(c.text) + " " + std::to_string(c.from) + ".." +
                               std::to_string(c.to) + " \"" + c.inserted + "\"";
      Heard heard;
      if (inserted.isEmpty()) {
        edit->deleteText(c.from, c.to);
      } else if (c.from == c.to) {
        edit->insertText(c.from, inserted);
      } else {
        edit->replaceText(c.from, c.to, inserted);
      }
      EXPECT_EQ(form->property("account").toString(), QString::fromLatin1(c.result)) << what;
      EXPECT_EQ(heard.take(), told(c.told)) << what;
    }

    // By keys, from a selection running from `anchor` to the caret: a digit, Backspace and
    // Delete, Shift+End and Shift+Home.
    struct Typed {
      // Equal `anchor` and `caret` mean a bare caret with no selection. `caret` is the moving end,
      // which may end up before the anchor.
      const char* text;
      int anchor;
      int caret;
      Qt::Key key;
      bool shift;
      const char* result;
      std::vector<const char*> told;
    };
    // Delete at 2 leaves the caret where it is, so the edit is the only line. Typing 0 over 1..3
    // of "2000" gives "200" and collapses the selection to 2..2. Shift+Home from 3 is told as
    // 0..3, lower offset first, though the caret is at 0.
    const std::vector<Typed> typed = {
        {"2000", 2, 2, Qt::Key_0, false, "20000", {"insert 2 \"0\"", "caret 3"}},
        {"2000", 2, 2, Qt::Key_Backspace, false, "200", {"remove 1 \"0\"", "caret 1"}},
        {"2000", 2, 2, Qt::Key_Delete, false, "200", {"remove 2 \"0\""}},
        {"2000",
         1,
         3,
         Qt::Key_0,
         false,
         "200",
         {"replace 1 \"00\" by \"0\"", "selection 2..2", "caret 2"}},
        {"2000", 1, 1, Qt::Key_End, true, "2000", {"selection 1..4", "caret 4"}},
        {"2000", 3, 3, Qt::Key_Home, true, "2000", {"selection 0..3", "caret 0"}},
    };
    for (const Typed& c : typed) {
      form->setProperty("account", QString::fromLatin1(c.text));
      // Done before listening too; with equal offsets this simply places the caret.
      account->textInterface()->setSelection(0, c.anchor, c.caret);
      const Qt::KeyboardModifiers modifiers = c.shift ? Qt::ShiftModifier : Qt::NoModifier;
      const std::string what =
          QKeySequence(QKeyCombination(modifiers, c.key)).toString().toStdString() + " at " +
          std::to_string(c.anchor) + ".." + std::to_string(c.caret);
      Heard heard;
      // The digit carries its text, while the editing keys are sent with an empty one.
      type(c.key, c.key == Qt::Key_0 ? QStringLiteral("0") : QString(), modifiers);
      EXPECT_EQ(form->property("account").toString(), QString::fromLatin1(c.result)) << what;
      EXPECT_EQ(heard.take(), told(c.told)) << what;
    }
  });
  run({StartScreen::Setup{}});
}

// Nothing of a password reaches assistive technology, masked or revealed: no text, no
// length, no event while the user types; a text set by it still replaces the password.
TEST_F(WindowAccessibility, PasswordFieldShowsNothing) {
  QQuickItem* wizard = nullptr;
  open_account_step(script, wizard, [&] {
    auto* form = wizard->property("account_form").value<QQuickItem*>();
    auto* field = form->property("password_field").value<QQuickItem*>();
    // The helper leaves the caret in the account field, so the focus is moved before any key is
    // typed.
    QMetaObject::invokeMethod(field, "focus_input");
    QAccessibleInterface* password =
        node(QAccessible::EditableText, QStringLiteral("统一身份认证密码"));
    ASSERT_NE(password, nullptr);
    ASSERT_NE(password->editableTextInterface(), nullptr);
    // Listens to the rest of the step and is read once at its end, so a single empty list speaks
    // for typing, revealing, setting and selecting alike.
    Heard heard;
    type_text("pw");
    type(Qt::Key_Left);
    EXPECT_EQ(form->property("password").toString(), QStringLiteral("pw"));
    // Reads first and toggles afterwards: the first pass sees the field masked, the second
    // revealed, and the second toggle masks it again for what follows.
    for (bool revealed : {false, true}) {
      EXPECT_EQ(text_reading(password), "\"\" caret 0 selection 0 0..0") << revealed;
      EXPECT_EQ(password->text(QAccessible::Value), QString()) << revealed;
      QMetaObject::invokeMethod(field, "toggle_reveal");
    }
    password->setText(QAccessible::Value, QStringLiteral("new secret"));
    EXPECT_EQ(form->property("password").toString(), QStringLiteral("new secret"));
    password->textInterface()->setSelection(0, 0, 3);
    auto* input = field->property("input").value<QQuickItem*>();
    // The selection does take effect in the inner input; it is just not reported back through the
    // interface.
    EXPECT_EQ(input->property("selectedText").toString(), QStringLiteral("new"));
    EXPECT_EQ(text_reading(password), "\"\" caret 0 selection 0 0..0");
    // Nor an edit in the middle, by keys or through the interface, nor a selection by keys.
    type(Qt::Key_Home);
    type(Qt::Key_Right);
    type_text("x");
    type(Qt::Key_End, {}, Qt::ShiftModifier);
    // "x" typed after the "n" gives "nxew secret", and Shift+End then selects from behind it to
    // the end. Backspace removes that, which leaves "nx".
    EXPECT_EQ(input->property("selectedText").toString(), QStringLiteral("ew secret"));
    type(Qt::Key_Backspace);
    EXPECT_EQ(form->property("password").toString(), QStringLiteral("nx"));
    password->editableTextInterface()->insertText(1, QStringLiteral("ab"));
    password->editableTextInterface()->deleteText(0, 1);
    password->editableTextInterface()->replaceText(0, 1, QStringLiteral("cd"));
    EXPECT_EQ(form->property("password").toString(), QStringLiteral("cd"));
    EXPECT_EQ(heard.take(), std::vector<std::string>{});
  });
  run({StartScreen::Setup{}});
}

// The edited settings of the page that holds `item`.
QVariantMap edited_settings(QQuickItem* item) {
  while (item && !item->property("reconnect_options").isValid()) item = item->parentItem();
  // The climb ends at the nearest ancestor that has `reconnect_options`, or at null past the root.
  // Then the map is empty, and a number looked up in it would read as 0.
  return item ? item->property("settings").toMap() : QVariantMap();
}

// A number set by assistive technology is taken as the same number typed would be, and not at
// all while the spin box is dimmed; the value is read as the digits of the number.
TEST_F(WindowAccessibility, SpinBoxValueSetAsTyped) {
  open_page(script, "设置");
  script.then([] {
    QAccessibleInterface* spin = node(QAccessible::SpinBox, kIntervalLabel);
    ASSERT_NE(spin, nullptr);
    QAccessibleValueInterface* value = spin->valueInterface();
    ASSERT_NE(value, nullptr);
    // The node's object is the spin box item itself, so the accessible side can be compared with
    // the item's own properties.
    auto* item = qobject_cast<QQuickItem*>(spin->object());
    EXPECT_EQ(value->minimumStepSize(), QVariant(1.0));
    struct Case {
      // A QVariant, because the interface takes whole and fractional numbers alike.
      QVariant set;
      int value;
      const char* text;
    };
    // 5 is raised to 10 and 99999 cut to 3600, but 0 is a value of its own below that minimum.
    // 12.5 rounds to 13. 0.4 must come out as 0 and not 10, so the rounding has to come before the
    // limits.
    for (const Case& c : {Case{5, 10, "10"}, Case{99999, 3600, "3600"}, Case{12.5, 13, "13"},
                          Case{0.4, 0, "0"}, Case{60, 60, "60"}}) {
      value->setCurrentValue(c.set);
      const std::string set = c.set.toString().toStdString();
      // The number is compared in each place that holds it: the interface, the item, the page's
      // edited settings, the drawn text and the accessible value. An update that missed one of
      // them would show here.
      EXPECT_EQ(value->currentValue().toDouble(), c.value) << set;
      EXPECT_EQ(item->property("value").toInt(), c.value) << set;
      EXPECT_EQ(edited_settings(item).value(QStringLiteral("check_interval_secs")).toInt(), c.value)
          << set;
      EXPECT_EQ(item->property("text").toString(), QString::fromLatin1(c.text)) << set;
      EXPECT_EQ(spin->text(QAccessible::Value), QString::fromLatin1(c.text)) << set;
    }
    ASSERT_NE(spin->editableTextInterface(), nullptr);
    spin->setText(QAccessible::Value, QStringLiteral("4000"));
    EXPECT_EQ(item->property("value").toInt(), 3600);
    // 0..4 covers the whole "3600", the text left by setting 4000.
    spin->editableTextInterface()->replaceText(0, 4, QStringLiteral("20"));
    EXPECT_EQ(item->property("value").toInt(), 20);
    // A text that is no number leaves the value alone; it does not become 0, which is itself a
    // legal value.
    spin->setText(QAccessible::Value, QStringLiteral("many"));
    EXPECT_EQ(item->property("value").toInt(), 20);
    spin->textInterface()->setSelection(0, 0, 1);
    EXPECT_EQ(text_reading(spin), "\"20\" caret 1 selection 1 0..1");
    const std::string here = "SpinBox \"" + kIntervalLabel.toStdString() + "\" ";
    {
      // A step is told once, from the spin box, with the edit of its text.
      Heard heard;
      // From 20 to 21 just the last digit differs, so the edit is told at offset 1. The selection
      // 0..1 made above collapses behind the new digit, and "value" is heard once.
      spin->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
      EXPECT_EQ(heard.take(), (std::vector<std::string>{here + "replace 1 \"0\" by \"1\"",
                                                        here + "selection 2..2", here + "caret 2",
                                                        here + "value"}));
      // An edit through the interface is told where it was made, though the digit repeats its
      // neighbour.
      spin->editableTextInterface()->insertText(1, QStringLiteral("1"));
      spin->editableTextInterface()->deleteText(1, 2);
      // "21" becomes "211" and then "21" again. Each edit tells its place, then the caret, then
      // the value.
      EXPECT_EQ(heard.take(), (std::vector<std::string>{here + "insert 1 \"1\"", here + "caret 3",
                                                        here + "value", here + "remove 1 \"1\"",
                                                        here + "caret 2", here + "value"}));
    }
    EXPECT_EQ(spin->text(QAccessible::Value), QStringLiteral("21"));

    // A number typed that is still below the minimum stays in the field, while the value, and
    // what is read as it, is the minimum already.
    QMetaObject::invokeMethod(item, "focus_input");
    // Selects both digits of "21", so the typed 5 replaces them and leaves a number below the
    // minimum.
    spin->textInterface()->setSelection(0, 0, 2);
    type(Qt::Key_5, QStringLiteral("5"));
    EXPECT_EQ(text_reading(spin), "\"5\" caret 1 selection 0 1..1");
    EXPECT_EQ(item->property("value").toInt(), 10);
    EXPECT_EQ(spin->text(QAccessible::Value), QStringLiteral("10"));
    {
      // So are the keys: a digit typed before its twin, and a Backspace after the first of two.
      spin->textInterface()->setCursorPosition(0);
      Heard heard;
      type(Qt::Key_5, QStringLiteral("5"));
      EXPECT_EQ(item->property("value").toInt(), 55);
      type(Qt::Key_Backspace);
      // Typing a 5 before the 5 gives "55", and Backspace removes the first again: both are told
      // at offset 0, where the texts alone would also allow 1. With keys the value line comes
      // before the edit, unlike the edits through the interface above.
      EXPECT_EQ(heard.take(), (std::vector<std::string>{
                                  here + "value", here + "insert 0 \"5\"", here + "caret 1",
                                  here + "value", here + "remove 0 \"5\"", here + "caret 0"}));
    }
    EXPECT_EQ(text_reading(spin), "\"5\" caret 0 selection 0 0..0");
    EXPECT_EQ(item->property("value").toInt(), 10);

    // The value interface, the whole text and a single insertion are tried in turn; the item, the
    // page's settings and the accessible value must all stay at 10.
    item->setProperty("enabled", false);
    value->setCurrentValue(40);
    spin->setText(QAccessible::Value, QStringLiteral("40"));
    spin->editableTextInterface()->insertText(0, QStringLiteral("1"));
    EXPECT_EQ(item->property("value").toInt(), 10);
    EXPECT_EQ(edited_settings(item).value(QStringLiteral("check_interval_secs")).toInt(), 10);
    EXPECT_EQ(spin->text(QAccessible::Value), QStringLiteral("10"));
  });
  run(main_screen());
}

// Only the current page is offered, and on the settings page only the view that is shown:
// the other pages, the account editor and the reveal buttons of the fields inside it are
// hidden, and a screen reader finds none of them.
TEST_F(WindowAccessibility, EveryPageOffersOnlyWhatIsShown) {
  // The loop only queues; the pages open one after the other when the script runs. The lambda
  // keeps `tab` by value because the loop variable is gone by then.
  for (const char* tab : {"概览", "设置", "日志", "关于"}) {
    open_page(script, tab);
    script.then([tab] {
      expect_only_visible_offered(tab);
      EXPECT_EQ(count(QAccessible::PageTab, QString::fromUtf8(tab)), 1) << tab;
    });
  }
  // The loop ended on the last tab, so the settings page is opened again for the part about the
  // account editor.
  open_page(script, "设置");
  script
      .then([] {
        // Absent before the editor opens and present once after it: the same names are counted
        // again below, so a wrong name could not pass as "hidden".
        EXPECT_EQ(count(QAccessible::EditableText, QStringLiteral("账号")), 0);
        EXPECT_EQ(count(QAccessible::Button, QStringLiteral("取消")), 0);
        act(QAccessible::Button, "设置账号", QAccessibleActionInterface::pressAction());
      })
      .settle()
      .then([] {
        expect_only_visible_offered("account editor");
        EXPECT_EQ(count(QAccessible::EditableText, QStringLiteral("账号")), 1);
        EXPECT_EQ(count(QAccessible::Button, QStringLiteral("取消")), 1);
        EXPECT_EQ(count(QAccessible::Button, QStringLiteral("显示密码")), 1);
        // The view that was left has to go from the tree as well, checked by the button that
        // opened the editor and by the spin box.
        EXPECT_EQ(count(QAccessible::Button, QStringLiteral("设置账号")), 0);
        EXPECT_EQ(count(QAccessible::SpinBox, kIntervalLabel), 0);
      });
  run(main_screen());
}

// Each step of the wizard, once it has settled, is the only one offered.
TEST_F(WindowAccessibility, WizardOffersOnlyTheCurrentStep) {
  QQuickItem* wizard = nullptr;
  // Filled by the steps and read after run() has returned, so it belongs to the test and not to a
  // step.
  std::vector<std::string> primaries;
  script.then(
      "the wizard",
      [&] {
        QQuickItem* screen = shown_window() ? item_named("setup_wizard_screen") : nullptr;
        wizard = screen ? screen->property("item").value<QQuickItem*>() : nullptr;
        return wizard != nullptr;
      },
      [] {});
  for (int step = 0; step < 5; ++step) {
    // `step` is captured by value, since the steps run long after this loop has ended; the rest is
    // captured by reference.
    script.then(
        "the step settled",
        [&, step] {
          // Both conditions are needed: the number shows that the wizard has moved on, and `ready`
          // that it can be used.
          return wizard->property("ready").toBool() && wizard->property("step").toInt() == step;
        },
        [&, step] {
          const std::string state = "step " + std::to_string(step);
          expect_only_visible_offered(state);
          QAccessibleInterface* primary = QAccessible::queryAccessibleInterface(
              wizard->property("primary_button").value<QObject*>());
          ASSERT_NE(primary, nullptr) << state;
          // The interface was asked for directly from the button's object, which works for an item
          // outside the tree too. Finding it among its parent's children shows that it is really
          // offered.
          ASSERT_GE(primary->parent()->indexOfChild(primary), 0) << state;
          primaries.push_back(primary->text(QAccessible::Name).toStdString());
          // The last step's button saves the settings; it is read but not pressed.
          if (wizard->property("last_step").toBool()) return;
          // With empty fields the next button is disabled and the wizard would stay on this step.
          if (wizard->property("account_step_current").toBool()) {
            auto* form = wizard->property("account_form").value<QQuickItem*>();
            form->setProperty("account", QStringLiteral("2024001"));
            form->setProperty("password", QStringLiteral("hunter2"));
          }
          primary->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        });
  }
  run({StartScreen::Setup{}});
  // Five names in order show that each step was reached once. "下一步" repeats, so it is the number
  // awaited above, not the name, that tells the middle steps apart.
  EXPECT_EQ(primaries,
            (std::vector<std::string>{"确认目录", "下一步", "下一步", "下一步", "保存设置"}));
}

TEST_F(WindowAccessibility, SettingsPageCleanDirtyAndTheDropDown) {
  open_page(script, "设置");
  script
      .then([] {
        expect_rows("clean, list closed",
                    {
                        {QAccessible::Button, "保存设置", "[disabled] actions=Press,SetFocus"},
                        {QAccessible::ComboBox, "宿舍区上报设备类型",
                         "[offscreen expandable] value=非手机 actions=SetFocus,Press,ShowMenu"},
                    });
        QAccessibleInterface* box =
            node(QAccessible::ComboBox, QStringLiteral("宿舍区上报设备类型"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(QAccessible::Description), QString());
        // The bridge on Linux reads the shown value as the box's text.
        ASSERT_NE(box->textInterface(), nullptr);
        EXPECT_EQ(box->textInterface()->text(0, box->textInterface()->characterCount()),
                  QStringLiteral("非手机"));
        QAccessibleInterface* list = list_after(box);
        // The closed list keeps its place in the tree after its box but is disabled, invisible and
        // without entries.
        EXPECT_EQ(reading(list), "[disabled invisible offscreen]");
        EXPECT_EQ(children(list), std::vector<std::string>{});
        // The label serves as the name of the box, so it must not be offered a second time as a
        // text of its own.
        EXPECT_EQ(count(QAccessible::StaticText, QStringLiteral("宿舍区上报设备类型")), 0);
        expect_disabled_follows_enabled("clean");
        // The spin box, not its inner field, is the node that has the focus.
        QAccessibleInterface* spin = node(QAccessible::SpinBox, kIntervalLabel);
        ASSERT_NE(spin, nullptr);
        QMetaObject::invokeMethod(spin->object(), "focus_input");
        // The range starts at 0 because 0 is allowed, although smaller numbers than 10 are
        // otherwise raised to it.
        EXPECT_EQ(reading(spin),
                  "[focused] value=0 range=0..3600 current=0 actions=Increase,Decrease,SetFocus");
        // The field inside shows no reveal button: the steps are the only buttons offered.
        EXPECT_EQ(children(spin), (std::vector<std::string>{"Button \"减一\"", "Button \"加一\""}));
        act(QAccessible::ComboBox, "宿舍区上报设备类型",
            QAccessibleActionInterface::showMenuAction());
      })
      .settle()
      .then([] {
        // The list holds the other choice alone; the current one is read from the box, which keeps
        // the focus while the list is open.
        expect_rows(
            "list open",
            {
                {QAccessible::ComboBox, "宿舍区上报设备类型",
                 "[focused expandable expanded] value=非手机 actions=SetFocus,Press,ShowMenu"},
                {QAccessible::ListItem, "手机", "[] actions=Press"},
            });
        QAccessibleInterface* list =
            list_after(node(QAccessible::ComboBox, QStringLiteral("宿舍区上报设备类型")));
        EXPECT_EQ(reading(list), "[]");
        EXPECT_EQ(children(list), std::vector<std::string>{"ListItem \"手机\""});
        expect_disabled_follows_enabled("list open");
        // No settle() follows on purpose: the next step has to meet the list while it is still
        // closing.
        act(QAccessible::ListItem, "手机", QAccessibleActionInterface::pressAction());
      })
      .then([] {
        // Closing: the entry stays drawn until the list has shrunk, but no longer reacts.
        QAccessibleInterface* entry = node(QAccessible::ListItem, QStringLiteral("手机"));
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->state().disabled);
      })
      .settle()
      .then([] {
        // Choosing the other value has changed the settings, which is what enables the save
        // button, and the box still has the focus.
        expect_rows("dirty, list closed",
                    {
                        {QAccessible::Button, "保存设置", "[] actions=Press,SetFocus"},
                        {QAccessible::ComboBox, "宿舍区上报设备类型",
                         "[focused expandable] value=手机 actions=SetFocus,Press,ShowMenu"},
                    });
        expect_disabled_follows_enabled("dirty");
      });
  run(main_screen());
}

TEST_F(WindowAccessibility, OverviewCheckingAndOnline) {
  open_page(script, "概览");
  script
      .then([] {
        // The state is set straight on the globals that the page shows, so no real check of the
        // connection is needed.
        globals()->app_state()->set_connection_status(AppState::ConnectionState::Offline);
        globals()->app_state()->set_checking(true);
      })
      .settle()
      .then([] {
        // Reconnecting is disabled because a check is running, not because of the offline state;
        // the row is read again with `checking` off below.
        expect_rows("offline, checking",
                    {
                        {QAccessible::StaticText, "离线，正在检测", "[] actions=SetFocus"},
                        {QAccessible::Button, "尝试重连", "[disabled] actions=Press,SetFocus"},
                        {QAccessible::StaticText, "遇到问题？去看看日志", "[] actions=SetFocus"},
                    });
        expect_disabled_follows_enabled("checking");
        globals()->app_state()->set_connection_status(AppState::ConnectionState::Online);
        globals()->app_state()->set_checking(false);
      })
      .settle()
      .then([] {
        // The hint about the logs stays in the tree when online but reads invisible; `node` finds
        // it by falling back to an invisible match.
        expect_rows("online", {
                                  {QAccessible::StaticText, "在线", "[] actions=SetFocus"},
                                  {QAccessible::Button, "尝试重连", "[] actions=Press,SetFocus"},
                                  {QAccessible::StaticText, "遇到问题？去看看日志",
                                   "[invisible] actions=SetFocus"},
                              });
        expect_disabled_follows_enabled("online");
      });
  run(main_screen());
}

TEST_F(WindowAccessibility, LogsWithACollapsedEntry) {
  script.then("the shown window", shown_window, [] {
    auto* rows = static_cast<LogRecordModel*>(globals()->log_list()->entries());
    rows->insert_newest({QStringLiteral("2024/3/9 08:05:07"), LogList::Level::Error,
                         QStringLiteral("boom"), QStringLiteral("connection reset"),
                         QStringLiteral("check.cpp"), 42, QStringLiteral("b1")});
  });
  open_page(script, "日志");
  script
      .then([] {
        // The details of a collapsed entry are already in the tree, marked invisible; pressing the
        // entry has to clear that mark and add "expanded".
        expect_rows(
            "collapsed",
            {
                {QAccessible::Button, "2024/3/9 08:05:07 ERROR boom",
                 "[expandable] actions=Press,SetFocus"},
                {QAccessible::StaticText, "connection reset", "[invisible] actions=SetFocus"},
                {QAccessible::StaticText, "b1 check.cpp:42", "[invisible] actions=SetFocus"},
            });
        act(QAccessible::Button, "2024/3/9 08:05:07 ERROR boom",
            QAccessibleActionInterface::pressAction());
      })
      .settle()
      .then([] {
        expect_rows("expanded",
                    {
                        {QAccessible::Button, "2024/3/9 08:05:07 ERROR boom",
                         "[expandable expanded] actions=Press,SetFocus"},
                        {QAccessible::StaticText, "connection reset", "[] actions=SetFocus"},
                        {QAccessible::StaticText, "b1 check.cpp:42", "[] actions=SetFocus"},
                    });
        expect_disabled_follows_enabled("expanded");
      });
  run(main_screen());
}

TEST_F(WindowAccessibility, AboutPageDownloading) {
  script.then("the shown window", shown_window, [] {
    globals()->update_view()->set_phase(UpdateView::UpdatePhase::Downloading);
    // The last field says whether the fraction is known. With false the bar must give no current
    // value, rather than the 0 that stands beside it.
    globals()->update_view()->set_download_progress({QString(), QString(), 0, false});
  });
  open_page(script, "关于");
  script
      .then([] {
        expect_rows("size unknown",
                    {
                        {QAccessible::ProgressBar, "下载进度", "[] range=0..1 current=none"},
                    });
        // 0.5 is exact as a float, so the value reads "0.5" with no stray digits. The bar and both
        // texts are read in the next step without waiting for a transition.
        globals()->update_view()->set_download_progress({QStringLiteral("1.5 MiB / 3.0 MiB（50%）"),
                                                         QStringLiteral("512.0 KiB/s"), 0.5F,
                                                         true});
      })
      .then([] {
        expect_rows(
            "half way",
            {
                {QAccessible::ProgressBar, "下载进度", "[] value=0.5 range=0..1 current=0.5"},
                {QAccessible::StaticText, "1.5 MiB / 3.0 MiB（50%）", "[] actions=SetFocus"},
                {QAccessible::StaticText, "512.0 KiB/s", "[] actions=SetFocus"},
            });
        expect_disabled_follows_enabled("downloading");
      });
  run(main_screen());
}

}  // namespace
}  // namespace tarvo::ui
