#!/usr/bin/env python3
"""The finder of writes into the Client's state (state_writes.py) and the check of who writes a
state (check_layers.py): which forms count as a write, and that a write the architecture page
does not allow fails the check on the real tree."""
import os
import shutil
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_layers  # noqa: E402
import state_writes  # noqa: E402

SRC = os.path.normpath(os.path.join(HERE, "../../src"))

CLIENT_H = """
#pragma once
#include "table/state.h"
#include "session/state.h"
namespace pelmark::client {
class Client {
 public:
  // ---- Subsystem state ----
  SeatRecs custom;
  table::TableState table;
  session::SessionState session;
};
}
"""
TABLE_STATE_H = """
#pragma once
namespace pelmark::table {
struct TableState {
  bool HoverOn = false;
  std::int16_t RaisedCount = 0;
  std::array<bool, 9> AnNiuHover{};
  std::array<std::int16_t, 20> CardSelected{};
  Bounded<std::string, 0, 3> Pics;
  bool Word1Hover = false;
  bool Word2Hover = false;
};
}
"""
SESSION_STATE_H = """
#pragma once
namespace pelmark::session {
struct SessionState {
  std::int16_t TimeoutCount = 0;
};
}
"""
# Each line that ends in "// W <field>" is one write into the table's or the seats' state made
# outside their folders; no other line may count.
HAND_CPP = """
namespace pelmark::hand {
namespace {
bool& Hover(Client& c, int k) { return k == 2 ? c.table.Word2Hover : c.table.Word1Hover; }
}
void Writes(Client& c, int k) {
  c.table.HoverOn = true;  // W HoverOn
  c.table.RaisedCount += 2;  // W RaisedCount
  ++c.table.RaisedCount;  // W RaisedCount
  c.table.RaisedCount--;  // W RaisedCount
  c.table.AnNiuHover[static_cast<std::size_t>(k)] = false;  // W AnNiuHover
  c.table.CardSelected.fill(0);  // W CardSelected
  c.table.Pics(2) = "7";  // W Pics
  table::TableState& t = c.table;
  t.HoverOn = false;  // W HoverOn
  bool& hover = c.table.AnNiuHover[3];
  hover = true;  // W AnNiuHover
  for (SeatRec& seat : c.custom) seat.CardCount = 0;  // W CardCount
  SeatRec& own = c.custom[0];
  CardSlot& a = own.Cards[1];
  std::swap(a.Code, own.Cards[2].Code);  // W Cards, Cards
  Hover(c, k) = true;  // W Word1Hover|Word2Hover
  c.session.TimeoutCount = 0;  // W TimeoutCount
}
void Param(table::TableState& t) {
  t.RaisedCount = 1;  // W RaisedCount
}
void Reads(Client& c, const table::TableState& ct, int k) {
  if (c.table.HoverOn == true || c.table.RaisedCount != 0 || c.table.RaisedCount <= k) return;
  int n = c.table.RaisedCount;
  n += c.table.Pics(1).size() + ct.RaisedCount;
  const table::TableState& t = c.table;
  n = t.RaisedCount;
  const auto& hover = c.table.AnNiuHover;
  n = hover[2] ? 1 : 0;
  // c.table.HoverOn = true;
  const char* text = "c.table.HoverOn = true;";
  /* c.table.RaisedCount = 3; */
  (void)text;
  (void)n;
}
void NotState(Client& c) {
  auto& t = Other(c);
  t.HoverOn = true;
}
}
"""
TABLE_CPP = """
namespace pelmark::table {
void Own(Client& c) { c.table.HoverOn = false; }
void Unsorted(Client& c) { c.table.CardSelected.Shuffle(); }
}
"""


def tree(files):
    root = tempfile.mkdtemp()
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text))
    return root


class FindsWrites(unittest.TestCase):
    def setUp(self):
        self.src = tree({"client/client.h": CLIENT_H, "table/state.h": TABLE_STATE_H,
                         "session/state.h": SESSION_STATE_H, "hand/a.cpp": HAND_CPP, "table/b.cpp": TABLE_CPP})
        self.addCleanup(shutil.rmtree, self.src)

    def test_every_form_of_write_counts_and_nothing_else(self):
        expected = []
        for number, line in enumerate(textwrap.dedent(HAND_CPP).splitlines(), 1):
            if "// W " in line:
                expected += [(number, field.strip()) for field in line.split("// W ")[1].split(",")]
        found = [(line, field) for rel, line, writer, owner, member, field, code
                 in state_writes.crossing_writes(self.src)]
        self.assertEqual(sorted(found), sorted(expected))

    def test_writer_and_owner_are_folders(self):
        pairs = {(w[2], w[3], w[4]) for w in state_writes.crossing_writes(self.src)}
        self.assertEqual(pairs, {("hand", "table", "table"), ("hand", "seats", "custom"),
                                 ("hand", "session", "session")})

    def test_a_write_in_the_owning_folder_does_not_cross(self):
        own = [w for w in state_writes.all_writes(self.src) if w[0] == "table/b.cpp" and w[5] == "HoverOn"]
        self.assertEqual(len(own), 1)
        self.assertFalse([w for w in state_writes.crossing_writes(self.src) if w[0] == "table/b.cpp"])

    def test_a_method_neither_mutating_nor_reading_is_reported(self):
        self.assertEqual([(w[0], w[6]) for w in state_writes.unsorted_methods(self.src)],
                         [("table/b.cpp", "?Shuffle")])


class ChecksTheTree(unittest.TestCase):
    def test_the_program_keeps_to_the_rule(self):
        self.assertEqual(check_layers.check_state_writes(SRC), [])

    def test_a_write_the_page_does_not_allow_fails(self):
        copy = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, copy)
        shutil.copytree(SRC, os.path.join(copy, "src"))
        src = os.path.join(copy, "src")
        with open(os.path.join(src, "session/hall.cpp"), "a", encoding="utf-8") as f:
            f.write("\nnamespace pelmark::session {\n"
                    "void Injected(Client& c) {\n"
                    "  c.table.HoverOn = true;\n"       # the hand's flag, not the session's
                    "  chat::ChatState& s = c.chat;\n"
                    "  ++s.AltC[0];\n"                   # a field the session never writes
                    "  c.rules.LastType = 0;\n"          # a pair with no case at all
                    "}\n}\n")
        errors = check_layers.check_state_writes(src)
        self.assertEqual(len(errors), 3, errors)
        for field in ("c.table.HoverOn", "c.chat.AltC", "c.rules.LastType"):
            self.assertTrue(any(f"session writes {field} " in e for e in errors), (field, errors))
        self.assertEqual(check_layers.main(src), 1)

    def test_a_case_no_longer_true_fails(self):
        saved = check_layers.STATE_WRITES[("sound", "video")]
        check_layers.STATE_WRITES[("sound", "video")] = saved | {"CaptureOn"}
        try:
            errors = check_layers.check_state_writes(SRC)
        finally:
            check_layers.STATE_WRITES[("sound", "video")] = saved
        self.assertEqual(len(errors), 1, errors)
        self.assertIn("sound writing CaptureOn of video", errors[0])

    def test_an_upward_pair_must_be_named_as_one(self):
        saved = check_layers.UPWARD
        check_layers.UPWARD = saved - {("sound", "video")}
        try:
            errors = check_layers.check_state_writes(SRC)
        finally:
            check_layers.UPWARD = saved
        self.assertEqual(errors, ["STATE_WRITES lets sound write the state of video, which lies above it"])


if __name__ == "__main__":
    unittest.main()
