"""PCManFM's right-click menu on a file offers "Lock with Kelvora", and the
item starts Kelvora on that file, which asks for the new password.

The file's name holds a space, quotes and a "$(...)": the file manager must
pass it as one argument, and nothing may run it through a shell. The menu is
opened from the keyboard (the file selected, Shift+F10), the item is found by
its name through AT-SPI and activated as a click would; Kelvora's password
box is found as an X window by its title, and its subject line must name the
file. Every wait polls up to a limit; no fixed pauses.

Usage (from run-pcmanfm-menu-test.sh): pcmanfm_menu.py FOLDER
"""

import os
import subprocess
import sys
import time

import pyatspi

TIMEOUT_S = 20.0
START_ATTEMPTS = 2
POLL_S = 0.05
FILE_NAME = "it's a \"$(touch pwned)\" file.txt"
PASSWORD_BOX = "Plase set a password"
ITEMS = ("Lock with Kelvora", "Make a self-unlocking program", "Crush with Kelvora")
started = []  # the Kelvora that the menu started, ended with the test
waited = []  # (seconds, what) of every wait, reported with the result


def wait_for(what, probe, timeout=TIMEOUT_S):
    start = time.monotonic()
    deadline = start + timeout
    last_error = None
    while time.monotonic() < deadline:
        try:
            value = probe()
            if value:
                waited.append((time.monotonic() - start, what))
                return value
        except Exception as error:  # noqa: BLE001 - a node may go away while it is read
            last_error = error
        time.sleep(POLL_S)
    waited.append((timeout, what))
    raise TimeoutError(f"timed out waiting for {what}" + (f" (last error: {last_error})" if last_error else ""))


def application(name=None, pid=None):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and (app.name == name or app.get_process_id() == pid):
            return app
    return None


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], check=True, capture_output=True, text=True).stdout.split()


def xdotool_quiet(*arguments):
    """xdotool's words, or none when it finds nothing (it then exits with 1)."""
    return subprocess.run(["xdotool", *arguments], capture_output=True, text=True).stdout.split()


def windows_named(title):
    return xdotool_quiet("search", "--onlyvisible", "--name", f"^{title}$")


def visible_windows():
    """The names and owners of the mapped windows, for a failure's report."""
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ""], capture_output=True,
                         text=True).stdout.split()
    described = []
    for window in ids:
        name = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True).stdout.strip()
        pid = subprocess.run(["xdotool", "getwindowpid", window], capture_output=True, text=True).stdout.strip()
        described.append(f"{window} {name!r} pid {pid or '?'}")
    return "; ".join(described) or "none"


def showing_item(app, name):
    return pyatspi.findDescendant(
        app, lambda node: node.getRoleName() == "menu item" and node.name == name
        and node.getState().contains(pyatspi.STATE_SHOWING))


def main():
    folder = sys.argv[1]
    path = os.path.join(folder, FILE_NAME)
    with open(path, "w", encoding="utf-8") as stream:
        stream.write("to be locked\n")
    # PCManFM has now and then (once in a loop of 20 whole test runs) come up
    # on the accessibility bus without mapping its window within the wait. Such a start is reported with where PCManFM stood, and PCManFM
    # is started once more: the menu under test is only reached through a
    # window that shows.
    for attempt in range(1, START_ATTEMPTS + 1):
        manager = subprocess.Popen(["pcmanfm", "--no-desktop", folder], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            try:
                pcmanfm, window = start(manager)
            except TimeoutError as error:
                report = f"{error}; PCManFM {state_of(manager)}; visible windows: {visible_windows()}"
                if attempt == START_ATTEMPTS:
                    raise TimeoutError(report) from error
                print(f"start {attempt} of PCManFM did not show: {report}\n{stacks_of(manager.pid)}", file=sys.stderr)
                continue
            try:
                run(folder, path, pcmanfm, window)
            except TimeoutError as error:
                raise TimeoutError(f"{error}; PCManFM {state_of(manager)}; visible windows: {visible_windows()}") \
                    from error
            return
        finally:
            for pid in started:
                os.kill(pid, 15)
            started.clear()
            manager.terminate()
            manager.wait(timeout=10)


def state_of(manager):
    return "runs" if manager.poll() is None else f"ended with {manager.returncode}"


def stacks_of(pid):
    """Every thread's stack of a process, from gdb, for a report."""
    try:
        return subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "thread apply all bt 30"],
                              capture_output=True, text=True, timeout=60).stdout
    except (OSError, subprocess.TimeoutExpired) as error:
        return f"(no stacks: {error})"


def start(manager):
    """PCManFM on the accessibility bus, and its window once it shows."""
    pcmanfm = wait_for("PCManFM on the accessibility bus", lambda: application(pid=manager.pid))
    # Its window is found by its owner rather than by its title, so a title
    # other than the bare folder name cannot keep the test waiting.
    window = wait_for("PCManFM's window", lambda: xdotool_quiet("search", "--onlyvisible", "--pid", str(manager.pid)))[0]
    return pcmanfm, window


def run(folder, path, pcmanfm, window):
    xdotool("windowactivate", "--sync", window)
    # The folder holds the one file: select it and open its menu from the
    # keyboard; the folder is read in the background, so until the file is
    # listed there is nothing to select and the menu is asked for again.
    def menu_with_items():
        xdotool("key", "--window", window, "Escape", "ctrl+a", "shift+F10")
        return wait_for("the menu", lambda: showing_item(pcmanfm, ITEMS[0]), timeout=2.0)

    wait_for("the file's menu", lambda: menu_with_items())
    for name in ITEMS:
        wait_for(f"the menu item \"{name}\"", lambda name=name: showing_item(pcmanfm, name))
    if pyatspi.findDescendant(pcmanfm, lambda node: node.name == "Unlock with Kelvora"
                              and node.getState().contains(pyatspi.STATE_SHOWING)):
        raise AssertionError("\"Unlock with Kelvora\" is offered on a file that is not locked")
    shots = os.environ.get("KELVORA_SHOTS_DIR")
    if shots:
        os.makedirs(shots, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(shots, "pcmanfm-context-menu.png")], check=True)

    showing_item(pcmanfm, "Lock with Kelvora").queryAction().doAction(0)
    box = wait_for(f"Kelvora's \"{PASSWORD_BOX}\" box", lambda: windows_named(PASSWORD_BOX))[0]
    pid = int(xdotool("getwindowpid", box)[0])
    started.append(pid)
    command = open(f"/proc/{pid}/cmdline", "rb").read().split(b"\0")
    if os.path.basename(command[0].decode()) != "kelvora" or command[1:3] != [b"--lock", path.encode()]:
        raise AssertionError(f"the box belongs to {command!r}, not to kelvora --lock on the file")
    kelvora = wait_for("Kelvora on the accessibility bus", lambda: application(pid=pid))
    subject = wait_for("the file's name in the password box", lambda: pyatspi.findDescendant(
        kelvora, lambda node: node.getRoleName() == "label" and node.name == FILE_NAME))
    if shots:
        xdotool("windowactivate", "--sync", box)
        subprocess.run(["import", "-window", "root", os.path.join(shots, "pcmanfm-lock-password-box.png")], check=True)
    if os.path.exists(os.path.join(folder, "pwned")) or os.path.exists("pwned"):
        raise AssertionError("the file name ran through a shell")
    print(f"ok: \"Lock with Kelvora\" in PCManFM's menu started {command[0].decode()} --lock on "
          f"the file; its password box names \"{subject.name}\"")


if __name__ == "__main__":
    try:
        main()
    except (AssertionError, TimeoutError) as error:
        print(f"FAIL: {error}", file=sys.stderr)
        sys.exit(1)
    finally:
        slowest = sorted(waited, reverse=True)[:3]
        print("slowest waits: " + ", ".join(f"{what} {seconds:.1f} s" for seconds, what in slowest))
