#!/usr/bin/env python3
"""Runs the real program with -dump_default_language without any display: the dump is
written beside the program with exit code 0, and a dump that cannot be written ends with
exit code 1 and its error on standard error, before any profile is read or written. The
config folder is one of the test's own.

Run as: python3 dump_language.py PATH/TO/quillmark
"""
import os
import shutil
import subprocess
import sys
import tempfile


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def run(program, env):
    try:
        return subprocess.run([program, "-dump_default_language"], env=env, capture_output=True,
                              text=True, timeout=30)
    except subprocess.TimeoutExpired:
        fail("the program did not end within 30 s")


def main():
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    with tempfile.TemporaryDirectory() as folder:
        config = os.path.join(folder, "config")
        env["XDG_CONFIG_HOME"] = config
        # The dump goes beside the program, so the program runs from a copy of its own.
        program = os.path.join(folder, "quillmark")
        shutil.copy2(sys.argv[1], program)
        dump = os.path.join(folder, "CurrentLanguage.lng")
        profile = os.path.join(folder, "quillmark.ini")

        done = run(program, env)
        if done.returncode != 0:
            fail("dump without a display: exit code %d, stderr %r" % (done.returncode, done.stderr))
        with open(dump, "rb") as f:
            lines = f.read().split(b"\r\n")
        if len(lines) != 76 or lines[-1] != b"":
            fail("the dump holds %d lines ended by CR LF, not 75" % (len(lines) - 1))

        # A folder where the file should go sends it to the config folder, and there a
        # file where that folder should be fails the write, whoever runs the test.
        os.remove(dump)
        os.mkdir(dump)
        open(config, "w").close()
        failed = run(program, env)
        if failed.returncode != 1:
            fail("unwritable dump: exit code %d, not 1" % failed.returncode)
        if "CurrentLanguage.lng" not in failed.stderr:
            fail("unwritable dump: no error on standard error: %r" % failed.stderr)
        if os.path.exists(profile):
            fail("the dump wrote a profile")
    print("ok")


if __name__ == "__main__":
    main()
