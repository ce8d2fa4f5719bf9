#!/usr/bin/env python3
"""End to end: real `ondrel` matches upload to a real `ondrel-stats` on loopback.

A fresh statistics service is started on a free port with its own database and one issued
key; ondrel is configured with that key and an http:// address. In direct play with the
board simulator (the harness of direct_play.py): an x01 match to Ann's win (a dart taken
back with the back-up button, a missed dart, a bull), played again at once in the same run
and ended with the game button, and a Cricket match to Ann's win. Then the service's
database must hold one game per match, every dart that counts in the order thrown with its
player, round, score, points, hit and dart number, and the winners; ondrel's own scores.db
the same games, options and players, and records that follow from the uploaded darts; the
pages list the players and matches with their figures. A last match with a key the service
never issued goes on to its winner while nothing is stored and the 401 is logged.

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
X01_AGAIN = {  # played again: Bob begins, one dart, then the game button ends the match.
    ("Bob", 1): [("S20", 281), ("GAMEBUTTON", None)],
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


def expected_darts(table, order=("Ann", "Bob")):
    """(player, round, score, points, hit, dart) of the darts that count, in the order thrown."""
    darts = []
    for player, round_ in sorted(table, key=lambda k: (k[1], order.index(k[0]))):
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


class Leg:
    """One match of a run: its strokes, the players' order, how it ends and how its record
    screens are answered (Return on the last one plays the game again)."""

    def __init__(self, table, winner, round_, order=("Ann", "Bob"), answers=("Escape",)):
        self.table, self.winner, self.round, self.order, self.answers = table, winner, round_, order, answers
        self.thrown = []


def play(work, game, legs, config):
    """Plays the legs in one run of ondrel; returns the ended Match."""
    match = Match(work, game, ["Ann", "Bob"], config)
    try:
        done = shown = 0
        for leg in legs:
            match.play(planner(leg.table, leg.thrown), done=done)
            # Counted before the answer: the next match may begin as soon as it is given.
            done = len(match.steps())
            match.shot(f"stats-{game}")
            match.answer_records(list(leg.answers), shown)
            shown = match.count("Displaying Hi score table")
        status = match.finish()
        match.reader.join(timeout=10)  # the last lines, written as ondrel ended
        if status != 0:
            raise Failure(f"{game}: exit status {status}")
        return match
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


def check_run(service, match, game, legs, gids):
    """The run's matches against the service's games `gids` (in the order created) and the
    local scores.db of the run."""
    lines = match.snapshot()
    if not any("Ondrelnet address http://127.0.0.1:" in l and "travels in clear" in l and "[WARNING]" in l
               for l in lines):
        raise Failure(f"{game}: no WARNING about the key travelling in clear")
    # What ondrel says it played is what the plans sent, stroke for stroke.
    thrown = [s for leg in legs for *_, s in leg.thrown]
    played = [l.split("You have played : ", 1)[1] for l in lines if "You have played : " in l]
    if played != thrown:
        raise Failure(f"{game}: ondrel played {played}, the board sent {thrown}")
    for button in {s for s in thrown if s not in POINTS}:
        if not any(f"Unable send your hit : '{button}' to ondrelnet remote database." in l for l in lines):
            raise Failure(f"{game}: the button {button} was not reported as not sent")
    # No other upload failed, and nothing was left unsent at exit.
    unexpected = [l for l in lines if ("[ERROR]" in l or "not sent" in l) and
                  not re.search(r"Unable send your hit : '(PLAYERBUTTON|MISSDART|BACKUPBUTTON|GAMEBUTTON)'", l)]
    if unexpected:
        raise Failure(f"{game}: unexpected errors {unexpected}")
    if len(gids) != len(legs) or match.sql("SELECT count(*) FROM games") != str(len(legs)):
        raise Failure(f"{game}: {len(legs)} matches played, {len(gids)} stored by the service, "
                      f"{match.sql('SELECT count(*) FROM games')} locally")

    for local_id, (leg, gid) in enumerate(zip(legs, gids), start=1):
        name, options, won_by, won_in = service.rows(
            "SELECT gamename, options, winner, winner_round FROM games WHERE id = ?", (gid,))[0]
        want_winner = (leg.winner, str(leg.round)) if leg.winner else (None, None)
        if (name, won_by, won_in) != (game, *want_winner):
            raise Failure(f"{game} #{local_id}: stored {name} won by {won_by!r} in round {won_in!r}, "
                          f"expected {want_winner}")
        if not any(f"Ondrelnet remote game id is {gid}" in l for l in lines):
            raise Failure(f"{game} #{local_id}: ondrel never logged the stored id {gid}")
        darts = service.rows("SELECT player, round, score, points, hit, dart FROM darts WHERE game_id = ? "
                             "ORDER BY seq", (gid,))
        want = expected_darts(leg.table, leg.order)
        if darts != want:
            raise Failure(f"{game} #{local_id}: darts stored\n  {darts}\nexpected\n  {want}")

        # ondrel's own database: the same game, options and players.
        local = match.sql(f"SELECT gamename || '|' || gameoptions FROM games WHERE id = {local_id}")
        if local.split("|", 1)[0] != game:
            raise Failure(f"{game} #{local_id}: local game row {local!r}")
        local_players = match.sql(f"SELECT DISTINCT playername FROM scores WHERE game_id = {local_id}").split("\n")
        if sorted(local_players) != ["Ann", "Bob"]:
            raise Failure(f"{game} #{local_id}: local players {local_players}")
        # The options the service holds name the same values as the local options text.
        local_opts = dict(e.split("=", 1) for e in local.split("|", 1)[1].split("|") if e)
        for option, value in local_opts.items():
            if f"'{option}': '{value}'" not in options and f"'{option}': {value}" not in options:
                raise Failure(f"{game}: option {option}={value} missing from the stored options {options}")
        # The records ondrel stored follow from the darts the service holds.
        for player in ("Ann", "Bob"):
            mine = [d for d in darts if d[0] == player]
            if game == "Ho_One":
                record, value = "Points Per Dart", sum(d[3] for d in mine) / max(len(mine), 1)
            else:
                marks = sum({"T": 3, "D": 2}.get(h[0], 1) for *_, h, _ in mine)
                record, value = "MPR", marks / max(len(mine), 1) * 3
            local_value = float(match.sql(f"SELECT score FROM scores WHERE game_id = {local_id} AND "
                                          f"scorename = '{record}' AND playername = '{player}'"))
            if abs(local_value - round(value, 2)) > 1e-9:
                raise Failure(f"{game} #{local_id}: {player}'s {record} is {local_value} locally, "
                              f"{value:.2f} from the uploaded darts")


def check_pages(service, games):
    status, index = service.page("/")
    if status != 200:
        raise Failure(f"index page: status {status}")
    # Matches, darts, points per dart and wins of both players over the three matches (Ann threw
    # no dart in the one played again).
    players = re.findall(r'<tr><td><a href="/player/(\w+)">\1</a></td><td class="num">(\d+)</td>'
                         r'<td class="num">(\d+)</td><td class="num">([\d.]+)</td><td class="num">(\d+)</td></tr>',
                         index)
    want = [("Ann", "2", "15", "50.07", "2"), ("Bob", "3", "4", "18.75", "0")]
    if players != want:
        raise Failure(f"index page: players {players}, expected {want}")
    listed = re.findall(r"<td>(Ho_One|Cricket)</td>.*?<td class=\"num\">(\d+)</td><td>(\w*)</td>", index)
    want = [(game, str(len(expected_darts(leg.table, leg.order))), leg.winner or "")
            for game, leg in reversed(games)]
    if listed != want:
        raise Failure(f"index page: matches {listed}, expected {want} (newest first)")
    status, ann = service.page("/player/Ann")
    if status != 200 or ann.count("<svg") != 3 or "<b>15</b>darts" not in ann:
        raise Failure(f"Ann's page: status {status}, {ann.count('<svg')} charts")
    # Bob's missed dart was never uploaded, yet his page counts it: one of his five darts.
    status, bob = service.page("/player/Bob")
    if status != 200 or not re.search(r'class="share-misses"[^>]* width="40.0"', bob):
        raise Failure(f"Bob's page: status {status}, his missed dart is not a fifth of his darts")
    try:
        service.page("/player/Nobody")
        raise Failure("a player never seen has a page")
    except urllib.error.HTTPError as e:
        if e.code != 404:
            raise Failure(f"a player never seen: status {e.code}")


def run(service, work, game, legs, key):
    """Plays the legs in one run of ondrel with `key`; returns the Match and the ids of the
    games the service stored meanwhile."""
    last = service.rows("SELECT coalesce(max(nr), 0) FROM games")[0][0]
    match = play(os.path.join(work, game + ("" if key == service.key else "-wrongkey")), game, legs,
                 advanced(service.url, key))
    new = lambda: [g for g, in service.rows("SELECT id FROM games WHERE nr > ? ORDER BY nr", (last,))]
    if key == service.key:
        wait_for(f"{game}: the games uploaded", lambda: len(new()) >= len(legs))
    return match, new()


def main():
    os.makedirs(direct_play.SHOTS, exist_ok=True)
    work = tempfile.mkdtemp(prefix="ondrel-stats-e2e-")
    service = None
    failures = []
    try:
        service = Service(work)
        played = []
        # x01 to Ann's win, then played again (Bob, who had more left, begins) and ended with the
        # game button after one dart; Cricket to Ann's win.
        runs = [("Ho_One", [Leg(X01, "Ann", 2, answers=("Escape", "Escape", "Escape", "Return")),
                            Leg(X01_AGAIN, None, None, order=("Bob", "Ann"))]),
                ("Cricket", [Leg(CRICKET, "Ann", 3)])]
        for game, legs in runs:
            try:
                match, gids = run(service, work, game, legs, service.key)
                check_run(service, match, game, legs, gids)
                played += [(game, leg) for leg in legs]
                print(f"PASS {game}: games {gids}, every dart and the winner stored")
            except Failure as e:
                failures.append(str(e))
        if len(played) == 3:
            try:
                check_pages(service, played)
                print("PASS pages: players, matches and the players' charts")
            except Failure as e:
                failures.append(str(e))

        # A key the service never issued: the match is played to its end, nothing is stored.
        try:
            before = service.rows("SELECT (SELECT count(*) FROM games), (SELECT count(*) FROM darts)")
            refused = sum("refused (401)" in l for l in service.log())
            match, gids = run(service, work, "Ho_One", [Leg(X01, "Ann", 2)], "0" * 48)
            lines = match.snapshot()
            if not any('Sending winner to Ondrelnet : {"GameId": null, "Winner": "Ann", "Round": "2"}' in l
                       for l in lines):
                raise Failure("wrong key: the match did not reach its winner")
            if match.sql("SELECT count(*) FROM games") != "1":
                raise Failure("wrong key: the match was not stored locally")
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
            if after != before or gids:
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
