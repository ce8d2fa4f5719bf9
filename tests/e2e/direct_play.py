#!/usr/bin/env python3
"""End to end: direct play of every game with the board simulator on a pseudo-terminal.

For each game the real `ondrel` is started with --gametype=local, --selectedgame and
--localplayers, in a fresh HOME with a calibrated configuration file; the board simulator
sends one stroke per step of the match loop, chosen by the game's plan below, until the
match ends by itself (a winner, or the last round). The record screens are answered with
Escape, which ends a direct-play match with status 0. Then the rows in scores.db are
checked with sqlite3. One x01 match is answered with Enter on its last record screen and
must be played again in the game's new order, as a second match row.

Run inside an X display (see direct_play.sh). Usage: direct_play.py ONDREL SIMULATOR SHOTS_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

ONDREL, SIMULATOR, SHOTS = sys.argv[1], sys.argv[2], sys.argv[3]
CHARS = [chr(c) for c in range(ord("a"), ord("z") + 1)] + [chr(c) for c in range(ord("A"), ord("Z") + 1)] + \
    [str(d) for d in range(10)] + ["!", "$", "&", "*"]
KEYS = [f"{r}{n}" for n in (20, 1, 18, 4, 13, 6, 10, 15, 2, 17, 3, 19, 7, 16, 8, 11, 14, 9, 12, 5) for r in "sdt"] + \
    ["sb", "db", "playerbutton", "gamebutton", "backupbutton", "missdart"]
STEP = re.compile(r"\[DEBUG\] Game Round (\d+)\. Round of player (.*)\. Dart (\d+)\.$")
HOME_RE = re.compile(r"Player (\d+) \(home (\d+), counter")


class Failure(Exception):
    pass


class Match:
    """One run of ondrel fed by the board simulator."""

    def __init__(self, work, game, players, config=""):
        """`config` is added to the calibrated configuration file as it is (further sections)."""
        self.work, self.game, self.players = work, game, players
        self.home = os.path.join(work, "home")
        os.makedirs(os.path.join(self.home, ".ondrel"), exist_ok=True)
        with open(os.path.join(self.home, ".ondrel", "ondrel.cfg"), "w") as f:
            f.write("[SectionKeys]\n" + "".join(f"{k}: {c}\n" for k, c in zip(KEYS, CHARS)) + config)
        env = dict(os.environ, HOME=self.home, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="x11",
                   ONDREL_TIME_SCALE="0", ONDREL_SEED="42")
        board = os.path.join(work, "board")
        self.sim = subprocess.Popen([SIMULATOR, f"--link={board}"], stdin=subprocess.PIPE,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True, env=env)
        for _ in range(100):
            if os.path.exists(board):
                break
            time.sleep(0.05)
        self.proc = subprocess.Popen([ONDREL, "--gametype=local", f"--selectedgame={game}",
                                      f"--localplayers={','.join(players)}", f"--serialport={board}",
                                      "--debuglevel=1", "--resx=1000", "--resy=700"],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
        self.lines = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def snapshot(self):
        with self.lock:
            return list(self.lines)

    def count(self, pattern):
        return sum(1 for l in self.snapshot() if pattern in l)

    def steps(self):
        return [m for m in (STEP.search(l) for l in self.snapshot()) if m]

    def send(self, stroke):
        self.sim.stdin.write(stroke + "\n")
        self.sim.stdin.flush()

    def window(self):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", r"^Ondrel v\."],
                             capture_output=True, text=True).stdout.split()
        return out[0] if out else None

    def shot(self, name):
        wid = self.window()
        if wid:
            subprocess.run(["import", "-window", wid, os.path.join(SHOTS, name + ".png")],
                           stderr=subprocess.DEVNULL)

    def play(self, plan, limit=200, done=0):
        """Sends plan(round, player, dart, lines) for every step after the first `done` until the
        record screens come."""
        records = self.count("Displaying Hi score table")
        deadline = time.time() + 120
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise Failure(f"{self.game}: ondrel ended during the match")
            if self.count("Displaying Hi score table") > records:
                return
            steps = self.steps()
            if len(steps) <= done:
                time.sleep(0.02)
                continue
            done = len(steps)
            if done > limit:
                raise Failure(f"{self.game}: no end after {limit} steps")
            m = steps[done - 1]
            round_, player, dart = int(m.group(1)), m.group(2), int(m.group(3))
            # At dart 1 the loop drops what the board sent before the turn: let that pass first.
            time.sleep(0.3 if dart == 1 else 0.05)
            stroke = plan(round_, player, dart, self.snapshot())
            if done % 7 == 3:
                self.shot(self.game)
            # A byte that came before the flush is never read: send it again, but only after
            # long enough that a slow read cannot make it count twice.
            read = self.count("DEBUGINPUT : You hit")
            for _ in range(3):
                self.send(stroke)
                t = time.time()
                while time.time() - t < 5 and self.count("DEBUGINPUT : You hit") <= read:
                    time.sleep(0.02)
                if self.count("DEBUGINPUT : You hit") > read:
                    break
            else:
                raise Failure(f"{self.game}: stroke {stroke} never read")
        raise Failure(f"{self.game}: the match took too long")

    def answer_records(self, keys, shown=0):
        """Answers the record screens one by one with the given keys (the last repeats)."""
        deadline = time.time() + 60
        i = 0
        while self.proc.poll() is None and time.time() < deadline:
            n = self.count("Displaying Hi score table")
            if n > shown:
                shown = n
                if shown == 1:
                    time.sleep(0.2)
                    self.shot(self.game + "-records")
                wid = self.window()
                if wid:
                    key = keys[min(i, len(keys) - 1)]
                    subprocess.run(["xdotool", "key", "--window", wid, key])
                    i += 1
                    if key == "Return":
                        return
            time.sleep(0.05)

    def finish(self):
        try:
            status = self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise Failure(f"{self.game}: still running after the last record screen")
        self.sim.kill()
        self.sim.wait()
        return status

    def kill(self):
        for p in (self.proc, self.sim):
            if p.poll() is None:
                p.kill()
                p.wait()

    def sql(self, query):
        db = os.path.join(self.home, ".ondrel", "scores.db")
        return subprocess.run(["sqlite3", db, query], capture_output=True, text=True, check=True).stdout.strip()


def buttons(round_, player, dart, lines):
    """Every turn ends at once: the match runs to its last round."""
    return "PLAYERBUTTON"


def x01(round_, player, dart, lines):
    # 301: Ann 180 in round 1, then 60 + 60 + 1 in round 2; Bob scores single ones.
    if player == "Ann":
        return "S1" if (round_, dart) == (2, 3) else "T20"
    return "S1"


def cricket(round_, player, dart, lines):
    # Ann closes 20 to 15 and the bull; Bob never scores.
    if player != "Ann":
        return "PLAYERBUTTON"
    return {1: ["T20", "T19", "T18"], 2: ["T17", "T16", "T15"], 3: ["DB", "SB", "SB"]}.get(round_, ["S1"] * 3)[dart - 1]


def shanghai(round_, player, dart, lines):
    # Single, double and triple of the round's number: a shanghai.
    if player != "Ann":
        return "PLAYERBUTTON"
    return ["S", "D", "T"][dart - 1] + str(round_)


def killer(round_, player, dart, lines):
    # Ann makes herself a killer on her own double twice (1 + 2 + 2 lives), then kills Bob
    # (1 life) on his triple.
    homes = {}
    for l in lines:
        m = HOME_RE.search(l)
        if m:
            homes[int(m.group(1))] = m.group(2)
    if player != "Ann":
        return "PLAYERBUTTON"
    if round_ == 1:
        return "D" + homes[0] if dart < 3 else "PLAYERBUTTON"
    return "T" + homes[1]


GAMES = [
    ("Ho_One", ["Ann", "Bob"], x01),
    ("Cricket", ["Ann", "Bob"], cricket),
    ("Shanghai", ["Ann", "Bob"], shanghai),
    ("Killer", ["Ann", "Bob"], killer),
    ("Sample_game", ["Ann", "Bob"], buttons),
    ("Kapital", ["Ann", "Bob"], buttons),
    ("Kinito", ["Ann", "Bob"], buttons),
    ("Practice", ["Ann", "Bob", "Cid"], buttons),
    ("321_Zlip", ["Ann", "Bob"], buttons),
]


def check_rows(match, matches):
    games = match.sql(f"select count(*) from games where gamename = '{match.game}'")
    if games != str(matches):
        raise Failure(f"{match.game}: {games} match rows, expected {matches}")
    rows = int(match.sql("select count(*) from scores"))
    players = int(match.sql("select count(distinct playername) from scores"))
    if rows == 0 or players != len(match.players):
        raise Failure(f"{match.game}: {rows} score rows for {players} players")


def main():
    os.makedirs(SHOTS, exist_ok=True)
    failures = []
    only = os.environ.get("E2E_GAMES", "").split(",") if os.environ.get("E2E_GAMES") else None
    for game, players, plan in GAMES:
        if only and game not in only:
            continue
        work = tempfile.mkdtemp(prefix="ondrel-e2e-")
        match = None
        try:
            match = Match(work, game, players)
            match.play(plan)
            end = [l for l in match.snapshot() if "Winner : " in l or "Who has pushed" in l]
            match.answer_records(["Escape"])
            status = match.finish()
            if status != 0:
                raise Failure(f"{game}: exit status {status}")
            check_rows(match, 1)
            won = [l for l in match.snapshot() if l.startswith("[DEBUG] Exiting game because of")]
            if not won:
                raise Failure(f"{game}: no direct-play exit line")
            steps = len(match.steps())
            print(f"PASS {game}: {steps} steps, status 0, rows stored")
        except Failure as e:
            failures.append(str(e))
            if match:
                print("\n".join(match.snapshot()[-40:]))
        finally:
            if match:
                match.kill()
            shutil.rmtree(work, ignore_errors=True)

    if not only or "again" in only:
        work = tempfile.mkdtemp(prefix="ondrel-e2e-")
        match = None
        try:
            match = Match(work, "Ho_One", ["Ann", "Bob"])
            match.play(x01)
            first = len(match.steps())
            match.answer_records(["Escape", "Escape", "Escape", "Return"])
            before = match.count("Displaying Hi score table")
            match.play(lambda *_: "GAMEBUTTON", done=first)
            replay = [m.group(2) for m in match.steps()[first:]]
            if replay[:1] != ["Bob"]:
                raise Failure(f"again: the replay starts with {replay[:1]}, not Bob, the player with more left")
            match.answer_records(["Escape"], before)
            status = match.finish()
            if status != 0:
                raise Failure(f"again: exit status {status}")
            if match.sql("select count(*) from games") != "2":
                raise Failure("again: no second match row")
            print("PASS again: Ho_One replayed in the new order, two match rows")
        except Failure as e:
            failures.append(str(e))
            if match:
                print("\n".join(match.snapshot()[-40:]))
        finally:
            if match:
                match.kill()
            shutil.rmtree(work, ignore_errors=True)

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
