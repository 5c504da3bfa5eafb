#!/usr/bin/env python3
"""The unpacked package as a user meets it: both programs on the PATH, a home of the
user's own and a virtual X display (scripts/test-package.sh runs this under xvfb-run as
nobody, who cannot write beside the programs, and as root, who can but must not).

- quillmark --help and --version answer without a window;
- quillmark-check checks a list against a server on 127.0.0.1 and ends with exit code 2
  and the right result files; a -profile= that does not exist is refused with code 1;
- the window starts, F10 writes ~/.config/quillmark/quillmark.ini and the program ends
  with exit code 0; a second start (offscreen) reads that file back, and SIGTERM closes
  the window as F10 does, saving it again;
- -dump_default_language writes ~/.config/quillmark/CurrentLanguage.lng;
- nothing of the unpacked tree changes: no profile or language file beside the programs.

Run as: python3 installed.py UNPACKED_ROOT
"""
import http.server
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def wait_for(condition, seconds):
    """True once condition() holds; False after the bound, which only catches a hang."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return condition()


def run(args, cwd=None, env=None):
    return subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True, timeout=60)


class Handler(http.server.BaseHTTPRequestHandler):
    def do_HEAD(self):
        self.send_response(200 if self.path.startswith("/ok") else 404)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


def check_batch(work, home):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d" % server.server_address[1]
    with open(os.path.join(work, "links.txt"), "w") as f:
        f.write("%s/ok/a\r\n%s/missing\r\n%s/ok/b\r\n" % (base, base, base))
    done = run(["quillmark-check", "links.txt"], cwd=work)
    server.shutdown()
    check(done.returncode == 2, "quillmark-check: exit code %d, not 2; %r" % (done.returncode, done.stderr))
    results = sorted(n for n in os.listdir(work) if n.startswith("links-"))
    check(results == ["links-200.txt", "links-404.txt"], "result files: %r" % results)
    with open(os.path.join(work, "links-200.txt")) as f:
        check(sorted(f.read().split()) == [base + "/ok/a", base + "/ok/b"], "links-200.txt")
    with open(os.path.join(work, "links-404.txt"), newline="") as f:
        check(f.read() == base + "/missing\r\n", "links-404.txt")
    check(not os.path.exists(os.path.join(home, ".config")), "quillmark-check wrote to the config folder")

    refused = run(["quillmark-check", "-profile=none.ini", "links.txt"], cwd=work)
    check(refused.returncode == 1 and "none.ini" in refused.stderr,
          "missing profile: exit code %d, %r" % (refused.returncode, refused.stderr))


def find_window(name, seconds=30):
    found = []

    def visible():
        out = run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name]).stdout.split()
        found[:] = out
        return bool(out)

    check(wait_for(visible, seconds), "no visible window named %s" % name)
    return found[0]


def handles_sigterm(pid):
    """True once the process catches SIGTERM, that is once its handler is installed."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("SigCgt:"):
                    return int(line.split()[1], 16) & (1 << (signal.SIGTERM - 1)) != 0
    except OSError:
        pass
    return False


def check_window(work, home):
    profile = os.path.join(home, ".config", "quillmark", "quillmark.ini")
    check(wait_for(lambda: run(["xdotool", "getdisplaygeometry"]).returncode == 0, 30), "no X display")
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    window = subprocess.Popen(["quillmark"], cwd=work, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
    main = find_window("Quillmark")
    run(["xdotool", "windowfocus", "--sync", main])
    run(["xdotool", "key", "--window", main, "F10"])
    try:
        code = window.wait(timeout=30)
    except subprocess.TimeoutExpired:
        window.kill()
        fail("F10 did not end the window")
    check(code == 0, "F10: exit code %d; %r" % (code, window.stderr.read()))
    check(os.path.isfile(profile), "F10 wrote no %s" % profile)
    check(os.stat(os.path.dirname(profile)).st_mode & 0o777 == 0o700, "config folder mode")
    with open(profile, "rb") as f:
        saved = f.read()
    check(b"[TApplication.fMain]\r\n" in saved and b"ParameterItem5=10\r\n" in saved,
          "the saved profile: %r" % saved)

    # What the second start reads comes back in its save: row 4 changed, and a line of
    # the user's own kept.
    with open(profile, "wb") as f:
        f.write(saved.replace(b"ParameterItem5=10\r\n", b"ParameterItem5=37\r\n") + b"[Mine]\r\nNote=kept\r\n")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    second = subprocess.Popen(["quillmark"], cwd=work, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
    check(wait_for(lambda: handles_sigterm(second.pid), 30), "the window never took SIGTERM")
    second.send_signal(signal.SIGTERM)
    try:
        code = second.wait(timeout=30)
    except subprocess.TimeoutExpired:
        second.kill()
        fail("SIGTERM did not end the window")
    check(code == 0, "SIGTERM: exit code %d; %r" % (code, second.stderr.read()))
    with open(profile, "rb") as f:
        again = f.read()
    check(b"ParameterItem5=37\r\n" in again and b"Note=kept\r\n" in again, "not read back: %r" % again)


def tree(root):
    """Every file and folder below root, with its size and modification time."""
    found = {}
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            found[path] = (st.st_size, st.st_mtime_ns)
    return found


def check_dump(home, env):
    done = run(["quillmark", "-dump_default_language"], env=env)
    check(done.returncode == 0, "-dump_default_language: %r" % done)
    dump = os.path.join(home, ".config", "quillmark", "CurrentLanguage.lng")
    with open(dump, "rb") as f:
        check(f.read().count(b"\r\n") == 75, "the dump in %s" % dump)


def main():
    root = sys.argv[1]
    home = os.environ["HOME"]
    root_user = os.geteuid() == 0
    for program in ("quillmark", "quillmark-check"):
        path = os.path.join(root, "usr", "bin", program)
        check(os.access(path, os.X_OK), "%s is not in the package" % path)
        # Root can write there; the programs must not, all the same.
        check(root_user or not os.access(os.path.dirname(path), os.W_OK), "the user can write beside %s" % program)
    before = tree(root)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    for option, start in (("--help", "Usage: quillmark "), ("--version", "quillmark ")):
        done = run(["quillmark", option], env=env)
        check(done.returncode == 0 and done.stdout.startswith(start), "quillmark %s: %r" % (option, done))
    with tempfile.TemporaryDirectory(dir=home) as work:
        check_batch(work, home)
        check_window(work, home)
    check_dump(home, env)
    after = tree(root)
    check(after == before, "the unpacked tree changed: %r" %
          sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p)))
    print("ok: the installed programs as %s" % ("root" if root_user else os.environ.get("USER", "an ordinary user")))


if __name__ == "__main__":
    main()
