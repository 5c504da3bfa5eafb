#!/usr/bin/env python3
"""Runs the real program with --help and with --version, without any display: each
prints its text on standard output and ends with exit code 0, opening no window; an
argument that only contains one of them starts the window as before, which without a
display says so and ends with exit code 1.

Run as: python3 help_version.py PATH/TO/quillmark VERSION
"""
import os
import subprocess
import sys


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def run(program, arguments, env):
    try:
        return subprocess.run([program, *arguments], env=env, capture_output=True, text=True, timeout=30)
    except subprocess.TimeoutExpired:
        fail("%s did not end within 30 s" % arguments)


def main():
    program, version = sys.argv[1], sys.argv[2]
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    done = run(program, ["--version"], env)
    if done.returncode != 0 or done.stdout != "quillmark %s\n" % version or done.stderr:
        fail("--version: %r" % done)
    done = run(program, ["-parameters=3=1", "--help"], env)
    if done.returncode != 0 or not done.stdout.startswith("Usage: quillmark [OPTION]... [LIST_FILE]\n") or done.stderr:
        fail("--help: %r" % done)
    for option in ("-profile=NAME", "-parameters=ROW=VALUE", "-delimiters=XY", "-dump_default_language",
                   "--help", "--version", ".config/quillmark/quillmark.ini"):
        if option not in done.stdout:
            fail("--help does not name %s" % option)
    # Not the exact argument: the window would start, and without a display it cannot,
    # which it says instead of letting Qt abort.
    done = run(program, ["x--version"], env)
    if done.returncode == 0:
        fail("x--version was taken for --version")
    if done.returncode != 1 or "quillmark: no display" not in done.stderr or "quillmark-check" not in done.stderr:
        fail("the window without a display: %r" % done)
    print("ok")


if __name__ == "__main__":
    main()
