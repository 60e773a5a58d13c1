#!/usr/bin/env python3
"""Checks the include graph of src/ against the program's layers.

Layers from the ground up: base; toolkit, platform; protocol, common; each subsystem's state
header; client; each subsystem's procedures, in PROCEDURE_ORDER; app. A file may include files of its own folder,
of a lower layer, or of its own layer's other folders, but nothing above it, and the folders
must form no circle. A subsystem's state header (state.h) counts as the state layer and may
include only other state headers and the layers below, never a procedure header of its own
folder; every other file of a subsystem is its procedures. Of the toolkit, platform includes
only the event loop.
Exits 1 and lists the offending includes when the rule is broken.
"""
import os
import re
import sys

# The subsystems' procedures are ordered too, so that two never call each other: each may call
# those before it. Card rules, pictures and the connection's transport need only the Client; the
# table window draws; sound, chat and the hand flow use the table; video and props come later;
# the session (start-up, main loop, dispatcher) calls them all.
PROCEDURE_ORDER = ["rules", "pictures", "connection", "table", "sound", "chat", "hand", "video",
                   "props", "session"]
SUBSYSTEMS = set(PROCEDURE_ORDER)
LEVEL = {"base": 0, "toolkit": 1, "platform": 1, "protocol": 2, "common": 2, "client": 4, "app": 6}
STATE, PROCEDURES = 3, 5
# What platform may take of the toolkit: its event loop. A control, a form or a picture reaches
# platform only in plain terms (a web panel's place as calls, a frame as base's pixel buffer).
PLATFORM_TOOLKIT = {"toolkit/event_loop.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path):
    parts = path.split("/")
    if parts[0] == "toolkit" and len(parts) > 2 and parts[1] == "qt":
        return "toolkit"  # the Qt view is the toolkit's own
    return parts[0]


def main(src):
    includes = {}
    for root, _, files in os.walk(src):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            with open(full, encoding="utf-8") as f:
                includes[rel] = [i for i in INCLUDE.findall(f.read()) if os.path.exists(os.path.join(src, i))]

    # The state layer: every subsystem's state.h, data alone.
    state_files = {rel for rel in includes if folder_of(rel) in SUBSYSTEMS and rel.endswith("/state.h")}

    def level(rel):
        folder = folder_of(rel)
        if folder in SUBSYSTEMS:
            if rel in state_files:
                return STATE
            return PROCEDURES + PROCEDURE_ORDER.index(folder) / 100
        if folder not in LEVEL:
            raise SystemExit(f"{rel}: folder {folder} has no layer; add it to tests/layers/check_layers.py")
        return LEVEL[folder]

    def node(rel):  # a subsystem's state is a node apart from its procedures
        return folder_of(rel) + ("/state" if rel in state_files else "")

    errors = []
    edges = {}
    for rel, incs in includes.items():
        for inc in incs:
            if rel in state_files and folder_of(inc) in SUBSYSTEMS and inc not in state_files:
                errors.append(f"{rel} includes {inc}: a state header includes procedures")
            if folder_of(rel) == "platform" and folder_of(inc) == "toolkit" and inc not in PLATFORM_TOOLKIT:
                errors.append(f"{rel} includes {inc}: platform takes only the toolkit's event loop")
            if folder_of(rel) == folder_of(inc):
                continue
            if level(inc) > level(rel):
                errors.append(f"{rel} includes {inc}: a lower layer reaches up")
            edges.setdefault(node(rel), set()).add(node(inc))

    # No circle between folders.
    state = {}

    def visit(node, path):
        state[node] = 1
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                errors.append("circle: " + " -> ".join(path + [node, nxt]))
            elif nxt not in state:
                visit(nxt, path + [node])
        state[node] = 2

    for node in sorted(edges):
        if node not in state:
            visit(node, [])

    for e in errors:
        print(e)
    print(f"{len(includes)} files checked, {len(errors)} problems")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../src")))
