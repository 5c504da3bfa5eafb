#!/usr/bin/env python3
"""The man pages that the build made for the package: they name no folder of the machine
they were built on (the source and build folders, the builder's home), and the batch
program's page gives the default profile as every installed user finds it.

Run as: python3 man_pages.py SOURCE_DIR BUILD_DIR PAGE.1.gz...
"""
import gzip
import os
import re
import sys


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def plain(roff):
    """The text without the font changes and escapes help2man puts around words."""
    text = re.sub(r"\\f[BIRP]|\\[,/&]", "", roff)
    return text.replace("\\-", "-")


def main():
    source, build, pages = sys.argv[1], sys.argv[2], sys.argv[3:]
    forbidden = {os.path.realpath(source), os.path.realpath(build), source, build}
    home = os.path.expanduser("~")
    if home not in ("", "/", "~"):
        forbidden.add(home + "/")
    for page in pages:
        with gzip.open(page, "rt", encoding="utf-8") as f:
            text = plain(f.read())
        for folder in forbidden:
            if folder in text:
                fail("%s names %s" % (page, folder))
        if os.path.basename(page) == "quillmark-check.1.gz":
            if "(default: ~/.config/quillmark/quillmark.ini)" not in text:
                fail("%s does not give the default profile of an installed program" % page)
    print("ok: %d pages" % len(pages))


if __name__ == "__main__":
    main()
