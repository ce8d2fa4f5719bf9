#!/usr/bin/env python3
"""End to end: one match played by several machines through our game and master servers.

Each machine is a real `ondrel` in its own X display (its own Xvfb), its own HOME and its
own board simulator on a pseudo-terminal; the game server and the master server run on
loopback. Like new users, by keys only:

1. Two machines. Ann's creates the game through the form (F3: game name, server, port),
   chooses x01 and its options; the master server lists it and Bob's machine joins it from
   the list (F2). The waiting room shows both names; Ann's machine launches. A whole x01
   match is played with darts from both boards and a back-up in the middle, to a winner.
   Every machine's scores.db then holds the same rows, and the final scoreboards match.
   Every machine answers the record screens with Enter ("startagain"): the machines meet
   again without menus and play the same game once more, to the end. In a third match Bob's
   machine is killed while Bob is to throw: Ann's machine ends promptly with the
   lost-connection message and exit status 2, and the rows stored before are all there.
2. Three machines, a Cricket crazy match (the columns are drawn by the master and travel
   to the others) played to a winner; the same rows and scoreboards everywhere.

Screenshots land in SHOTS_DIR. Usage: network_play.py ONDREL SIMULATOR GAMESERVER MASTERSERVER SHOTS_DIR
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

ONDREL, SIMULATOR, GAMESERVER, MASTERSERVER, SHOTS = sys.argv[1:6]
CHARS = [chr(c) for c in range(ord("a"), ord("z") + 1)] + [chr(c) for c in range(ord("A"), ord("Z") + 1)] + \
    [str(d) for d in range(10)] + ["!", "$", "&", "*"]
ORDER = [f"{r}{n}" for r in "SDT" for n in (20, 1, 18, 4, 13, 6, 10, 15, 2, 17, 3, 19, 7, 16, 8, 11, 14, 9, 12, 5)] + \
    ["SB", "DB", "PLAYERBUTTON", "GAMEBUTTON", "BACKUPBUTTON", "MISSDART"]
BUTTONS = {"PLAYERBUTTON", "GAMEBUTTON", "BACKUPBUTTON", "MISSDART"}
STEP = re.compile(r"\[DEBUG\] Game Round (\d+)\. Round of player (.*)\. Dart (\d+)\.$")
RECORDS = "Displaying Hi score table"
HIT = "DEBUGINPUT : You hit"
W, H = 1000, 700
ROWS = ("select g.gamename, g.gameoptions, g.nbplayers, s.scorename, s.score, s.playername "
        "from scores s join games g on g.id = s.game_id order by g.id, s.scorename, s.playername")


class Failure(Exception):
    pass


class Lines:
    """The output of a process, collected line by line."""

    def __init__(self, proc):
        self.proc = proc
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def snapshot(self):
        with self.lock:
            return list(self.lines)

    def count(self, text):
        return sum(1 for l in self.snapshot() if text in l)

    def wait_for(self, text, n=1, timeout=60, what=""):
        end = time.time() + timeout
        while time.time() < end:
            if self.count(text) >= n:
                return
            if self.proc.poll() is not None:
                raise Failure(f"{what} ended ({self.proc.returncode}) while waiting for {text!r}")
            time.sleep(0.05)
        raise Failure(f"{what}: no {text!r} (x{n}) within {timeout} s")


def server(program, port_option, home):
    env = dict(os.environ, HOME=home)
    proc = subprocess.Popen([program, f"{port_option}=0", "--listen=127.0.0.1", "--debuglevel=1"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
    out = Lines(proc)
    end = time.time() + 20
    while time.time() < end:
        for l in out.snapshot():
            m = re.search(r"listening on 127\.0\.0\.1:(\d+)", l)
            if m:
                return proc, out, int(m.group(1))
        time.sleep(0.05)
    proc.kill()
    raise Failure(f"{program} did not start: {out.snapshot()[-5:]}")


MACHINES = []


class Machine:
    """One player's machine: an X display, a board, ondrel."""

    def __init__(self, work, name, player, masterport, extra_cfg=""):
        MACHINES.append(self)
        self.name, self.player = name, player
        self.dir = os.path.join(work, name)
        self.home = os.path.join(self.dir, "home")
        os.makedirs(os.path.join(self.home, ".ondrel"))
        # An X server of its own; it says which display it took.
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten",
                                      "tcp"], pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            self.display = ":" + f.readline().strip()
        self.board = os.path.join(self.dir, "board")
        sim_cfg = os.path.join(self.dir, "sim.cfg")
        keys = "".join(f"{k.lower()}: {c}\n" for k, c in zip(ORDER, CHARS))
        with open(sim_cfg, "w") as f:
            f.write("[SectionKeys]\n" + keys)
        self.sim = subprocess.Popen([SIMULATOR, f"--config={sim_cfg}", f"--link={self.board}"],
                                    stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    text=True)
        for _ in range(200):
            if os.path.lexists(self.board):
                break
            time.sleep(0.05)
        with open(os.path.join(self.home, ".ondrel", "ondrel.cfg"), "w") as f:
            f.write(f"[SectionGlobals]\nmasterserver: 127.0.0.1\nmasterport: {masterport}\nserialport: {self.board}\n\n"
                    f"[SectionAdvanced]\nclientpolltime: 1\n\n"
                    f"[SectionKeys]\n{keys}\n{extra_cfg}")
        self.env = dict(os.environ, HOME=self.home, DISPLAY=self.display, SDL_AUDIODRIVER="dummy",
                        SDL_VIDEODRIVER="x11", ONDREL_TIME_SCALE="0", ONDREL_SEED=str(len(name) * 7 + ord(name[0])))
        self.proc = None
        self.out = None
        self.wid = None
        self.mark = 0

    def start(self):
        self.wid = None
        self.proc = subprocess.Popen([ONDREL, f"--resx={W}", f"--resy={H}", "--debuglevel=1",
                                     f"--localplayers={self.player}"],
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=self.env)
        self.out = Lines(self.proc)
        self.wait_for("Successfully loaded serial port")
        self.window()
        time.sleep(0.5)

    # ---- output
    def count(self, text):
        return self.out.count(text)

    def wait_for(self, text, n=1, timeout=60):
        self.out.wait_for(text, n, timeout, self.name)

    def steps(self):
        return [m for m in (STEP.search(l) for l in self.out.snapshot()) if m]

    def last(self, pattern):
        found = None
        for l in self.out.snapshot():
            m = re.search(pattern, l)
            if m:
                found = m
        return found

    # ---- X display
    def xdo(self, *args, check=True):
        return subprocess.run(["xdotool", *[str(a) for a in args]], env=self.env, check=check,
                              capture_output=True, text=True)

    def window(self):
        if self.wid is None:
            out = self.xdo("search", "--sync", "--onlyvisible", "--name", r"^Ondrel v\.", check=False).stdout.split()
            if not out:
                raise Failure(f"{self.name}: no window")
            self.wid = out[0]
        return self.wid

    def key(self, *keys):
        for k in keys:
            self.xdo("key", "--window", self.window(), k)
            time.sleep(0.2)

    def type(self, text):
        self.xdo("type", "--window", self.window(), "--delay", 80, text)
        time.sleep(0.2)

    def shot(self, label):
        os.makedirs(SHOTS, exist_ok=True)
        path = os.path.join(SHOTS, f"{label}-{self.name}.png")
        subprocess.run(["import", "-window", self.wid or "root", path], env=self.env,
                       stderr=subprocess.DEVNULL, check=False)
        return path

    # ---- board
    def throw(self, stroke):
        """Sends a stroke from the board until the program has read it (a byte sent before the
        turn's flush is dropped, so it is sent again, but only after long enough that a slow
        read cannot make it count twice)."""
        read = self.count(HIT)
        for _ in range(3):
            self.sim.stdin.write(stroke + "\n")
            self.sim.stdin.flush()
            t = time.time()
            while time.time() - t < 5 and self.count(HIT) <= read:
                time.sleep(0.02)
            if self.count(HIT) > read:
                return
        raise Failure(f"{self.name}: stroke {stroke} never read")

    def sql(self, query):
        db = os.path.join(self.home, ".ondrel", "scores.db")
        return subprocess.run(["sqlite3", db, query], capture_output=True, text=True, check=True).stdout.strip()

    def status(self, timeout=30):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"{self.name}: still running")

    def stop(self):
        if self.out:
            os.makedirs(SHOTS, exist_ok=True)
            with open(os.path.join(SHOTS, f"{self.name}.log"), "w") as f:
                f.write("\n".join(self.out.snapshot()) + "\n")
        for p in (self.proc, self.sim, self.xvfb):
            if p is not None and p.poll() is None:
                p.kill()
                p.wait()


# ---- menus

def games_list(m):
    line = m.last(r"Found these games : (.*)$")
    if not line:
        raise Failure(f"{m.name}: no game list in the log")
    return line.group(1).split("/")


def choose_game(m, game):
    m.wait_for("Waiting for game choice")
    time.sleep(0.3)
    names = games_list(m)
    for _ in range(names.index(game)):
        m.key("Down")
    m.shot("game_list")
    m.key("Return")
    m.wait_for("Waiting for game options")
    time.sleep(0.3)
    m.shot(f"options_{game}")
    m.key("Return")


def create_by_form(m, netgamename, gameport, game):
    """Game type F3, the names as set, the form: game name, server, port; then the game."""
    m.key("F3")
    time.sleep(0.5)
    m.key("Return")  # the names menu, with the name set
    time.sleep(0.8)
    m.key("F1")
    m.type(netgamename)
    m.key("Return", "F2")
    m.type("127.0.0.1")
    m.key("Return", "F4")
    m.type(str(gameport))
    m.key("Return")
    time.sleep(0.3)
    m.shot("net_options")
    m.key("Return")
    choose_game(m, game)


def join_from_list(m, netgamename):
    """Game type F2, the names as set, the master server's list: the game of that name."""
    m.key("F2")
    time.sleep(0.5)
    m.key("Return")
    end = time.time() + 30
    # The list shows its rows once the master server answered.
    while time.time() < end and not m.count(netgamename):
        time.sleep(0.1)
    time.sleep(1)
    m.shot("server_list")
    m.key("Return")


def joins_of(m):
    return len([l for l in m.out.snapshot() if '"NETSTATUS"' in l and "Received" in l])


def status_of(m):
    """The network status this machine received at its last join."""
    found = [l for l in m.out.snapshot() if '"NETSTATUS"' in l and "Received" in l]
    if not found:
        return None
    return "YOUAREMASTER" if "YOUAREMASTER" in found[-1] else "YOUARESLAVE"


def waiting_room(machines, joins=1):
    """Every machine in the waiting room; the master launches once it lists every name."""
    names = [m.player for m in machines]
    end = time.time() + 60
    master = None
    while time.time() < end and master is None:
        for m in machines:
            if status_of(m) == "YOUAREMASTER" and joins_of(m) >= joins:
                master = m
        time.sleep(0.1)
    if master is None:
        raise Failure("no machine became the master")
    while time.time() < end:
        ready = [l for l in master.out.snapshot() if "PLAYERSNAMES" in l and "Received" in l]
        if ready and all(f'"{n}"' in ready[-1] for n in names):
            break
        time.sleep(0.1)
    else:
        raise Failure("the waiting room never listed every player")
    time.sleep(1.5)
    for m in machines:
        m.shot(f"waiting_room{joins}")
        # The match may begin before the caller looks: it counts its steps from here.
        m.mark = len(m.steps())
    master.key("Return")
    return master


# ---- the match

def play(machines, plan, limit=300, kill=None, compare_at=None, label=""):
    """Plays until the record screens come on every machine. plan(round, player, dart, machine)
    gives the strokes for that dart (a final "PLAYERBUTTON" ends the turn's pause).
    kill(round, player, dart) True: returns the machine whose player is to throw, before any stroke.
    At the step `compare_at`, before its dart, every machine's scoreboard must look the same."""
    by_player = {m.player: m for m in machines}
    start = [m.mark for m in machines]
    records = [m.count(RECORDS) for m in machines]
    done = 0
    end = time.time() + 300
    while time.time() < end:
        if all(m.count(RECORDS) > r for m, r in zip(machines, records)):
            return done
        for m in machines:
            if m.proc.poll() is not None:
                raise Failure(f"{m.name} ended ({m.proc.returncode}) during the match")
        # The next step, as every machine must see it.
        mine = [m.steps()[s:] for m, s in zip(machines, start)]
        if any(len(x) <= done for x in mine):
            time.sleep(0.02)
            continue
        seen = {(x[done].group(1), x[done].group(2), x[done].group(3)) for x in mine}
        if len(seen) != 1:
            raise Failure(f"the machines disagree on step {done + 1}: {seen}")
        round_, player, dart = seen.pop()
        round_, dart = int(round_), int(dart)
        done += 1
        if done > limit:
            raise Failure(f"no end after {limit} steps")
        thrower = by_player[player]
        if kill and kill(round_, player, dart):
            return thrower
        if compare_at == (round_, player, dart):
            time.sleep(0.8)
            scoreboards(machines, label)
        strokes = plan(round_, player, dart, thrower)
        # At dart 1 the loop drops what the board sent before the turn: let that pass first.
        time.sleep(0.4 if dart == 1 else 0.1)
        for s in strokes:
            thrower.throw(s)
            time.sleep(0.1)
    raise Failure("the match took too long")


def answer_records(machines, key):
    """Answers every record screen of every machine with `key`."""
    answered = [0] * len(machines)
    quiet = time.time()
    first = True
    while time.time() - quiet < 3:
        for i, m in enumerate(machines):
            n = m.count(RECORDS)
            if n > answered[i]:
                if first:
                    time.sleep(0.5)
                    for o in machines:
                        o.shot("records")
                    first = False
                answered[i] = n
                m.key(key)
                quiet = time.time()
        time.sleep(0.05)
    return answered


def won_by(m, player, round_):
    """The match ended at that player's dart in that round, with no game button: a winner
    (neither game ends before its last round otherwise)."""
    lines = m.out.snapshot()
    over = max(i for i, l in enumerate(lines) if "This game is over" in l)
    last = [STEP.search(l) for l in lines[:over] if STEP.search(l)][-1]
    if (int(last.group(1)), last.group(2)) != (round_, player) or \
            any("Who has pushed the Game Button" in l for l in lines[:over]):
        raise Failure(f"{m.name}: the match did not end with {player}'s win in round {round_}")


def same_everywhere(machines, label):
    rows = [m.sql(ROWS) for m in machines]
    if not rows[0] or any(r != rows[0] for r in rows):
        raise Failure(f"{label}: the score rows differ or are empty:\n" + "\n---\n".join(rows))
    return rows[0].count("\n") + 1


def scoreboards(machines, label):
    """The scoreboard of the last turn on every machine, without the message band."""
    shots = [m.shot(label) for m in machines]
    crops = []
    for p in shots:
        c = p.replace(".png", "-table.png")
        # The table part of the window (names and scores); the bottom band shows this machine's prompt.
        subprocess.run(["convert", p, "-crop", f"{W}x{int(H * 0.72)}+0+0", "+repage", c], check=True)
        crops.append(c)
    for c in crops[1:]:
        r = subprocess.run(["compare", "-metric", "AE", crops[0], c, "null:"], capture_output=True, text=True)
        diff = r.stderr.strip().split()[0] if r.stderr.strip() else "?"
        if diff != "0":
            raise Failure(f"{label}: the scoreboards differ ({diff} pixels): {crops[0]} {c}")


# ---- the plans

def x01(round_, player, dart, m):
    # 301: Ann 180 in round 1, then 60 + 60 + 1; Bob backs up at his second dart, then scores ones.
    if player == "Ann":
        s = "S1" if (round_, dart) == (2, 3) else "T20"
        return [s] if (round_, dart) == (2, 3) or dart < 3 else [s, "PLAYERBUTTON"]
    if (round_, dart) == (1, 2) and not getattr(m, "backed", False):
        m.backed = True
        return ["BACKUPBUTTON"]
    return ["S1"] if dart < 3 else ["S1", "PLAYERBUTTON"]


def cricket_crazy(round_, player, dart, m):
    """Ann closes the drawn columns one triple at a time, the bull with DB + SB; the others
    end their turns at once."""
    if player != "Ann":
        return ["PLAYERBUTTON"]
    cols = m.last(r"Active columns : (.*)$")
    if not cols:
        raise Failure("no active columns logged")
    headers = re.findall(r"[0-9]+|B", cols.group(1))
    closed = m.__dict__.setdefault("closed", set())
    bull = m.__dict__.setdefault("bull", 0)
    stroke = None
    for h in headers:
        if h == "B":
            continue
        if h not in closed:
            closed.add(h)
            stroke = "T" + h
            break
    if stroke is None:
        stroke = "DB" if bull == 0 else "SB"
        m.bull = bull + (2 if stroke == "DB" else 1)
    return [stroke] if dart < 3 else [stroke, "PLAYERBUTTON"]


def two_machines(work, gameport, masterport):
    a = Machine(work, "alpha", "Ann", masterport)
    b = Machine(work, "beta", "Bob", masterport)
    machines = [a, b]
    try:
        a.start()
        b.start()
        create_by_form(a, "e2eduel", gameport, "Ho_One")
        a.wait_for('"YOUAREMASTER"')
        join_from_list(b, "e2eduel")
        waiting_room(machines)
        play(machines, x01, compare_at=(2, "Ann", 3), label="x01_last_dart")
        for m in machines:
            won_by(m, "Ann", 2)
            if m.count("Backup Turn !") != 1:
                raise Failure(f"{m.name}: the back-up did not happen once ({m.count('Backup Turn !')})")
        time.sleep(0.3)
        answer_records(machines, "Return")
        rows = same_everywhere(machines, "x01")
        print(f"PASS: x01 by two machines, back-up included, winner Ann; {rows} score rows, the same on both")

        # "startagain": both machines go back to the same server and game without menus.
        waiting_room(machines, joins=2)
        play(machines, x01, compare_at=(2, "Ann", 3), label="x01_again_last_dart")
        for m in machines:
            won_by(m, "Ann", 2)
            if m.count("Waiting for game choice") != (1 if m is a else 0):
                raise Failure(f"{m.name}: start again went through the game list")
        time.sleep(0.3)
        answer_records(machines, "Return")
        rows = same_everywhere(machines, "x01 again")
        print(f"PASS: start again on both machines, without menus, played to Ann's win; {rows} rows, the same")

        # Once more; this time Bob's machine dies while Bob is to throw.
        waiting_room(machines, joins=3)
        before = [m.sql("select count(*) from scores") for m in machines]

        def bobs_turn(round_, player, dart):
            return player == "Bob" and dart == 1

        victim = play(machines, x01, kill=bobs_turn)
        if victim is not b:
            raise Failure("expected Bob's machine to be on turn")
        t = time.time()
        b.proc.send_signal(signal.SIGKILL)
        status = a.status(timeout=20)
        took = time.time() - t
        if status != 2:
            raise Failure(f"alpha: exit status {status} after the other machine died, not 2")
        if not any("Connection with game server lost" in l for l in a.out.snapshot()):
            raise Failure("alpha: no lost-connection message")
        after = a.sql("select count(*) from scores")
        if after != before[0]:
            raise Failure(f"alpha: {before[0]} score rows before, {after} after")
        print(f"PASS: Bob's machine killed in a third match, Ann's ended in {took:.1f} s "
              f"with status 2 and the lost-connection message; {after} rows kept")
    finally:
        for m in machines:
            m.stop()


def three_machines(work, gameport, masterport):
    crazy = "[Cricket]\noptioncrazy: True\n"
    a = Machine(work, "one", "Ann", masterport, crazy)
    b = Machine(work, "two", "Bob", masterport)
    c = Machine(work, "three", "Cid", masterport)
    machines = [a, b, c]
    try:
        for m in machines:
            m.start()
        create_by_form(a, "e2etrio", gameport, "Cricket")
        a.wait_for('"YOUAREMASTER"')
        join_from_list(b, "e2etrio")
        join_from_list(c, "e2etrio")
        waiting_room(machines)
        play(machines, cricket_crazy, compare_at=(3, "Ann", 2), label="cricket_last_dart")
        for m in machines:
            won_by(m, "Ann", 3)
        drawn = [[l for l in m.out.snapshot() if "Active columns" in l] for m in machines]
        if not drawn[0] or any(d != drawn[0] for d in drawn) or "20, 19, 18, 17, 16, 15" in drawn[0][0]:
            raise Failure(f"the drawn columns differ between machines, or were not drawn: {drawn}")
        answer_records(machines, "Escape")
        rows = same_everywhere(machines, "cricket")
        time.sleep(1)
        for m in machines:
            # Escape in the game type menu ends the program, which may take its window away
            # before the key is released: xdotool then fails on the release.
            m.xdo("key", "--window", m.window(), "Escape", check=False)
            status = m.status()
            if status != 0:
                raise Failure(f"{m.name}: Escape in the game type menu ended with status {status}")
        print(f"PASS: Cricket crazy by three machines, the same drawn columns everywhere, winner Ann; "
              f"{rows} score rows, the same on all three")
    finally:
        for m in machines:
            m.stop()


def main():
    work = tempfile.mkdtemp(prefix="ondrel-e2e-net-")
    procs = []
    try:
        servers = os.path.join(work, "servers")
        os.makedirs(servers)
        gs, _, gameport = server(GAMESERVER, "--serverport", servers)
        ms, _, masterport = server(MASTERSERVER, "--masterport", servers)
        procs = [gs, ms]
        two_machines(work, gameport, masterport)
        three_machines(work, gameport, masterport)
    except Failure as e:
        for m in MACHINES:
            if m.out:
                print(f"---- {m.name} ({m.player}), last lines:")
                print("\n".join(m.out.snapshot()[-25:]))
        print(f"FAIL: {e}")
        return 1
    finally:
        for p in procs:
            p.kill()
            p.wait()
        if os.environ.get("E2E_KEEP"):
            print("kept", work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
