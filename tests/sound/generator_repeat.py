#!/usr/bin/env python3
"""Runs the sound-set generator again into a folder of its own and compares every file, byte
for byte, with the set the build made: two runs must give identical files.

The run stands where the build stood on a machine that has just installed the packages: a home
folder and a temporary folder nobody used yet, so that the libraries espeak-ng loads do their
first-use set-up (libpulse makes its runtime folder) inside the generator's processes. A
generator that lets that set-up change its voices fails here on every machine, not only on the
first build of a fresh one."""
import filecmp
import os
import subprocess
import sys
import tempfile

source, built = sys.argv[1], sys.argv[2]
with tempfile.TemporaryDirectory(prefix="pelmark-sounds-") as work:
    out, home, tmp = (os.path.join(work, name) for name in ("out", "home", "tmp"))
    for folder in (out, home, tmp):
        os.mkdir(folder)
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("XDG_", "PULSE_"))}
    env.update(HOME=home, TMPDIR=tmp)
    subprocess.run([sys.executable, os.path.join(source, "tools/sounds/generate.py"),
                    "--dialect-ini", os.path.join(source, "runtime/dialect.ini"),
                    "--chat-ini", os.path.join(source, "runtime/chat.ini"),
                    "--out", out, "--jobs", "3"], check=True, env=env)
    names = sorted(os.path.relpath(os.path.join(d, f), out)
                   for d, _, files in os.walk(out) for f in files)
    if not names:
        sys.exit("the generator made nothing")
    _, mismatch, errors = filecmp.cmpfiles(out, built, names, shallow=False)
    if mismatch or errors:
        sys.exit("differ from the build's set: %s" % ", ".join((mismatch + errors)[:10]))
    print("%d files identical" % len(names))
