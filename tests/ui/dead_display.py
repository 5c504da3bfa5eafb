#!/usr/bin/env python3
"""Runs the real program where the display variables name displays that cannot be opened
(no X server at DISPLAY, no Wayland socket at WAYLAND_DISPLAY) and QT_QPA_PLATFORM is
unset: the window says there is no display and ends with exit code 1, as without any
display, instead of Qt's abort; the language dump needs no display and still works.

Run as: python3 dead_display.py PATH/TO/quillmark
"""
import os
import shutil
import subprocess
import sys
import tempfile


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def free_x_display():
    """A display number no X server listens on, by socket file or abstract socket."""
    with open("/proc/net/unix") as f:
        listening = f.read()
    for number in range(471, 571):
        socket = "/tmp/.X11-unix/X%d" % number
        if not os.path.exists(socket) and socket not in listening:
            return ":%d" % number
    fail("no free X display number")


def run(program, arguments, env):
    try:
        return subprocess.run([program, *arguments], env=env, capture_output=True, text=True, timeout=30)
    except subprocess.TimeoutExpired:
        fail("%s did not end within 30 s" % arguments)


def main():
    display = free_x_display()
    with tempfile.TemporaryDirectory() as folder:
        # A copy of its own, so that the dump and anything else lands in the test's folder.
        program = os.path.join(folder, "quillmark")
        shutil.copy2(sys.argv[1], program)
        runtime = os.path.join(folder, "runtime")
        os.mkdir(runtime, 0o700)
        base = {k: v for k, v in os.environ.items()
                if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE")}
        base.update(XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(folder, "config"))
        cases = [
            ("X11", {"DISPLAY": display}),
            ("Wayland", {"WAYLAND_DISPLAY": "wayland-none"}),
            ("Wayland session", {"WAYLAND_DISPLAY": "wayland-none", "XDG_SESSION_TYPE": "wayland"}),
            ("both", {"DISPLAY": display, "WAYLAND_DISPLAY": os.path.join(runtime, "none")}),
        ]
        for name, variables in cases:
            done = run(program, [], dict(base, **variables))
            if done.returncode != 1:
                fail("%s: exit code %d, not 1; %r" % (name, done.returncode, done.stderr))
            if "quillmark: no display to open the window on" not in done.stderr or "quillmark-check" not in done.stderr:
                fail("%s: no message: %r" % (name, done.stderr))
            for variable, value in variables.items():
                if variable != "XDG_SESSION_TYPE" and "%s=%s" % (variable, value) not in done.stderr:
                    fail("%s: the message does not name %s: %r" % (name, variable, done.stderr))
            if "Reinstalling" in done.stderr:
                fail("%s: Qt's fatal message is shown: %r" % (name, done.stderr))
        if sorted(os.listdir(folder)) != ["quillmark", "runtime"]:
            fail("the window wrote files: %r" % os.listdir(folder))

        done = run(program, ["-dump_default_language"], dict(base, DISPLAY=display))
        if done.returncode != 0:
            fail("dump with %s: exit code %d; %r" % (display, done.returncode, done.stderr))
        with open(os.path.join(folder, "CurrentLanguage.lng"), "rb") as f:
            if f.read().count(b"\r\n") != 75:
                fail("the dump does not hold 75 lines")
    print("ok")


if __name__ == "__main__":
    main()
