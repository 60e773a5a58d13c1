#!/usr/bin/env python3
"""Checks the include graph of src/ against the program's layers, and who writes each state.

Layers from the ground up: base; toolkit, platform; protocol, common; each subsystem's state
header; client; each subsystem's procedures, in PROCEDURE_ORDER; app. A file may include files of its own folder,
of a lower layer, or of its own layer's other folders, but nothing above it, and the folders
must form no circle. A subsystem's state header (state.h) counts as the state layer and may
include only other state headers and the layers below, never a procedure header of its own
folder; every other file of a subsystem is its procedures. Of the toolkit, platform includes
only the event loop.
A subsystem's state is written by its own folder's procedures and, from another folder, only
where STATE_WRITES lists the field for that writer (docs/ARCHITECTURE.md, "Who writes a state");
state_writes.py finds the writes. A listed field no other folder writes any more is an error
too, so that the list and the page say what the code does.
Exits 1 and lists the offending includes and writes when a rule is broken.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import state_writes  # noqa: E402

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

# The writes into another folder's state that the architecture page allows, by its cases:
# (writer folder, owner folder) -> the fields written. "seats" are the seat records c.custom and
# c.PlayerInfo, shared types of src/common. Two fields joined by "|" are one accessor's choice.
STATE_WRITES = {
    # 1. The phase: client::SetPhase and EndHand, and the flags derived from the phase.
    ("client", "session"): {"phase", "PhaseBeforeLoss", "LoggedIn", "HandClosed"},
    ("client", "hand"): {"InGame"},
    # 2. The seat records: who sits where and what the server says of them; what they hold and
    # score; where their cards lie; a player's dialect.
    ("session", "seats"): {"name", "SeatBit", "Nick", "Figure", "Sex", "LocationText", "Points", "Credit",
                           "Coins", "Title", "Logins", "Drops", "Wins", "Losses", "Remark", "DialectCode",
                           "VoiceSet", "ClearNickToLosses"},
    ("hand", "seats"): {"Cards", "CardCount", "Landlord", "LastScore", "Coins", "Points", "VoiceSex"},
    ("table", "seats"): {"ShowLeft", "ShowTop", "RevealTop", "Cards", "CardCount"},
    ("chat", "seats"): {"DialectCode"},
    # 3. The main loop's soft timers: each subsystem starts and stops its own clocks' slots;
    # 4. the sender's inputs: the deal's reconnection id, the next chat line, a dialect's flag.
    ("hand", "connection"): {"SoftTimers", "ReconnectId"},
    ("chat", "connection"): {"SoftTimers", "ChatText"},
    ("sound", "connection"): {"DialectSent"},
    # 4. What a lower subsystem holds for a higher one, set by the higher one as it acts.
    ("hand", "table"): {"HoverOn", "HoverCard", "LoweredCard", "RaisedCount", "CardSelected", "MyPlayCards",
                        "RightClickPlay", "SortMode", "HandCenterX", "NextShownSlot", "WaitBeforeLead",
                        "OperationHover", "JiaofenHover", "AnNiuHover", "BankHover", "SelectHover1",
                        "SelectHover2", "Word1Hover|Word2Hover", "ChatHasFocus", "BubbleSeat", "BubblePic",
                        "BidPhase", "SkipPassBubble", "ButtonDone", "BossHidden", "ShuffleOn", "GameCount",
                        "SettleDeferred"},
    ("sound", "table"): {"DialectHover", "BubbleSeat", "BubblePic"},
    ("props", "table"): {"SettleDeferred", "LeftDuringSettle"},
    ("hand", "rules"): {"LastType", "LastCount", "LastRanks", "HintIndex", "HintsReady"},
    # 5. The session: the table's flags as the table fills and empties, the connection's link,
    # and the values its start-up, login and leave give the others.
    ("session", "table"): {"ButtonDone", "BossHidden", "GameCount", "SeatWealth", "isWealthMutiple",
                           "ShuffleOn", "Web1Failed", "Web2Failed", "Word1Hover", "Word2Hover"},
    ("session", "connection"): {"SoftTimers", "Connected", "LoginSent", "RecvToRing", "check"},
    ("session", "video"): {"VideoFeature", "VideoConnecting", "CaptureTicks", "CaptureStart", "VideoOn",
                           "VideoLinkUp"},
    ("session", "chat"): {"ChatTarget", "ChatPrefix", "ChatAllowed", "BlinkSteps"},
    ("session", "hand"): {"DiPaiTask_flag", "FeiGeTask_flag", "InfoMsgCount"},
    ("session", "sound"): {"VoiceSetUsed"},
    ("session", "props"): {"PropPass"},
    # 6. Against the order: the owner lies above the writer, which may not call it.
    ("hand", "session"): {"TimeoutCount", "BidClockIsBid", "BossKey", "BossMode", "TurnSecs", "PlayAllowed",
                          "ReadySent", "TableReady", "TableClosed", "FirstGame", "DealtSinceLogin", "PlayerCount",
                          "OtherNames", "g_bTimeLimit"},
    ("hand", "props"): {"HeldSmokeMsg", "HeldRenderSmokeMsg", "HoldRenderSmoke", "PropGold", "PropResultText"},
    ("sound", "video"): {"VideoOn"},
}
# The pairs of case 6: every other pair of two subsystems must write downwards.
UPWARD = {("hand", "session"), ("hand", "props"), ("sound", "video")}


def check_state_writes(src):
    """The problems with the writes into other folders' state."""
    errors = []
    written = set()
    writes = state_writes.all_writes(src)
    for rel, line, writer, owner, member, field, code in state_writes.crossing_writes(src, writes):
        allowed = STATE_WRITES.get((writer, owner), set())
        if field in allowed:
            written.add((writer, owner, field))
        else:
            errors.append(f"{rel}:{line}: {writer} writes c.{member}.{field} of {owner} ({code}): "
                          "another folder's state; let its owner write it, or add the case to "
                          "docs/ARCHITECTURE.md and STATE_WRITES")
    for rel, line, _, _, member, _, code in state_writes.unsorted_methods(src, writes):
        errors.append(f"{rel}:{line}: method {code[1:]} called on c.{member}: "
                      "name it in state_writes.MUTATORS or READS")
    for (writer, owner), fields in sorted(STATE_WRITES.items()):
        for field in sorted(fields - {f for w, o, f in written if (w, o) == (writer, owner)}):
            errors.append(f"STATE_WRITES lists {writer} writing {field} of {owner}, which it no longer "
                          "does: take it off the list (and its case off docs/ARCHITECTURE.md when it was the last)")
        if writer in SUBSYSTEMS and owner in SUBSYSTEMS and (writer, owner) not in UPWARD and \
                PROCEDURE_ORDER.index(writer) < PROCEDURE_ORDER.index(owner):
            errors.append(f"STATE_WRITES lets {writer} write the state of {owner}, which lies above it")
    return errors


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

    errors += check_state_writes(src)

    for e in errors:
        print(e)
    print(f"{len(includes)} files checked, {len(errors)} problems")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../src")))
