"""Parvel through AT-SPI, as a screen reader meets it: the tree names the face's controls and fields, and a
session with the keyboard alone (Tab through the face, seek with the arrows, play and pause with the space
bar) shows in what the tree reports.

Usage: accessibility_e2e.py PARVEL SONG WORKDIR, on an X display and a session bus of its own
(accessibility-e2e.sh provides both). Exits 77 when the accessibility bus cannot start.
"""

import os
import subprocess
import sys
import time

SKIP = 77


def fail(message):
    print("accessibility-e2e: FAILED: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(what, probe, timeout=15.0):
    """The first true answer of probe() within timeout seconds; fails naming what it waited for."""
    deadline = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < deadline:
        try:
            answer = probe()
            if answer:
                return answer
        except Exception as error:  # the tree changes under us while the window builds
            last_error = error
        time.sleep(0.1)
    fail("timed out waiting for " + what + (" (last error: %s)" % last_error if last_error else ""))


def start_accessibility_bus():
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if launcher.poll() is not None:
            break
        answer = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                 "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if answer.returncode == 0 and "unix:" in answer.stdout:
            return launcher
        time.sleep(0.1)
    launcher.kill()
    print("accessibility-e2e: skipped: the AT-SPI bus could not start", file=sys.stderr)
    sys.exit(SKIP)


def start_parvel(app, song, work):
    environment = dict(os.environ)
    for name in ("XCTestConfigurationFilePath", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        environment.pop(name, None)
    for folder in ("runtime", "config", "data", "home"):
        os.makedirs(os.path.join(work, folder), mode=0o700, exist_ok=True)
    environment.update({
        "QT_QPA_PLATFORM": "xcb",
        # What a running screen reader asks for; the bridge then serves the tree from the start.
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "XDG_RUNTIME_DIR": os.path.join(work, "runtime"),
        "XDG_CONFIG_HOME": os.path.join(work, "config"),
        "XDG_DATA_HOME": os.path.join(work, "data"),
        "HOME": os.path.join(work, "home"),
        "PARVEL_TEST_ALERT_ANSWERS": "Allow;Not Now",
        "PARVEL_TEST_ALERT_RECORD": os.path.join(work, "alerts.txt"),
    })
    return subprocess.Popen([app, song], env=environment)


def walk(node):
    yield node
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from walk(child)


def main():
    app, song, work = sys.argv[1:4]
    bus = start_accessibility_bus()
    import pyatspi  # after the bus is there: it connects on import

    parvel = start_parvel(app, song, work)
    try:
        check(pyatspi, parvel, os.path.basename(song))
    finally:
        parvel.terminate()
        try:
            parvel.wait(10)
        except subprocess.TimeoutExpired:
            parvel.kill()
        bus.terminate()
    print("accessibility-e2e: passed")


def check(pyatspi, parvel, file_name):
    def application():
        if parvel.poll() is not None:
            fail("parvel ended with %s before its window was seen" % parvel.returncode)
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            candidate = desktop.getChildAtIndex(index)
            if candidate is not None and candidate.name == "Parvel":
                return candidate
        return None

    def nodes():
        return list(walk(application()))

    def find(role, name):
        for node in nodes():
            if node.getRole() == role and node.name == name:
                return node
        return None

    def named(name):
        return next((node for node in nodes() if node.name == name), None)

    def text_of(node):
        text = node.queryText()
        return text.getText(0, text.characterCount)

    def focused(node):
        return node.getState().contains(pyatspi.STATE_FOCUSED)

    wait_for("the Parvel application on the accessibility bus", application)
    # The song has loaded once the slider knows its length.
    timeline = wait_for("the timeline slider", lambda: find(pyatspi.ROLE_SLIDER, "Timeline"))
    wait_for("the song's length on the timeline", lambda: timeline.queryValue().maximumValue > 39)

    buttons = [node.name for node in nodes() if node.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    if buttons != ["Clear", "RTZ", "Play", "Stop", "Loudness"]:
        fail("the push buttons are %s" % buttons)

    counter = find(pyatspi.ROLE_LABEL, "Time Counter")
    if counter is None:
        fail("no label named Time Counter")
    if text_of(counter) != "00:00:00.00":
        fail("the counter reads %r before playing" % text_of(counter))
    fields = {node.description: node.name for node in nodes()
              if node.getRole() == pyatspi.ROLE_LABEL and node.description}
    if fields.get("File") != file_name or not fields.get("Status"):
        fail("the file and status fields read %s" % fields)
    states = {name: getattr(named(name), "description", None)
              for name in ("MIDI Drop Panel", "Loaded Indicator", "Activity Lights", "Track Bars")}
    if states != {"MIDI Drop Panel": "File loaded", "Loaded Indicator": "File loaded",
                  "Activity Lights": "Resting", "Track Bars": "5 Tracks"}:
        fail("the drawn views tell %s" % states)

    # The keyboard alone, through the X server's keyboard. The window's first focus is the timeline.
    def press(keysym, times=1):
        for _ in range(times):
            pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
            time.sleep(0.15)

    tab, right, home, end, space = 0xFF09, 0xFF53, 0xFF50, 0xFF57, 0x20
    wait_for("the timeline to have the focus", lambda: focused(timeline))
    for expected in ["Clear", "RTZ", "Play", "Stop", "Loudness"]:
        press(tab)
        wait_for("Tab to reach %s" % expected,
                 lambda: focused(find(pyatspi.ROLE_PUSH_BUTTON, expected)))
    press(tab)
    wait_for("Tab to come back to the timeline", lambda: focused(timeline))

    press(right, 2)
    wait_for("two arrow steps to seek to 10 s", lambda: timeline.queryValue().currentValue == 10)
    press(end)
    wait_for("End to seek to the end", lambda: timeline.queryValue().currentValue > 39)
    press(home)
    wait_for("Home to seek to the start", lambda: timeline.queryValue().currentValue == 0)

    press(space)
    wait_for("the space bar to play", lambda: find(pyatspi.ROLE_PUSH_BUTTON, "Pause"))
    first = wait_for("the counter to move", lambda: text_of(counter) != "00:00:00.00" and text_of(counter))
    wait_for("the counter to move on", lambda: text_of(counter) != first)
    wait_for("the slider to follow", lambda: timeline.queryValue().currentValue > 0)
    if named("Activity Lights").description != "Running":
        fail("the activity lights tell %r while playing" % named("Activity Lights").description)

    press(space)
    wait_for("the space bar to pause", lambda: find(pyatspi.ROLE_PUSH_BUTTON, "Resume"))
    paused = text_of(counter)
    time.sleep(0.5)
    if text_of(counter) != paused:
        fail("the counter moved on while paused: %s then %s" % (paused, text_of(counter)))


if __name__ == "__main__":
    main()
