#!/usr/bin/env python3
"""Runs the sound-set generator again into a folder of its own and compares every file, byte
for byte, with the set the build made: two runs must give identical files."""
import filecmp
import os
import subprocess
import sys
import tempfile

source, built = sys.argv[1], sys.argv[2]
with tempfile.TemporaryDirectory(prefix="pelmark-sounds-") as out:
    subprocess.run([sys.executable, os.path.join(source, "tools/sounds/generate.py"),
                    "--dialect-ini", os.path.join(source, "runtime/dialect.ini"),
                    "--chat-ini", os.path.join(source, "runtime/chat.ini"),
                    "--out", out, "--jobs", "3"], check=True)
    names = sorted(os.path.relpath(os.path.join(d, f), out)
                   for d, _, files in os.walk(out) for f in files)
    if not names:
        sys.exit("the generator made nothing")
    _, mismatch, errors = filecmp.cmpfiles(out, built, names, shallow=False)
    if mismatch or errors:
        sys.exit("differ from the build's set: %s" % ", ".join((mismatch + errors)[:10]))
    print("%d files identical" % len(names))
