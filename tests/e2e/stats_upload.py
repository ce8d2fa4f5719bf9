#!/usr/bin/env python3
"""End to end: real `ondrel` matches upload to a real `ondrel-stats` on loopback.

A fresh statistics service is started on a free port with its own database and one issued
key; ondrel is configured with that key and an http:// address. An x01 match (with a missed
dart and a bull) and a Cricket match are played in direct play with the board simulator
(the harness of direct_play.py). Then the service's database must hold the two games, every
dart in the order thrown with its player, round, score, points, hit and dart number, and the
winners, the same games and players as ondrel's own scores.db; the pages list them. A third
match with a key the service never issued goes on to its end while nothing is stored and the
401 is logged.

Run inside an X display (see stats_upload.sh). Usage: stats_upload.py ONDREL SIMULATOR SHOTS STATS
"""
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

import direct_play
from direct_play import Failure, Match

STATS = sys.argv[4]
# The segments' points as the games count them.
POINTS = {"SB": 25, "DB": 50, **{f"{r}{n}": n * m for n in range(1, 21) for r, m in (("S", 1), ("D", 2), ("T", 3))}}


class Service:
    """A real ondrel-stats on a free loopback port, with a database of its own."""

    def __init__(self, work):
        self.db = os.path.join(work, "stats.db")
        self.key = self.issue("Tester")
        self.proc = subprocess.Popen([STATS, "--db", self.db, "--host", "127.0.0.1", "--port", "0"],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        first = self.proc.stdout.readline()
        m = re.search(r"listening on (http://127\.0\.0\.1:\d+)/", first)
        if not m:
            self.stop()
            raise Failure(f"ondrel-stats did not start: {first!r}")
        self.url = m.group(1)
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def issue(self, name):
        out = subprocess.run([STATS, "--db", self.db, "--add-key", name], capture_output=True, text=True)
        key = out.stdout.strip()
        if out.returncode != 0 or not re.fullmatch(r"[0-9a-f]{48}", key):
            raise Failure(f"--add-key {name}: status {out.returncode}, printed {key!r}")
        return key

    def _read(self):
        for line in self.proc.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def log(self):
        with self.lock:
            return list(self.lines)

    def rows(self, query, args=()):
        con = sqlite3.connect(f"file:{self.db}?mode=ro", uri=True)
        try:
            return con.execute(query, args).fetchall()
        finally:
            con.close()

    def page(self, path):
        with urllib.request.urlopen(self.url + path, timeout=10) as r:
            return r.status, r.read().decode()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def advanced(url, key):
    return f"[SectionAdvanced]\nondrelnet_url: {url}\nondrelnet_apikey: {key}\n"


# Each plan: the strokes of each turn in the order sent, with the expected score after each
# segment (None for a button, which is never uploaded). After the back-up button the turn
# starts again from its first dart.
X01 = {  # 301: Ann 180, then 60 + 60 + 1. Bob's T5 is taken back; then D5, a missed dart, the bull.
    ("Ann", 1): [("T20", 241), ("T20", 181), ("T20", 121)],
    ("Bob", 1): [("T5", 286), ("BACKUPBUTTON", None), ("D5", 291), ("MISSDART", None), ("SB", 266)],
    ("Ann", 2): [("T20", 61), ("T20", 1), ("S1", 0)],
}
CRICKET = {  # Ann closes 20 and scores 60 on it, closes 19 to 15 and the bull; Bob one mark on 20.
    ("Ann", 1): [("T20", 0), ("T20", 60), ("T19", 60)],
    ("Bob", 1): [("S20", 0), ("PLAYERBUTTON", None)],
    ("Ann", 2): [("T18", 60), ("T17", 60), ("T16", 60)],
    ("Bob", 2): [("PLAYERBUTTON", None)],
    ("Ann", 3): [("T15", 60), ("DB", 60), ("SB", 60)],
}


def planner(table, thrown):
    def plan(round_, player, dart, lines):
        strokes = table.get((player, round_), [])
        sent = sum(1 for p, r, *_ in thrown if (p, r) == (player, round_))
        stroke = strokes[sent][0] if sent < len(strokes) else "PLAYERBUTTON"
        thrown.append((player, round_, dart, stroke))
        return stroke
    return plan


def expected_darts(table):
    """(player, round, score, points, hit, dart) of the darts that count, in the order thrown."""
    order = sorted(table, key=lambda k: (k[1], 0 if k[0] == "Ann" else 1))
    darts = []
    for player, round_ in order:
        turn, dart = [], 1
        for hit, score in table[(player, round_)]:
            if hit == "BACKUPBUTTON":
                turn, dart = [], 1
                continue
            if score is not None:
                turn.append((player, str(round_), str(score), POINTS[hit], hit, str(dart)))
            dart += 1
        darts += turn
    return darts


def play(work, game, table, config):
    thrown = []
    match = Match(work, game, ["Ann", "Bob"], config)
    try:
        match.play(planner(table, thrown))
        match.shot(f"stats-{game}")
        match.answer_records(["Escape"])
        status = match.finish()
        match.reader.join(timeout=10)  # the last lines, written as ondrel ended
        if status != 0:
            raise Failure(f"{game}: exit status {status}")
        return match, thrown
    except Failure:
        print("\n".join(match.snapshot()[-40:]))
        raise
    finally:
        match.kill()


def wait_for(what, check, seconds=10):
    """The uploader sends from its own thread: what it sent may land just after ondrel ended."""
    deadline = time.time() + seconds
    while not check():
        if time.time() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.05)


def check_match(service, match, table, thrown, game, winner, round_):
    lines = match.snapshot()
    if not any("Ondrelnet address http://127.0.0.1:" in l and "travels in clear" in l and "[WARNING]" in l
               for l in lines):
        raise Failure(f"{game}: no WARNING about the key travelling in clear")
    # What ondrel says it played is what the plan sent, stroke for stroke.
    played = [l.split("You have played : ", 1)[1] for l in lines if "You have played : " in l]
    if played != [s for *_, s in thrown]:
        raise Failure(f"{game}: ondrel played {played}, the board sent {[s for *_, s in thrown]}")
    for button in {s for *_, s in thrown if s not in POINTS}:
        if not any(f"Unable send your hit : '{button}' to ondrelnet remote database." in l for l in lines):
            raise Failure(f"{game}: the button {button} was not reported as not sent")

    games = service.rows("SELECT id, gamename, options, winner, winner_round FROM games ORDER BY nr")
    mine = [g for g in games if g[1] == game]
    if len(mine) != 1:
        raise Failure(f"{game}: {len(mine)} games stored: {games}")
    gid, _, options, won_by, won_in = mine[0]
    if (won_by, won_in) != (winner, str(round_)):
        raise Failure(f"{game}: winner stored {won_by!r} in round {won_in!r}, expected {winner} in {round_}")
    ids = [l for l in lines if f"Ondrelnet remote game id is {gid}" in l]
    if not ids:
        raise Failure(f"{game}: ondrel never logged the stored id {gid}")

    darts = service.rows("SELECT player, round, score, points, hit, dart FROM darts WHERE game_id = ? ORDER BY seq",
                         (gid,))
    want = expected_darts(table)
    if darts != want:
        raise Failure(f"{game}: darts stored\n  {darts}\nexpected\n  {want}")

    # ondrel's own database: the same game, options and players.
    local = match.sql("SELECT gamename || '|' || gameoptions FROM games")
    if local.split("|", 1)[0] != game:
        raise Failure(f"{game}: local game row {local!r}")
    local_players = sorted(match.sql("SELECT DISTINCT playername FROM scores").split("\n"))
    if local_players != sorted({d[0] for d in darts} | {winner}) or local_players != ["Ann", "Bob"]:
        raise Failure(f"{game}: local players {local_players}, uploaded {sorted({d[0] for d in darts})}")
    # The options the service holds name the same values as the local options text.
    local_opts = dict(e.split("=", 1) for e in local.split("|", 1)[1].split("|") if e)
    for name, value in local_opts.items():
        if f"'{name}': '{value}'" not in options and f"'{name}': {value}" not in options:
            raise Failure(f"{game}: option {name}={value} missing from the stored options {options}")
    # The records ondrel stored follow from the darts the service holds.
    for player in ("Ann", "Bob"):
        mine = [d for d in darts if d[0] == player]
        if game == "Ho_One":
            name, value = "Points Per Dart", sum(d[3] for d in mine) / len(mine)
        else:
            marks = sum({"T": 3, "D": 2}.get(h[0], 1) for *_, h, _ in mine)
            name, value = "MPR", marks / len(mine) * 3
        local_value = float(match.sql(f"SELECT score FROM scores WHERE scorename = '{name}' AND playername = '{player}'"))
        if abs(local_value - round(value, 2)) > 1e-9:
            raise Failure(f"{game}: {player}'s {name} is {local_value} locally, {value:.2f} from the uploaded darts")
    return gid


def check_pages(service, games):
    status, index = service.page("/")
    if status != 200:
        raise Failure(f"index page: status {status}")
    # Matches, darts, points per dart and wins of both players, over the two games.
    players = re.findall(r'<tr><td><a href="/player/(\w+)">\1</a></td><td class="num">(\d+)</td>'
                         r'<td class="num">(\d+)</td><td class="num">([\d.]+)</td><td class="num">(\d+)</td></tr>', index)
    want = [("Ann", "2", "15", "50.07", "2"), ("Bob", "2", "3", "18.33", "0")]
    if players != want:
        raise Failure(f"index page: players {players}, expected {want}")
    for game, _ in games:
        if not re.search(rf"<td>{game}</td>.*<td>Ann</td>", index):
            raise Failure(f"index page: no {game} match won by Ann")
    status, ann = service.page("/player/Ann")
    if status != 200 or ann.count("<svg") != 3 or "<b>15</b>darts" not in ann:
        raise Failure(f"Ann's page: status {status}, {ann.count('<svg')} charts")
    # Bob's missed dart was never uploaded, yet his page counts it: a quarter of his darts.
    status, bob = service.page("/player/Bob")
    if status != 200 or not re.search(r'class="share-misses"[^>]* width="50.0"', bob):
        raise Failure(f"Bob's page: status {status}, his missed dart is not a quarter of his darts")
    try:
        service.page("/player/Nobody")
        raise Failure("a player never seen has a page")
    except urllib.error.HTTPError as e:
        if e.code != 404:
            raise Failure(f"a player never seen: status {e.code}")


def main():
    os.makedirs(direct_play.SHOTS, exist_ok=True)
    work = tempfile.mkdtemp(prefix="ondrel-stats-e2e-")
    service = None
    failures = []
    try:
        service = Service(work)
        played = []
        for game, table, winner, round_ in [("Ho_One", X01, "Ann", 2), ("Cricket", CRICKET, "Ann", 3)]:
            try:
                home = os.path.join(work, game)
                match, thrown = play(home, game, table, advanced(service.url, service.key))
                wait_for(f"{game} winner", lambda: service.rows(
                    "SELECT 1 FROM games WHERE gamename = ? AND winner IS NOT NULL", (game,)))
                gid = check_match(service, match, table, thrown, game, winner, round_)
                played.append((game, gid))
                print(f"PASS {game}: game {gid}, {len(expected_darts(table))} darts and the winner stored")
            except Failure as e:
                failures.append(str(e))
        if len(played) == 2:
            try:
                check_pages(service, played)
                print("PASS pages: players, matches and Ann's charts")
            except Failure as e:
                failures.append(str(e))

        # A key the service never issued: the match is played to its end, nothing is stored.
        try:
            before = service.rows("SELECT (SELECT count(*) FROM games), (SELECT count(*) FROM darts)")
            refused = sum("refused (401)" in l for l in service.log())
            match, thrown = play(os.path.join(work, "wrongkey"), "Ho_One", X01,
                                 advanced(service.url, "0" * 48))
            if not any('Sending winner to Ondrelnet : {"GameId": null, "Winner": "Ann", "Round": "2"}' in l
                       for l in match.snapshot()):
                print("\n".join(l for l in match.snapshot() if "ndrelnet" in l))
                raise Failure("wrong key: the match did not reach its winner")
            if match.sql("SELECT count(*) FROM games") != "1":
                raise Failure("wrong key: the match was not stored locally")
            lines = match.snapshot()
            if not any("[ERROR]" in l and "Unable send game to ondrelnet remote database." in l and "HTTP 401" in l
                       for l in lines):
                raise Failure("wrong key: the refused game request was not logged with its 401")
            # Every dart of the match is refused for want of an id, the one taken back too.
            no_id = sum("Ondrelnet remote game id is not defined." in l for l in lines)
            segments = sum(score is not None for turn in X01.values() for _, score in turn)
            if no_id != segments:
                raise Failure(f"wrong key: {no_id} darts refused, expected {segments}")
            wait_for("the service's 401", lambda: sum("refused (401)" in l for l in service.log()) > refused)
            after = service.rows("SELECT (SELECT count(*) FROM games), (SELECT count(*) FROM darts)")
            if after != before:
                raise Failure(f"wrong key: stored games/darts went from {before} to {after}")
            print(f"PASS wrong key: match played to its winner, 401 logged, nothing stored {after}")
        except Failure as e:
            failures.append(str(e))
    except Failure as e:
        failures.append(str(e))
    finally:
        if service:
            service.stop()
            if failures:
                print("\n".join(service.log()[-30:]))
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
