"""Walks Kelvora's windows as a screen reader sees them, through AT-SPI.

Started by run-accessibility-test.sh under Xvfb and a D-Bus session of its
own. Starts the program with "--lock FILE", so that the main window and the
lock's password box are both up, then opens and closes the key box password
dialog, the options dialog and the about box through their toolbar buttons'
accessible "Press" actions (what a screen reader user does). In every window,
every control that can take the focus or hold text must have a name, every
field and list a description, and the main window's commands and parts must
be reachable by keyboard (focusable).

Usage: walk_windows.py KELVORA FOLDER
"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

TIMEOUT_S = 30.0
POLL_S = 0.1
MAX_NODES = 3000
PRESS_ANSWER_MS = 1000
DEFAULT_TIMEOUTS_MS = (800, 15000)  # libatspi's own: per call, and the grace after an application starts

COMMANDS = ["Key Box", "Lock File", "Unlock", "Self Unlock", "Crush File", "Refresh", "Settings", "Help"]
# Roles of the controls a user works with; each needs a name.
NAMED_ROLES = {
    "push button", "toggle button", "check box", "radio button", "combo box", "text", "password text",
    "list", "tree", "table", "tree table", "spin button", "page tab", "slider",
}
# Fields and lists, where a name alone does not say what goes in: each needs a description too.
DESCRIBED_ROLES = {"text", "password text", "list", "tree", "table", "tree table"}
CELL_ROLES = {"table cell", "list item", "table column header", "tree item"}

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def wait_for(what, probe, timeout=TIMEOUT_S):
    """Polls `probe` until it returns something true; the application may be busy meanwhile."""
    deadline = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < deadline:
        try:
            value = probe()
            if value:
                return value
        except Exception as error:  # noqa: BLE001 - a node may go away while it is read
            last_error = error
        time.sleep(POLL_S)
    raise TimeoutError(f"timed out waiting for {what}" + (f" (last error: {last_error})" if last_error else ""))


class Node:
    """What the walk reads of one accessible object, read at once: the folder tree fills in
    while it is walked, and an object may be gone a moment later."""

    def __init__(self, accessible):
        self.accessible = accessible
        self.role = accessible.getRoleName()
        self.name = accessible.name or ""
        self.description = accessible.description or ""
        self.states = accessible.getState()

    def has(self, which):
        return self.states.contains(which)


def nodes(root):
    """The objects under `root`, depth first; the cells of lists and tables are left out.
    An object that goes away while it is read is skipped."""
    stack = [root]
    seen = 0
    while stack and seen < MAX_NODES:
        accessible = stack.pop()
        if accessible is None:
            continue
        try:
            node = Node(accessible)
            children = [] if node.role in CELL_ROLES else [child for child in accessible]
        except GLib.GError:
            continue
        seen += 1
        yield node
        stack.extend(reversed(children))


def find(root, role, name):
    for node in nodes(root):
        if node.role == role and node.name == name:
            return node
    return None


def application_of(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def top_level(app, role, name):
    for window in app:
        if window is not None and window.getRoleName() == role and window.name == name:
            return window
    return None


def check_window(window, label):
    """Every visible control named, every visible field described."""
    checked = 0
    for node in nodes(window):
        role = node.role
        if role not in NAMED_ROLES or not node.has(pyatspi.STATE_SHOWING):
            continue
        checked += 1
        if not node.name.strip():
            fail(f"{label}: a {role} has no accessible name")
        elif role in DESCRIBED_ROLES and not node.description.strip():
            fail(f"{label}: the {role} \"{node.name}\" has no accessible description")
    if checked == 0:
        fail(f"{label}: no controls found")
    print(f"{label}: {checked} controls named", flush=True)


def check_main_window(frame, folder):
    for command in COMMANDS:
        button = find(frame, "push button", command)
        if button is None:
            fail(f"main window: no button \"{command}\"")
            continue
        if "Shortcut:" not in button.description:
            fail(f"main window: \"{command}\" does not tell its shortcut: \"{button.description}\"")
        if not button.has(pyatspi.STATE_FOCUSABLE):
            fail(f"main window: \"{command}\" cannot take the keyboard focus")
    parts = {"Places": "list", "Folders": "tree", "Folder path": "text", "Files": "tree"}
    for name, role in parts.items():
        part = find(frame, role, name)
        if part is None:
            fail(f"main window: no {role} \"{name}\"")
            continue
        if not part.has(pyatspi.STATE_FOCUSABLE):
            fail(f"main window: \"{name}\" cannot take the keyboard focus")
    path = find(frame, "text", "Folder path")
    if path is not None:
        text = path.accessible.queryText()
        shown = text.getText(0, text.characterCount)
        if shown != folder:
            fail(f"main window: the path bar says \"{shown}\", not \"{folder}\"")
    files = find(frame, "tree", "Files")
    if files is not None:
        wait_for("a.txt and b.txt in the file list",
                 lambda: {cell.name for cell in files.accessible if cell is not None} >= {"a.txt", "b.txt"})
    check_window(frame, "main window")


def press(root, role, name):
    node = wait_for(f"{role} \"{name}\"", lambda: find(root, role, name))
    action = node.accessible.queryAction()
    for index in range(action.nActions):
        if action.getName(index) not in ("Press", "press", "click"):
            continue
        # A button that opens a modal dialog answers only once the dialog has
        # closed: the press is sent, and its late answer is not waited for.
        Atspi.set_timeout(PRESS_ANSWER_MS, 0)
        try:
            action.doAction(index)
        except GLib.GError as error:
            if "reply" not in str(error):
                raise
        finally:
            Atspi.set_timeout(*DEFAULT_TIMEOUTS_MS)
        return
    fail(f"\"{name}\" offers no press action")


def visit_dialog(app, frame, title, opener, closer):
    """Opens a dialog with the main window's button `opener`, checks it and closes it with `closer`."""
    if opener:
        press(frame, "push button", opener)
    dialog = wait_for(f"the dialog \"{title}\"", lambda: top_level(app, "dialog", title))
    wait_for(f"\"{title}\" shown", lambda: dialog.getState().contains(pyatspi.STATE_SHOWING))
    check_window(dialog, f"\"{title}\"")
    press(dialog, "push button", closer)
    wait_for(f"\"{title}\" closed", lambda: top_level(app, "dialog", title) is None)


def main():
    program, folder = sys.argv[1], sys.argv[2]
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    kelvora = subprocess.Popen([program, "--lock", "a.txt"], cwd=folder, env=env)
    try:
        app = wait_for("Kelvora on the accessibility bus", lambda: application_of(kelvora.pid))
        frame = wait_for("the main window", lambda: top_level(app, "frame", "Kelvora"))
        check_main_window(frame, folder)
        visit_dialog(app, frame, "Plase set a password", None, "Cancel")
        visit_dialog(app, frame, "Initialize Password", "Key Box", "Cancel")
        visit_dialog(app, frame, "Options", "Settings", "Cancel")
        visit_dialog(app, frame, "Help Info", "Help", "Close")
    except TimeoutError as error:
        fail(str(error))
    finally:
        if kelvora.poll() is not None:
            fail(f"Kelvora ended by itself, with status {kelvora.returncode}")
        kelvora.terminate()
        try:
            kelvora.wait(timeout=10)
        except subprocess.TimeoutExpired:
            kelvora.kill()
            kelvora.wait()
    if failures:
        print(f"{len(failures)} accessibility failure(s)", flush=True)
        return 1
    print("every window can be read and worked through AT-SPI", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
