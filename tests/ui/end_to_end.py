#!/usr/bin/env python3
"""Starts the real program on a virtual display with a prepared profile, presses F2 and
later F10 with xdotool, and checks the result files and the rewritten profile.

Run as: xvfb-run -a python3 end_to_end.py PATH/TO/quillmark
"""
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    def _answer(self):
        self.send_response(404 if "missing" in self.path else 200)
        self.send_header("Content-Length", "0")
        self.send_header("Connection", "close")
        self.end_headers()

    do_HEAD = _answer
    do_GET = _answer

    def log_message(self, *args):
        pass


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def wait_for(condition, seconds):
    """Polls condition until it holds; `seconds` only bounds a hang."""
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.1)
    return condition()


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=20)


def find_window(name, seconds=20):
    """The first visible window whose name is `name`, polled for up to `seconds`."""
    found = []
    def visible():
        found[:] = xdotool("search", "--onlyvisible", "--name", "^%s$" % name).stdout.split()
        return bool(found)
    return found[0] if wait_for(visible, seconds) else None


def choose_list_file_in_grid(main_window, path):
    """F3 shows the settings grid; a double click on the value cell of row 2 opens the
    open-file dialog, where the file name is typed and confirmed with the keyboard."""
    xdotool("windowfocus", "--sync", main_window)
    xdotool("key", "--window", main_window, "F3")
    settings = find_window("Settings")
    if not settings:
        fail("settings window did not appear")
    # Column 0 is 25 pixels wide, column 1 150 (the profile's SGColumnWidth1), rows 14 high.
    xdotool("mousemove", "--window", settings, "100", "35")
    xdotool("click", "--repeat", "2", "--delay", "60", "1")
    dialog = find_window("Open")
    if not dialog:
        fail("open-file dialog did not appear")
    xdotool("windowfocus", "--sync", dialog)
    xdotool("key", "--clearmodifiers", "ctrl+a")
    xdotool("type", "--delay", "20", path)
    xdotool("key", "Return")
    # A completion list may take the first Return; the dialog stays until one reaches it.
    for _ in range(3):
        if wait_for(lambda: not xdotool("search", "--onlyvisible", "--name", "^Open$").stdout.split(), 10):
            return
        xdotool("windowfocus", "--sync", dialog)
        xdotool("key", "Return")
    fail("open-file dialog did not close")


def hide_settings_again(main_window):
    """F3 in the main window hides the settings window; that it is gone shows the main
    window has the keyboard again (a key can arrive before the window is active anew)."""
    for _ in range(5):
        xdotool("windowfocus", "--sync", main_window)
        xdotool("key", "--window", main_window, "F3")
        if wait_for(lambda: not xdotool("search", "--onlyvisible", "--name", "^Settings$").stdout.split(), 5):
            return
    fail("settings window did not hide again")


def main():
    binary = sys.argv[1]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d" % server.server_address[1]

    with tempfile.TemporaryDirectory() as folder:
        program = os.path.join(folder, "quillmark")
        shutil.copy(binary, program)
        links = os.path.join(folder, "links.txt")
        other = os.path.join(folder, "other-links.txt")
        with open(other, "w", newline="") as f:
            f.write(base + "/three\r\n")
        urls = [base + "/one", base + "/missing", base + "/two"]
        with open(links, "w", newline="") as f:
            f.write("\r\n".join(urls) + "\r\n")
        profile = os.path.join(folder, "e2e.ini")
        with open(profile, "w", newline="") as f:
            f.write("[TApplication.FormSettings]\r\nParameterCount=3\r\n"
                    "ParameterItem1=VALUE\r\nParameterItem2=Eng\r\nParameterItem3=%s\r\n"
                    "SGColumnWidth1=150\r\n" % links)

        # On a loaded machine the X server may still be starting: wait until it answers.
        if not wait_for(lambda: xdotool("getdisplaygeometry").returncode == 0, 30):
            fail("the X display %s does not answer" % os.environ.get("DISPLAY", "(none)"))
        env = dict(os.environ, QT_QPA_PLATFORM="xcb")
        proc = subprocess.Popen([program, "-profile=e2e.ini"], cwd=folder, env=env)
        try:
            window = find_window("Quillmark")
            if not window:
                fail("main window did not appear")
            xdotool("windowfocus", "--sync", window)
            xdotool("key", "--window", window, "F2")

            # The run has checked every link once each one stands in its result file.
            ok = os.path.join(folder, "links-200.txt")
            missing = os.path.join(folder, "links-404.txt")
            def every_url_recorded():
                try:
                    return (open(ok).read().count("\n") == 2 and
                            open(missing).read().count("\n") == 1)
                except OSError:
                    return False
            if not wait_for(every_url_recorded, 20):
                fail("result files did not appear: %s" % os.listdir(folder))

            choose_list_file_in_grid(window, other)
            hide_settings_again(window)

            xdotool("windowfocus", "--sync", window)
            xdotool("key", "--window", window, "F10")
            proc.wait(timeout=20)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()

        if proc.returncode != 0:
            fail("exit code %d" % proc.returncode)
        lines = open(ok, newline="").read()
        if lines != "%s\r\n%s\r\n" % (urls[0], urls[2]) and lines != "%s\r\n%s\r\n" % (urls[2], urls[0]):
            fail("unexpected 200 file: %r" % lines)
        if open(missing, newline="").read() != urls[1] + "\r\n":
            fail("unexpected 404 file")
        saved = open(profile, newline="").read()
        for needed in ("[TApplication.fMain]", "fMain_Width=", "ParameterCount=", "SGColumnWidth1="):
            if needed not in saved:
                fail("profile lacks %s:\n%s" % (needed, saved))
        if "ParameterItem3=" + other + "\r\n" not in saved:
            fail("profile lacks the list file chosen in the grid:\n%s" % saved)
    server.shutdown()
    print("end-to-end run passed")


if __name__ == "__main__":
    main()
