#!/usr/bin/env python3
"""Finds the writes into the Client's state in src/ and who makes them.

Each state member of the Client (src/client/client.h, `<folder>::<Type> <member>;` under its
subsystem-state heading) belongs to the folder of its type's namespace; the seat records
(`custom`, `PlayerInfo`, shared types of src/common) are listed in SHARED. A write is, on the
state reached from `c.<member>` (or `c_.<member>`), from a reference bound to it (`auto& t =
c.table;`, `for (SeatRec& s : c.custom)`, a `table::TableState&` parameter or struct member) or
from a call of a function of the same file that returns one (`bool& Hover(Client& c) { return
c.table.X; }`): an assignment or compound assignment, `++`/`--`, an argument of `swap`, or a call
of a mutating method (MUTATORS). Writes through a pointer, or through a reference parameter of a
type that is no state struct, are not seen. A write is named by its state member and the field
of it that it writes; a write made by a file outside the owning folder crosses into that folder's
state.

Run alone it prints the crossing writes by (writer folder -> owner folder), `-v` each of them.
check_layers.py holds them to the rule of docs/ARCHITECTURE.md ("Who writes a state").
"""
import bisect
import os
import re
import sys

# Methods that change the object they are called on. Every other method called on state is a
# read; a name neither here nor in READS is reported, so that a new one is sorted by hand.
MUTATORS = {"push_back", "emplace_back", "pop_back", "push_front", "pop_front", "clear", "fill",
            "reset", "assign", "insert", "erase", "resize", "swap", "emplace", "append",
            "Start", "Stop", "SetType", "Renew", "ClearNickToLosses"}
READS = {"empty", "size", "begin", "end", "cbegin", "cend", "data", "c_str", "front", "back",
         "find", "substr", "Token", "Type", "Alive", "Bytes", "at", "count", "contains"}
# The seat records by position: shared types of src/common held by the Client, not one
# subsystem's state struct. They are counted under this name.
SHARED = {"custom": "seats", "PlayerInfo": "seats"}

ASSIGN = re.compile(r"\s*(<<=|>>=|\+=|-=|\*=|/=|%=|&=|\|=|\^=|=(?!=)|\+\+|--)")
# Comments, raw strings, strings and character literals.
TOKENS = re.compile(r"""//[^\n]*|/\*.*?\*/|\bR"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'""", re.S)


def clean(text):
    """The source with comments, strings and character literals blanked, lines kept."""
    return TOKENS.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def state_members(src):
    """{member: owner folder} from the Client's subsystem-state members."""
    with open(os.path.join(src, "client/client.h"), encoding="utf-8") as f:
        text = clean(f.read())
    members = {}
    for ns, _, name in re.findall(r"^\s*(?:(\w+)::)?(\w+)\s+(\w+);", text[text.find("class Client"):], re.M):
        if ns and os.path.exists(os.path.join(src, ns, "state.h")):
            members[name] = ns
        elif name in SHARED:
            members[name] = SHARED[name]
    return members


def state_fields(src):
    """The names of the data members declared in the state headers: a call on one of them is
    its own operator() (c.pictures.CardPics(3)), not a method."""
    names = set()
    for folder in os.listdir(src):
        path = os.path.join(src, folder, "state.h")
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                text = clean(f.read())
            names.update(re.findall(r"^\s*(?!return\b|using\b)[\w:<>, ]+[\s>&*](\w+)\s*(?:\{[^;]*\}|=[^;]*)?;\s*$", text, re.M))
    return names


def state_types(src, members):
    """{type name: member} for the state structs (TableState -> table) and the seat records."""
    with open(os.path.join(src, "client/client.h"), encoding="utf-8") as f:
        text = clean(f.read())
    types = {}
    for typ, name in re.findall(r"^\s*(?:\w+::)?(\w+)\s+(\w+);", text[text.find("class Client"):], re.M):
        if name in members:
            types[typ] = name
            if typ.endswith("s"):
                types[typ[:-1]] = name  # SeatRecs holds SeatRec
    return types


def folder_of(rel):
    return rel.split("/")[0]


def block_end(text, depth, start):
    """The end of the innermost block open at `start` (depth[start] deep)."""
    d = depth[start]
    for k in range(start, len(text)):
        if text[k] == "}" and depth[k] == d - 1:
            return k
    return len(text)


def match_close(text, k):
    """The index after the bracket that closes the one at k."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    want, level = [pairs[text[k]]], 1
    k += 1
    while k < len(text) and level:
        if text[k] in pairs:
            want.append(pairs[text[k]])
            level += 1
        elif want and text[k] == want[-1]:
            want.pop()
            level -= 1
        k += 1
    return k


def chain_end(text, k):
    """After a state expression's root at k: the end of its `.x`, `->x`, `[i]`, `(a)` chain,
    and the method called last (or None)."""
    method = None
    while True:
        m = re.match(r"\s*(\.|->)\s*(\w+)", text[k:])
        if m:
            k += m.end()
            method = m.group(2)
            continue
        m = re.match(r"\s*([\[(])", text[k:])
        if m:
            opener = k + m.end() - 1
            k = match_close(text, opener)
            if m.group(1) == "(" and method is not None:
                # a call: the chain goes on only through a member of its result or an index
                rest = re.match(r"\s*(=(?!=)|\+=|-=)", text[k:])
                if rest:
                    return k, None  # Bounded's operator(): c.pictures.CardPics(3) = "7"
                m2 = re.match(r"\s*(\.|->|\[)", text[k:])
                if not m2:
                    return k, method
            continue
        return k, None


def writes_in(rel, text, members, types, fields):
    """[(line, member, field, code)] of each write into a state member in one cleaned file; code
    "?name" for a call of a method in neither MUTATORS nor READS."""
    # At each character: the braces and parentheses open around it, and where the innermost
    # open parenthesis is (-1 none).
    depth, paren, opened = [0] * (len(text) + 1), [0] * (len(text) + 1), [-1] * (len(text) + 1)
    d = 0
    stack = []
    for k, ch in enumerate(text):
        if ch == "}":
            d -= 1
        if ch == ")" and stack:
            stack.pop()
        depth[k], paren[k], opened[k] = d, len(stack), stack[-1] if stack else -1
        if ch == "{":
            d += 1
        if ch == "(":
            stack.append(k)
    depth[len(text)] = d
    newlines = [k for k, ch in enumerate(text) if ch == "\n"]

    root = re.compile(r"\b(?:c|c_)\s*\.\s*(" + "|".join(map(re.escape, members)) + r")\b")
    # References bound to state: name -> [(from, to, member, field or None for the whole state)].
    aliases = {}

    def alias_at(name, k):
        for begin, end, member, field in aliases.get(name, ()):
            if begin <= k < end:
                return member, field
        return None

    def state_at(k):
        """The state expression starting at k: (member, field or None, end of its root)."""
        m = root.match(text, k)
        if m:
            return m.group(1), None, m.end()
        m = re.compile(r"\w+(?!\w|\s*(?:::|\())").match(text, k)
        if m and (k == 0 or not re.match(r"[\w.:>]", text[k - 1])):
            bound = alias_at(m.group(0), k)
            if bound:
                return bound[0], bound[1], m.end()
        return None

    if types:  # parameters, locals and members declared with a state struct's type
        for m in re.finditer(r"(\bconst\s+)?(?:\w+::)*\b(" + "|".join(types) + r")\s*&\s*(\w+)\b(?!\s*\()", text):
            if m.group(1) or m.group(3) == "operator":
                continue
            start = m.start(3)
            end = block_end(text, depth, start)
            if paren[start] > 0:  # a parameter: its function's body, if one follows
                k = start
                while k < len(text) and not (text[k] in "{;" and paren[k] == 0):
                    k += 1
                if k >= len(text) or text[k] == ";":
                    continue
                end = match_close(text, k)
            aliases.setdefault(m.group(3), []).append((m.end(3), end, types[m.group(2)], None))
    # References bound to a state expression (or to another such reference), in source order.
    for m in re.finditer(r"(\bconst\b[^;{}()=]*?)?(?<!&)&\s*(\w+)\s*(=(?!=)|:(?!:))\s*", text):
        target = state_at(m.end())
        if m.group(1) or not target:
            continue
        member, field, after = target
        if field is None:
            named = re.match(r"\s*(?:\.|->)\s*(\w+)", text[after:])
            field = named.group(1) if named else None
        aliases.setdefault(m.group(2), []).append((m.end(2), block_end(text, depth, m.start(2)), member, field))

    found = []

    def line_of(k):
        return bisect.bisect_left(newlines, k) + 1

    def record(k, member, field, start):
        line = line_of(start)
        found.append((line, member, field, " ".join(text[start:k].split())[:90]))

    def check(start, k, member, field):
        if field is None:  # the state itself: the field is the first member named after it
            j = k
            while re.match(r"\s*\[", text[j:]):
                j = match_close(text, text.index("[", j))
            named = re.match(r"\s*(?:\.|->)\s*(\w+)", text[j:])
            field = named.group(1) if named else "(all)"
        end, method = chain_end(text, k)
        before = text[max(0, start - 40):start].rstrip()
        call = opened[start]
        if call >= 0 and re.search(r"\bswap\s*$", text[max(0, call - 40):call]):
            record(end, member, field, start)  # std::swap(a, b) writes both
        elif before.endswith(("++", "--")):
            record(end, member, field, start)
        elif method is not None:
            if method in MUTATORS:
                record(end, member, field, start)
            elif method not in READS and method not in fields:
                found.append((line_of(start), member, field, f"?{method}"))
        elif ASSIGN.match(text[end:]):
            record(end + ASSIGN.match(text[end:]).end(), member, field, start)

    for m in root.finditer(text):
        check(m.start(), m.end(), m.group(1), None)
    for name, spans in aliases.items():
        for m in re.finditer(r"(?<![\w:>.])\b" + re.escape(name) + r"\b", text):
            for begin, end, member, field in spans:
                if begin <= m.start() < end and m.end() != begin:
                    check(m.start(), m.end(), member, field)
                    break
    # Functions of this file that hand out a piece of state by reference (`bool& Hover(Client& c,
    # int k) { return k ? c.table.A : c.table.B; }`): each call is that state.
    for m in re.finditer(r"(?<![\w:])(?!const\b)[\w:<>]+&\s*(\w+)\s*\([^)]*\)\s*\{\s*return\b([^;]*);", text):
        named = [(t.group(1), re.match(r"\s*\.\s*(\w+)", text[m.start(2) + t.end():]))
                 for t in root.finditer(m.group(2))]
        if not named:
            continue
        picked = "|".join(sorted({f.group(1) for _, f in named if f}))
        for call in re.finditer(r"(?<![\w:>.])\b" + re.escape(m.group(1)) + r"\s*(?=\()", text):
            if call.start() != m.start(1):
                check(call.start(), call.end(), named[0][0], picked or None)
    return found


def all_writes(src):
    """Every write into the Client's state in src/: [(file, line, writer folder, owner folder,
    member, field, code)], sorted."""
    members = state_members(src)
    types = state_types(src, members)
    fields = state_fields(src)
    result = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            with open(full, encoding="utf-8") as f:
                text = clean(f.read())
            for line, member, field, code in writes_in(rel, text, members, types, fields):
                result.append((rel, line, folder_of(rel), members[member], member, field, code))
    return sorted(result)


def crossing_writes(src, writes=None):
    """Every write whose file lies outside the state's owning folder:
    [(file, line, writer folder, owner folder, member, field, code)]."""
    return [w for w in writes or all_writes(src) if w[2] != w[3] and not w[6].startswith("?")]


def unsorted_methods(src, writes=None):
    """The calls on state of a method that is in neither MUTATORS nor READS (code "?name")."""
    return [w for w in writes or all_writes(src) if w[6].startswith("?")]


def main(argv):
    verbose = "-v" in argv
    args = [a for a in argv if a != "-v"]
    src = args[0] if args else os.path.join(os.path.dirname(__file__), "../../src")
    crossing = crossing_writes(src)
    pairs = {}
    for w in crossing:
        pairs.setdefault((w[2], w[3]), []).append(w)
    for (writer, owner), ws in sorted(pairs.items(), key=lambda kv: (-len(kv[1]), kv[0])):
        print(f"{len(ws):4d}  {writer} -> {owner}")
        if verbose:
            for rel, line, _, _, member, field, code in ws:
                print(f"        {rel}:{line}: c.{member}.{field}: {code}")
    print(f"{len(crossing):4d}  in all")
    for rel, line, _, _, member, _, code in unsorted_methods(src):
        print(f"unsorted method {code[1:]} on c.{member}: {rel}:{line}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
