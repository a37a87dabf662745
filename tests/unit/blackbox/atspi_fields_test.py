#!/usr/bin/python3
"""The setup wizard's fields as a screen reader meets them over AT-SPI: only the password field
offers a reveal button, typing into the account field is announced from the field itself and from
nothing else, the field is edited and selected through its interfaces and each edit is told where
it was made, a selection made by keys is told, the password says nothing of itself, and the spin box is offered only while its step is shown, takes a number set through
its value as typing would, and not at all while it is dimmed.

Usage: atspi_fields_test.py PROGRAM   (run under a display and a session bus)
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

import pyatspi
from gi.repository import GLib

ACCOUNT = "账号"
PASSWORD = "统一身份认证密码"
INTERVAL = "每轮检查结束后等待的秒数，0 表示关闭定时检查"
failures = []


def check(what, seen, expected):
    if seen != expected:
        failures.append(f"{what}:\n  seen     {seen!r}\n  expected {expected!r}")


def pump(seconds, until=lambda: False):
    """Runs the event loop that delivers AT-SPI events until `until` holds or time is up."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    # Asked once a turn: a state seen may be gone when asked again.
    while not until():
        if time.monotonic() >= end:
            return False
        if not context.iteration(False):
            time.sleep(0.01)
    return True


def nodes(root):
    found = [root]
    for i in range(root.childCount):
        child = root.getChildAtIndex(i)
        if child is not None:
            found += nodes(child)
    return found


def node(app, role, name):
    """The shown node of that role and name (a faded twin may linger for a moment)."""
    matches = [n for n in nodes(app) if n.getRoleName() == role and n.name == name]
    shown = [n for n in matches if n.getState().contains(pyatspi.STATE_SHOWING)]
    return (shown or matches or [None])[0]


def children(n):
    return [(c.getRoleName(), c.name) for c in (n.getChildAtIndex(i) for i in range(n.childCount))]


def enabled(n):
    return n.getState().contains(pyatspi.STATE_ENABLED)


def enabled_node(app, role, name, seconds=10):
    """The shown node of that role and name once it is enabled, or None when time is up. Looked
    up again each turn: while the steps slide, the tree is being rebuilt."""
    found = None

    def ready():
        nonlocal found
        found = node(app, role, name)
        return found is not None and enabled(found)

    return found if pump(seconds, ready) else None


heard = []


def hear(event):
    source = event.source
    heard.append((source.getRoleName(), source.name, event.type, event.detail1, event.detail2,
                  event.any_data if isinstance(event.any_data, str) else None))


def take():
    pump(0.5)
    lines = list(heard)
    heard.clear()
    return lines


def xdotool(*args):
    """Keys typed at the window that has the keyboard focus, as the user types them."""
    subprocess.run(["xdotool", *args], check=True)
    time.sleep(0.3)


def main(program):
    root = tempfile.mkdtemp()
    os.makedirs(os.path.join(root, "app"))
    shutil.copy(program, os.path.join(root, "app", "tarvo"))
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               QT_SCALE_FACTOR="1")
    log = open(os.path.join(root, "program.log"), "w")
    process = subprocess.Popen(["./tarvo"], cwd=os.path.join(root, "app"), env=env,
                               stdout=log, stderr=subprocess.STDOUT)
    try:
        run(process)
    finally:
        process.terminate()
        process.wait(10)
        log.close()
        if failures:
            with open(os.path.join(root, "program.log")) as f:
                sys.stderr.write("program log:\n" + f.read())
        shutil.rmtree(root, ignore_errors=True)


def run(process):
    window = subprocess.run(["timeout", "20", "xdotool", "search", "--sync", "--name",
                             "^Varsa Net Client$"], capture_output=True, text=True,
                            check=True).stdout.split()[0]
    desktop = pyatspi.Registry.getDesktop(0)
    app = None

    def find_app():
        nonlocal app
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.get_process_id() == process.pid:
                app = a
        return app is not None

    if not pump(20, find_app):
        failures.append("the program is not on the AT-SPI desktop")
        return
    pyatspi.Registry.registerEventListener(hear, "object:text-changed",
                                           "object:text-caret-moved",
                                           "object:text-selection-changed", "focus:")

    # The wizard comes in and reads the system first; its first button then goes on.
    confirm = enabled_node(app, "push button", "确认目录", 20)
    if confirm is None:
        failures.append("no 确认目录 button")
        return
    confirm.queryAction().doAction(0)
    account = None

    def account_focused():
        nonlocal account
        account = node(app, "text", ACCOUNT)
        return account is not None and account.getState().contains(pyatspi.STATE_FOCUSED)

    if not pump(10, account_focused):
        failures.append("the caret did not reach the account field")
        return
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    take()
    for section in (reveal_buttons, typing, editing, selecting, password, spin_box):
        try:
            section(app, window, account)
        except Exception:
            failures.append(f"{section.__name__}: {traceback.format_exc()}")


HERE = ("text", ACCOUNT)


def reveal_buttons(app, window, account):
    """The account field shows no reveal button, so it offers none; the password field does."""
    check("the account field's children", children(account), [])
    check("the password field's children", children(node(app, "password text", PASSWORD)),
          [("push button", "显示密码")])
    check("the reveal buttons offered",
          [n.name for n in nodes(app) if n.getRoleName() == "push button" and "密码" in n.name],
          ["显示密码"])


def typing(app, window, account):
    """A refused letter among the digits, then a deletion and a caret move."""
    xdotool("type", "--delay", "120", "12a3")
    xdotool("key", "BackSpace", "Left")
    check("typing into the account field", take(), [
        (*HERE, "object:text-changed:insert", 0, 1, "1"),
        (*HERE, "object:text-caret-moved", 1, 0, None),
        (*HERE, "object:text-changed:insert", 1, 1, "2"),
        (*HERE, "object:text-caret-moved", 2, 0, None),
        (*HERE, "object:text-changed:insert", 2, 1, "3"),
        (*HERE, "object:text-caret-moved", 3, 0, None),
        (*HERE, "object:text-changed:delete", 2, 1, "3"),
        (*HERE, "object:text-caret-moved", 2, 0, None),
        (*HERE, "object:text-caret-moved", 1, 0, None),
    ])
    text = account.queryText()
    check("the account's text and caret", (text.getText(0, -1), text.caretOffset), ("12", 1))


def editing(app, window, account):
    text = account.queryText()
    account.queryEditableText().setTextContents("2024001")
    text.setSelection(0, 1, 3)
    check("set value, then set selection", take(), [
        (*HERE, "object:text-changed:delete", 0, 2, "12"),
        (*HERE, "object:text-changed:insert", 0, 7, "2024001"),
        (*HERE, "object:text-caret-moved", 7, 0, None),
        (*HERE, "object:text-selection-changed", 0, 0, ""),
        (*HERE, "object:text-caret-moved", 3, 0, None),
    ])
    check("the account after set value and selection",
          (text.getText(0, -1), text.getSelection(0), text.caretOffset),
          ("2024001", (1, 3), 3))
    # Removed from the front, where the digits removed repeat those after them.
    account.queryEditableText().setTextContents("20240019")
    take()
    account.queryEditableText().deleteText(0, 2)
    check("delete text", take(), [
        (*HERE, "object:text-changed:delete", 0, 2, "20"),
        (*HERE, "object:text-caret-moved", 6, 0, None),
    ])
    check("the account after delete text", text.getText(0, -1), "240019")


def selecting(app, window, account):
    """A selection made by keys, then dropped, is told each time."""
    text = account.queryText()
    text.setCaretOffset(1)
    take()
    xdotool("key", "shift+End")
    check("Shift+End", take(), [
        (*HERE, "object:text-selection-changed", 0, 0, ""),
        (*HERE, "object:text-caret-moved", 6, 0, None),
    ])
    check("the selection after Shift+End", (text.getSelection(0), text.caretOffset), ((1, 6), 6))
    xdotool("key", "End")
    check("End", take(), [(*HERE, "object:text-selection-changed", 0, 0, "")])
    check("the selection after End", text.getNSelections(), 0)


def password(app, window, account):
    """Return moves the caret on to the password, which tells nothing of what is typed."""
    xdotool("key", "Return")
    field = node(app, "password text", PASSWORD)
    pump(5, lambda: field.getState().contains(pyatspi.STATE_FOCUSED))
    xdotool("type", "--delay", "120", "pw")
    check("focus moving to the password, then typing there", take(),
          [("password text", PASSWORD, "focus:", 0, 0, None)])
    text = field.queryText()
    check("the password's text", (text.getText(0, -1), text.characterCount, text.caretOffset),
          ("", 0, 0))
    field.queryEditableText().setTextContents("secret")
    check("setting the password", take(), [])


def spin_box(app, window, account):
    """The spin box of a later step is offered once that step is shown, and is dimmed again once
    the wizard has gone back from it."""
    check("the spin box before its step", node(app, "spin button", INTERVAL), None)

    def press(name):
        button = enabled_node(app, "push button", name)
        if button is None:
            raise AssertionError(f"no enabled {name} button")
        button.queryAction().doAction(0)

    press("下一步")
    press("下一步")
    spin = enabled_node(app, "spin button", INTERVAL)
    if spin is None:
        failures.append("the reconnect step did not become current")
        return
    check("the spin box's children", children(spin),
          [("push button", "减一"), ("push button", "加一")])
    value = spin.queryValue()
    check("the spin box's range", (value.minimumValue, value.maximumValue, value.minimumIncrement),
          (0.0, 3600.0, 1.0))
    for number, expected in [(5, 10.0), (99999, 3600.0), (0.4, 0.0), (60, 60.0)]:
        value.currentValue = number
        pump(5, lambda: value.currentValue == expected)
        check(f"the spin box after {number} was set",
              (value.currentValue, spin.queryText().getText(0, -1)),
              (expected, str(int(expected))))

    # Back on the step before, the spin box is hidden and dimmed: a screen reader that still
    # holds it sets nothing.
    press("上一步")
    if not pump(10, lambda: node(app, "spin button", INTERVAL) is None):
        failures.append("the spin box is still offered after going back")
    check("the dimmed spin box", enabled(spin), False)
    value.currentValue = 5
    pump(0.3)
    check("a value set on the dimmed spin box", value.currentValue, 60.0)


if __name__ == "__main__":
    try:
        main(sys.argv[1])
    except Exception:
        failures.append(traceback.format_exc())
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    if not failures:
        print("AT-SPI: the fields are followed and edited through their own nodes")
    sys.exit(1 if failures else 0)
