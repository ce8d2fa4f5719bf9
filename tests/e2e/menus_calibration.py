#!/usr/bin/env python3
"""End to end: a new user's first start calibrates the board, then the menus lead to a match.

1. A fresh HOME without a configuration file; `ondrel --serialport=BOARD` with the board
   simulator on a pseudo-terminal. When several serial ports are found (as root every
   /dev/tty* opens) the port menu comes first and offers the configured board on F1. The
   simulator sends 66 distinct raw characters; the written ondrel.cfg must hold them in
   calibration order. Escape in the game type menu then ends the program with status 0.
2. `ondrel` with no options: the game type menu (a click on "Local game"), the names
   menu (typed names, a click on a "+" box, the OK button), the game list (arrow key,
   Enter) and the options menu (Rounds typed as 1, Enter) by keys and clicks. A short
   Cricket match for the two players follows, played through the board simulator; its
   last record screen is answered with Enter ("startagain"), which plays again without
   menus; Escape on the records of that match leads back to the game type menu, where
   Escape ends the program with status 0.

Screenshots of every menu land in SHOTS_DIR.
Run inside an X display (see menus_calibration.sh). Usage: menus_calibration.py ONDREL SIMULATOR SHOTS_DIR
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
ORDER = [f"{r}{n}" for r in "SDT" for n in (20, 1, 18, 4, 13, 6, 10, 15, 2, 17, 3, 19, 7, 16, 8, 11, 14, 9, 12, 5)] + \
    ["SB", "DB", "PLAYERBUTTON", "GAMEBUTTON", "BACKUPBUTTON", "MISSDART"]
STEP = re.compile(r"\[DEBUG\] Game Round (\d+)\. Round of player (.*)\. Dart (\d+)\.$")
RECORDS = "Displaying Hi score table"
# The window is placed at the screen's top left corner by Xvfb without a window manager.
W, H = 1000, 700


class Failure(Exception):
    pass


def xdo(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True)


def shot(name):
    os.makedirs(SHOTS, exist_ok=True)
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")], check=False,
                   stderr=subprocess.DEVNULL)


class Ondrel:
    """The real program, its output collected line by line."""

    def __init__(self, home, args):
        env = dict(os.environ, HOME=home, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="x11", ONDREL_TIME_SCALE="0",
                   ONDREL_SEED="7")
        self.proc = subprocess.Popen([ONDREL, f"--resx={W}", f"--resy={H}", "--debuglevel=1", *args],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()
        self.wid = None

    def _read(self):
        for line in self.proc.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def count(self, text):
        with self.lock:
            return sum(1 for l in self.lines if text in l)

    def wait_for(self, text, n=1, timeout=60):
        end = time.time() + timeout
        while time.time() < end:
            if self.count(text) >= n:
                return
            if self.proc.poll() is not None:
                raise Failure(f"ondrel ended ({self.proc.returncode}) while waiting for {text!r}")
            time.sleep(0.05)
        raise Failure(f"no {text!r} (x{n}) within {timeout} s")

    def window(self):
        if self.wid is None:
            out = subprocess.run(["timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--name",
                                  r"^Ondrel v\."], capture_output=True, text=True).stdout.split()
            if not out:
                raise Failure("no window")
            self.wid = out[0]
        return self.wid

    def key(self, *keys):
        for k in keys:
            xdo("key", "--window", self.window(), k)
            time.sleep(0.15)

    def last_key(self, k):
        # The program may end and take its window away before the key is released: xdotool
        # then fails on the release, which says nothing about the program.
        subprocess.run(["xdotool", "key", "--window", str(self.window()), k])

    def type(self, text):
        xdo("type", "--window", self.window(), "--delay", 80, text)

    def click(self, x, y):
        xdo("mousemove", "--window", self.window(), x, y, "click", 1)
        time.sleep(0.3)  # two presses closer than 250 ms would be a double click

    def ended(self, timeout=20):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("still running")

    def steps(self):
        with self.lock:
            return [m for m in (STEP.search(l) for l in self.lines) if m]

    def output(self):
        with self.lock:
            return "\n".join(self.lines)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def simulator(work, script_lines, delay=0):
    """The board simulator, fed a script from standard input; returns (process, board path)."""
    board = os.path.join(work, "board")
    if os.path.lexists(board):
        os.unlink(board)
    cfg = os.path.join(work, "sim.cfg")
    with open(cfg, "w") as f:
        f.write("[SectionKeys]\n" + "".join(f"{k.lower()}: {c}\n" for k, c in zip(ORDER, CHARS)))
    sim = subprocess.Popen([SIMULATOR, f"--config={cfg}", f"--link={board}", f"--delay={delay}"],
                           stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
    for _ in range(200):
        if os.path.lexists(board):
            break
        time.sleep(0.05)
    if script_lines:
        sim.stdin.write("".join(l + "\n" for l in script_lines))
        sim.stdin.flush()
    return sim, board


def first_start(work, home):
    # Raw characters for the 66 targets, each sent once the wizard has taken the one before:
    # it drops what the board sent while it drew the next target, as it should.
    sim, board = simulator(work, [])
    o = Ondrel(home, [f"--serialport={board}"])
    try:
        o.wait_for("Launching serial input wizard")
        o.window()
        end = time.time() + 30
        while time.time() < end and not (o.count("Please select game port") or o.count("Using detected serial port")):
            time.sleep(0.05)
        if o.count("Please select game port"):
            time.sleep(0.5)
            shot("port_menu")
            o.key("F1")  # the configured board comes first
            o.wait_for(f"You chose port {board}.")
        o.wait_for(f"Successfully loaded serial port {board}")
        time.sleep(1)  # the wizard's first target drawn, the line flushed
        for i, c in enumerate(CHARS):
            sim.stdin.write(f"char {c}\n")
            sim.stdin.flush()
            o.wait_for("doesn't exists in your configuration file", n=i + 1, timeout=30)
            if i == 11:
                shot("calibration")
            time.sleep(0.3)
        o.wait_for("Writing config file", timeout=90)
        with open(os.path.join(home, ".ondrel", "ondrel.cfg")) as f:
            text = f.read()
        keys = text.split("[SectionKeys]\n", 1)[1].split("\n\n", 1)[0].split("\n")
        want = [f"{k}:{c}" for k, c in zip(ORDER, CHARS)]
        if keys != want:
            raise Failure(f"calibrated keys differ: {keys[:5]}... against {want[:5]}...")
        if f"serialport:{board}\n" not in text:
            raise Failure("the board's port is not in the file")
        time.sleep(1)
        shot("game_type_after_calibration")
        o.last_key("Escape")
        status = o.ended()
        if status != 0:
            raise Failure(f"Escape in the game type menu ended with status {status}")
        print("PASS: first start calibrated 66 targets, wrote the file, Escape ended with status 0")
    finally:
        o.stop()
        sim.kill()
        sim.wait()


def menus_and_match(work, home):
    sim, board = simulator(work, [])
    # The board of the written file is the board of the first start: point it at this one.
    cfg = os.path.join(home, ".ondrel", "ondrel.cfg")
    with open(cfg) as f:
        text = f.read()
    with open(cfg, "w") as f:
        f.write("\n".join(f"serialport:{board}" if l.startswith("serialport:") else l for l in text.split("\n")))
    o = Ondrel(home, [])
    try:
        o.window()
        o.wait_for("Successfully loaded serial port")
        time.sleep(1)
        shot("game_type")
        # Game type: a click on the label of "Local game" (S = 46, X = 66, first row at 175).
        o.click(500, 175 + 23)
        time.sleep(1)
        # Names: F1 renames the first row; a click on the "+" box of that row adds a row after it.
        o.key("F1")
        o.type("Ann")
        o.key("Return")
        o.click(896 + 19, 115 + 19)
        o.key("F2")
        o.type("Bob")
        o.key("Return")
        time.sleep(0.5)
        shot("names")
        o.click(792 + 70, 630 + 23)  # the OK button
        o.wait_for("Waiting for game choice")
        o.key("Down")
        time.sleep(0.8)
        shot("game_list")
        o.key("Return")
        o.wait_for("Waiting for game options")
        # Rounds (F1) typed as 1.
        o.key("F1", "1", "Return")
        time.sleep(0.8)
        shot("options")
        o.click(792 + 70, 630 + 23)  # the OK button
        what = play_cricket(o, sim)
        o.last_key("Escape")
        status = o.ended()
        if status != 0:
            raise Failure(f"Escape in the game type menu ended with status {status}")
        print(f"PASS: menus by keys and clicks, {what}, Escape in the game type menu ended with 0")
    finally:
        o.stop()
        sim.kill()
        sim.wait()


def send(sim, stroke):
    sim.stdin.write(stroke + "\n")
    sim.stdin.flush()


def play(o, sim, stroke, done=0):
    """Sends `stroke` for every step of the match loop after the first `done`, until the records come."""
    records = o.count(RECORDS)
    end = time.time() + 120
    while time.time() < end:
        if o.count(RECORDS) > records:
            return done
        steps = o.steps()
        if len(steps) <= done:
            time.sleep(0.02)
            continue
        done = len(steps)
        # At dart 1 the loop drops what the board sent before the turn: let that pass first.
        time.sleep(0.3 if int(steps[-1].group(3)) == 1 else 0.05)
        read = o.count("DEBUGINPUT : You hit")
        for _ in range(3):
            send(sim, stroke)
            t = time.time()
            while time.time() - t < 5 and o.count("DEBUGINPUT : You hit") <= read:
                time.sleep(0.02)
            if o.count("DEBUGINPUT : You hit") > read:
                break
        else:
            raise Failure(f"stroke {stroke} never read")
    raise Failure("the match took too long")


def answer_records(o, key):
    """Answers every record screen with `key`; done when no new one comes for two seconds."""
    answered = o.count(RECORDS)
    if answered == 0:
        raise Failure("no record screen")
    last = time.time()
    first = True
    while time.time() - last < 2:
        n = o.count(RECORDS)
        if n > answered or first:
            if first:
                time.sleep(0.3)
                shot(f"records_{key}")
            first = False
            answered = max(n, answered)
            o.key(key)
            last = time.time()
        time.sleep(0.05)


def play_cricket(o, sim):
    """One round of Cricket (Rounds set to 1): each player presses the player button."""
    steps = play(o, sim, "PLAYERBUTTON")
    players = [m.group(2) for m in o.steps()]
    if sorted(set(players)) != ["Ann", "Bob"]:
        raise Failure(f"the match was played by {sorted(set(players))}, not Ann and Bob")
    menus = o.count("Waiting for game choice")
    answer_records(o, "Return")  # the last answer, "startagain", plays again
    o.wait_for("Game Round", n=steps + 1)
    if o.count("Waiting for game choice") != menus:
        raise Failure("start again went through the menus")
    play(o, sim, "GAMEBUTTON", done=steps)
    answer_records(o, "Escape")  # back to the game type menu
    time.sleep(1)
    shot("game_type_after_match")
    return "a Cricket match for Ann and Bob, started again without menus"


def main():
    work = tempfile.mkdtemp(prefix="ondrel-e2e-menus-")
    home = os.path.join(work, "home")
    os.makedirs(home)
    try:
        first_start(work, home)
        menus_and_match(work, home)
    except Failure as e:
        print(f"FAIL: {e}")
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
