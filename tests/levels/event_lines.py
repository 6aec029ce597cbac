#!/usr/bin/env python3
"""The lines a bot reads: `rope` outcomes, `refused` reasons and the one `outcome` per
attempt, from real headless runs of a small test level. Usage: event_lines.py BINARY"""
import json
import math
import os
import subprocess
import sys
import tempfile

LEVEL = {
    "level": {"npcBossCount": 0, "npcPrisonerCount": 2, "npcPoliceCount": 1, "barrelCount": 0,
              "prisonerToCapture": 2, "bossToCapture": 0, "drawMovesLimit": 3, "ropeLength": 20},
    "spawner": {"isNpcWalkable": False, "playArea": {"center": [0, 2.5], "size": [9, 11]}},
    "npcs": [{"template": "Prisoner", "position": [-2.5, 0, 5]}, {"template": "Prisoner", "position": [2.5, 0, 5]},
             {"template": "Police", "position": [0, 0, 0]}],
    "obstacles": [{"template": "Spike", "position": [0, 0, 5]}],
}


def loop(cx, cz, r, turns=1.1, n=40):
    return [[cx + r * math.cos(2 * math.pi * turns * i / n), cz + r * math.sin(2 * math.pi * turns * i / n)]
            for i in range(n + 1)]


def line(a, b, n=20):
    return [[a[0] + (b[0] - a[0]) * i / n, a[1] + (b[1] - a[1]) * i / n] for i in range(n + 1)]


def draw(points, after="drawAllowed", delay=0.1):
    return {"after": after, "delay": delay, "stroke": points, "duration": 0.6}


A, B = loop(-2.5, 5, 1.2), loop(2.5, 5, 1.2)
CASES = [
    # (name, steps, what must be seen)
    ("a press during the fade-in is on the interface",
     [{"at": 0.1, "stroke": A[:10], "duration": 0.2}],
     [("refused", {"reason": "on the interface"})]),
    # The loop contracts for a second after the drawing ends (about 1.3 s to 2.3 s here).
    ("a press while the loop contracts, then caught",
     [draw(A), {"at": 1.8, "stroke": B[:10], "duration": 0.1}],
     [("refused", {"reason": "drawing not allowed"}),
      ("rope", {"outcome": "caught", "held": ["Prisoner 1"], "escaped": [], "hazards": []})]),
    ("a loop with nothing inside is empty", [draw(loop(-2.5, 0, 1.0))], [("rope", {"outcome": "empty"})]),
    ("a loop around the officer", [draw(loop(0, 0, 1.3))], [("rope", {"outcome": "police", "police": ["Police 1"]})]),
    ("ends far apart", [draw(line([-4, -2], [2, -2]))], [("rope", {"outcome": "open", "reason": "not closed"})]),
    ("longer than the rope", [draw(loop(-2.5, 1, 3.0, turns=1.3, n=80))],
     [("rope", {"outcome": "open", "reason": "length reached"})]),
    ("across a spike", [draw(line([-3, 5], [2, 5]))],
     [("rope", {"outcome": "open", "reason": "hazard contact"})]),
    ("won, then a press after the decision",
     [draw(A), draw(B), {"after": "rope", "delay": 0.5, "stroke": A[:10], "duration": 0.1},
      {"after": "outcome", "quit": True}],
     [("rope", {"outcome": "caught"}), ("rope", {"outcome": "caught"}), ("refused", {"reason": "level over"}),
      ("outcome", {"result": "won", "movesUsed": 2, "movesAllowed": 3, "prisoners": [2, 2]})]),
    ("out of moves", [draw(loop(-2.5, 0, 1.0)), draw(loop(-2.5, 0, 1.0)), draw(loop(-2.5, 0, 1.0)),
                      {"after": "outcome", "quit": True}],
     [("outcome", {"result": "lost", "reason": "moves used up", "movesUsed": 3})]),
]


def run(binary, content, steps, until=12):
    with tempfile.TemporaryDirectory() as d:
        prefs, script = os.path.join(d, "prefs.json"), os.path.join(d, "script.json")
        with open(prefs, "w") as f:
            json.dump({"version": 1, "ints": {"TutorialCompleted": 1}, "strings": {}}, f)
        with open(script, "w") as f:
            json.dump({"until": until, "steps": steps}, f)
        out = subprocess.run([binary, "--headless", "--content", content, "--level", "0", "--seed", "1", "--prefs",
                              prefs, "--script", script, "--events", "-"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True, check=True).stdout
    return [json.loads(line) for line in out.splitlines() if line.startswith("{")]


def main():
    binary = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as content:
        os.makedirs(os.path.join(content, "Levels"))
        with open(os.path.join(content, "Levels", "Level 0.json"), "w") as f:
            json.dump(LEVEL, f)
        for name, steps, want in CASES:
            lines = [e for e in run(binary, content, steps) if e["type"] in ("rope", "refused", "outcome")]
            got = iter(lines)
            ok = True
            for kind, fields in want:
                # In order, each wanted line matches the next line of its type.
                line = next((e for e in got if e["type"] == kind), None)
                if line is None or any(line.get(k) != v for k, v in fields.items()):
                    ok = False
                    break
            outcomes = [e for e in lines if e["type"] == "outcome"]
            if len(outcomes) != 1:
                ok = False
            print(("ok   " if ok else "FAIL ") + name + ("" if ok else f": {lines}"))
            failures += not ok
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
