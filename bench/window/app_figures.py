#!/usr/bin/env python3
"""Figures of the real program and, with --compare, of other players measured the same way in the
same run. Each program gets its own X server (1280x800, black root), its own session bus with the
accessibility bus running, a PulseAudio server with a null sink (when pulseaudio is installed) and a
local MP3 stream that never ends, as an internet station sends it:

- start-up: each start in a fresh home (the caches the system keeps between starts of a program,
  compiled shaders and fonts, are shared after a first start that is reported on its own), with 10
  and with 50,000 channels. The screen is read every ~10 ms: "window" is the first change, "content"
  the first picture with more colours than flat fills (see screen_watch.py). Resident memory 5 s
  after the content ("at rest"). For marlune also the first frame drawn while the channel list holds
  its channels, as the program reports it (MARLUNE_REPORT_FIRST_LIST_FRAME), and the CPU time spent
  to it;
- CPU: the window shown and idle for 10 s; then the program plays the stream (until the null sink's
  monitor carries sound) for 10 s with its window shown; its memory after 60 s of playing, and 10 s
  more with the window shown (the first seconds of a stream can cost more: libVLC corrects the sound
  output's start-up clock offset by resampling); then 10 s more with its windows unmapped (what a
  window manager does to a minimised window). Beside each CPU figure, the main thread's part (the
  window's drawing).

The script runs itself in a network namespace of its own with only loopback (as the end-to-end tests
do), so no program reaches the network. Programs compared (--compare, repeatable): goodvibes, strawberry and elisa are given the channels
their own way (a station list, an M3U playlist, radio rows in the database); any other command line
is started as it is and asked to play through MPRIS (playerctl open).

    python3 bench/window/app_figures.py --marlune build/Marlune/app/marlune \\
        --seed-cache build/bench/window/marlune_seed_channel_cache --source . \\
        [--runs 7] [--compare goodvibes --compare strawberry --compare elisa] [--shots build/screenshots]
"""
import argparse
import os
import shlex
import shutil
import signal
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../tests/e2e"))
sys.path.insert(0, HERE)
import e2e_session as e2e  # noqa: E402  (the end-to-end tests' processes, home and fixtures)
import screen_watch  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
SCREEN = "1280x800x24"
CHANNEL_COUNTS = (10, 50000)
REST_SECONDS = 5


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def cpu_seconds(pid, stat=None):
    with open(stat or f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime, stime


def cpu_percent(pid, seconds):
    """The process's CPU over `seconds` (% of a core), and the part of it its main thread took: where
    a window is drawn, as against decoding and sound output on the other threads."""
    main = f"/proc/{pid}/task/{pid}/stat"
    before, ui_before, wall = cpu_seconds(pid), cpu_seconds(pid, main), time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - wall
    return (100 * (cpu_seconds(pid) - before) / elapsed, 100 * (cpu_seconds(pid, main) - ui_before) / elapsed)


def stop(proc):
    """Ends a program started in its own session, with the helpers it started."""
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    try:
        proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        pass
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    proc.wait()


class Surroundings:
    """One program's X server, session bus (with the accessibility bus) and sound server."""

    def __init__(self, work, name, pulse):
        self.folder = os.path.join(work, name)
        os.makedirs(self.folder)
        self.display = e2e.start_display(SCREEN, extra=["-br"])
        # Services the bus starts (the accessibility bus) keep their files in this folder.
        private = dict(os.environ, HOME=self.folder, XDG_RUNTIME_DIR=os.path.join(self.folder, "bus"))
        os.makedirs(private["XDG_RUNTIME_DIR"], mode=0o700)
        bus = e2e.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=private,
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.bus = bus.stdout.readline().strip()
        if not self.bus:
            raise AssertionError("dbus-daemon gave no address")
        self.env = {"DISPLAY": self.display, "DBUS_SESSION_BUS_ADDRESS": self.bus}
        # Programs that find the accessibility bus running register with it, as on a desktop.
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                        "org.a11y.Bus.GetAddress"], env=dict(os.environ, **self.env),
                       capture_output=True, timeout=60, check=False)
        self.sink = None
        if pulse:
            runtime = os.path.join(self.folder, "pulse")
            os.makedirs(runtime, mode=0o700)
            # On this program's own bus: a sound server takes a well-known name there, which a
            # second one on a shared bus finds taken and ends.
            penv = dict(os.environ, XDG_RUNTIME_DIR=runtime, HOME=self.folder, DBUS_SESSION_BUS_ADDRESS=self.bus)
            # A desktop's sound server plays a new stream at once. The null sink, while nothing plays,
            # renders silence up to 2 s ahead and a new stream can take back only 40 ms of it, so a
            # stream started up to a second late at random (and the player dropped its buffers to
            # catch up); without rewinds it renders at most 50 ms ahead.
            e2e.start(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                       "--disallow-exit", "--load=module-null-sink sink_name=bench norewinds=1",
                       "--load=module-native-protocol-unix"], env=penv,
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.env["PULSE_SERVER"] = "unix:" + os.path.join(runtime, "pulse", "native")
            e2e.wait_for("the sound server", lambda: subprocess.run(
                ["pactl", "info"], env=dict(os.environ, **self.env), capture_output=True).returncode == 0)
            self.sink = "bench"

    def home(self, name, shared_cache):
        env = e2e.private_env(self.folder, name)
        env.update(self.env)
        env["XDG_CACHE_HOME"] = shared_cache
        os.makedirs(shared_cache, exist_ok=True)
        return env

    def sounding(self):
        """Whether the null sink carries sound now (its monitor, read for half a second)."""
        reader = subprocess.Popen(["parec", "-d", self.sink + ".monitor", "--raw", "--format=s16le",
                                   "--channels=1", "--rate=8000"], env=dict(os.environ, **self.env),
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            data = b""
            deadline = time.monotonic() + 5
            while len(data) < 8000 and time.monotonic() < deadline:
                data += reader.stdout.read1(8000 - len(data))
        finally:
            reader.kill()
            reader.wait()
        samples = memoryview(data[:len(data) // 2 * 2]).cast("h")
        return len(samples) > 0 and max(abs(s) for s in samples) > 1000


class Program:
    """How a program is started, given its channels and asked to play."""
    name = ""
    reports_list_frame = False

    def __init__(self, opts):
        self.opts = opts

    def seed(self, env, count, stream):
        pass

    def command(self, env):
        raise NotImplementedError

    def extra_env(self):
        return {}

    def play(self, env, proc, stream):
        e2e.run(["playerctl", "-a", "open", stream + "?channel=0"], env, check=False)


class Marlune(Program):
    name = "Marlune"
    reports_list_frame = True

    def seed(self, env, count, stream):
        e2e.run([self.opts.seed_cache, str(count), "http://127.0.0.1:9/channels.m3u", "--stream", stream], env)

    def command(self, env):
        return [self.opts.marlune]

    def extra_env(self):
        return {"MARLUNE_REPORT_FIRST_LIST_FRAME": "1"}

    def play(self, env, proc, stream):
        # The running program takes the request over the session bus.
        e2e.run([self.opts.marlune, "--play-channel", "m3u-0"], env)


class Goodvibes(Program):
    name = "goodvibes"

    def seed(self, env, count, stream):
        folder = os.path.join(env["XDG_DATA_HOME"], "goodvibes")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "stations.xml"), "w") as f:
            f.write("<Stations>\n")
            for i in range(count):
                f.write(f"  <Station>\n    <uri>{stream}?channel={i}</uri>\n    <name>Station {i}</name>\n"
                        "  </Station>\n")
            f.write("</Stations>\n")

    def command(self, env):
        return ["goodvibes"]

    def play(self, env, proc, stream):
        e2e.run(["goodvibes-client", "play", stream + "?channel=0"], env)


class Strawberry(Program):
    name = "strawberry"

    def seed(self, env, count, stream):
        self.playlist = os.path.join(env["HOME"], "channels.m3u")
        with open(self.playlist, "w") as f:
            f.write("#EXTM3U\n")
            for i in range(count):
                f.write(f"#EXTINF:-1,Station {i}\n{stream}?channel={i}\n")

    def command(self, env):
        return ["strawberry", self.playlist]


class Elisa(Program):
    name = "elisa"
    template = None

    def seed(self, env, count, stream):
        # Elisa keeps its radios in its database, which it makes at its first start: the first start's
        # database is the template every later start gets, with the channels as radio rows.
        if Elisa.template is None:
            return
        target = os.path.join(env["XDG_DATA_HOME"], "elisa")
        os.makedirs(target, exist_ok=True)
        path = os.path.join(target, "elisaDatabase.db")
        shutil.copy(Elisa.template, path)
        with sqlite3.connect(path) as db:
            db.execute("DELETE FROM Radios")
            # Columns the schema requires besides the two we fill (the logo's address, ...) get an
            # empty value of their type.
            extra = [(name, 0 if "INT" in kind.upper() else "")
                     for _, name, kind, notnull, default, key in db.execute("PRAGMA table_info(Radios)")
                     if notnull and default is None and not key and name not in ("Title", "HttpAddress")]
            columns = ", ".join(["Title", "HttpAddress"] + [name for name, _ in extra])
            marks = ", ".join("?" * (2 + len(extra)))
            db.executemany(f"INSERT INTO Radios ({columns}) VALUES ({marks})",
                           [(f"Station {i}", f"{stream}?channel={i}", *[value for _, value in extra])
                            for i in range(count)])

    def after_first_start(self, env, folder):
        path = os.path.join(env["XDG_DATA_HOME"], "elisa", "elisaDatabase.db")
        if os.path.exists(path):
            Elisa.template = os.path.join(folder, "elisa-template.db")
            shutil.copy(path, Elisa.template)

    def command(self, env):
        return ["elisa"]


class Other(Program):
    def __init__(self, opts, line):
        super().__init__(opts)
        self.argv = shlex.split(line)
        self.name = os.path.basename(self.argv[0])

    def command(self, env):
        return self.argv


PEERS = {"goodvibes": Goodvibes, "strawberry": Strawberry, "elisa": Elisa}


def start_program(program, env):
    env = dict(env, **program.extra_env())
    return subprocess.Popen(program.command(env), env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, errors="replace", start_new_session=True)


def read_messages(proc, began, report):
    """Reads a program's standard error so it never blocks; notes marlune's list frame report."""
    for line in proc.stderr:
        if "first list frame at" in line and "list" not in report:
            report["list"] = (float(line.rsplit(" ", 1)[1]) - began) * 1000
            report["cpu"] = cpu_seconds(proc.pid) * 1000


def start_once(program, place, screen, count, stream, run, shots):
    env = place.home(f"start-{count}-{run}", os.path.join(place.folder, "shared-cache"))
    program.seed(env, count, stream)
    before = screen.read()
    report = {}
    began = time.monotonic()
    proc = start_program(program, env)
    reader = threading.Thread(target=read_messages, args=(proc, began, report), daemon=True)
    reader.start()
    try:
        window, content = screen_watch.watch(screen, before, began, lambda: proc.poll() is not None)
        if content is None:
            raise AssertionError(f"{program.name} painted nothing (ended: {proc.poll()})")
        if program.reports_list_frame:
            e2e.wait_for("the list frame", lambda: "list" in report or proc.poll() is not None, timeout=120)
        time.sleep(max(0.0, began + content / 1000 + REST_SECONDS - time.monotonic()))
        rest = rss_mb(proc.pid)
        if shots and run == 1:
            e2e.grab(env, place.display, os.path.join(shots, f"bench-{program.name}-{count}.png"),
                     (0, 0, screen.width, screen.height))
        if run == 0 and hasattr(program, "after_first_start"):
            stop(proc)
            program.after_first_start(env, place.folder)
        return {"window": window, "content": content, "rest": rest, **report}
    finally:
        stop(proc)


def visible_windows(env, pid):
    try:
        return e2e.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env, check=False,
                       timeout=20).stdout.split()
    except subprocess.TimeoutExpired:
        return []


def session(program, place, stream, shots):
    """CPU idle, CPU playing with the window shown and with it unmapped, memory after 60 s playing."""
    env = place.home("session", os.path.join(place.folder, "shared-cache"))
    program.seed(env, CHANNEL_COUNTS[0], stream)
    audio_file = None
    if place.sink is None:  # no sound server: marlune writes what it plays to a file
        audio_file = os.path.join(place.folder, "audio.wav")
        env["MARLUNE_TEST_AUDIO_FILE"] = audio_file
    proc = start_program(program, env)
    threading.Thread(target=read_messages, args=(proc, time.monotonic(), {}), daemon=True).start()
    try:
        windows = e2e.wait_for("the window", lambda: visible_windows(env, proc.pid))
        time.sleep(5)
        figures = {"idle": cpu_percent(proc.pid, 10)}
        program.play(env, proc, stream)
        if audio_file:
            e2e.wait_for("audio bytes", lambda: os.path.exists(audio_file) and os.path.getsize(audio_file) > 100_000)
        else:
            e2e.wait_for("sound on the null sink", place.sounding)
        playing_since = time.monotonic()
        time.sleep(2)
        figures["playing"] = cpu_percent(proc.pid, 10)
        if shots:
            e2e.grab(env, place.display, os.path.join(shots, f"bench-{program.name}-playing.png"),
                     (0, 0, 1280, 800))
        time.sleep(max(0.0, playing_since + 60 - time.monotonic()))
        figures["rss_playing"] = rss_mb(proc.pid)
        figures["playing_later"] = cpu_percent(proc.pid, 10)
        windows = visible_windows(env, proc.pid) or windows
        for window in windows:
            e2e.run(["xdotool", "windowunmap", "--sync", window], env, check=False)
        time.sleep(2)
        figures["hidden"] = cpu_percent(proc.pid, 10)
        if not audio_file and not place.sounding():
            raise AssertionError(f"{program.name} stopped playing while its window was unmapped")
        return figures
    finally:
        stop(proc)


def measure(program, opts, work, stream):
    place = Surroundings(work, program.name, pulse=opts.pulse)
    screen = screen_watch.Screen(place.display)
    figures = {}
    try:
        first = start_once(program, place, screen, CHANNEL_COUNTS[0], stream, 0, None)
        print(f"{program.name}: first start (system caches empty): content at {first['content']:.0f} ms",
              flush=True)
        for count in CHANNEL_COUNTS:
            figures[count] = [start_once(program, place, screen, count, stream, run, opts.shots)
                              for run in range(1, opts.runs + 1)]
            print(f"{program.name}: {count} channels: " + ", ".join(
                f"{r['content']:.0f}" for r in figures[count]) + " ms to content", flush=True)
        if not opts.skip_playing:
            # The start-up figures stand even when the program cannot be made to play.
            try:
                figures["session"] = session(program, place, stream, opts.shots)
            except AssertionError as error:
                print(f"{program.name}: no playing figures: {error}", flush=True)
    finally:
        screen.close()
    return figures


def median(runs, key):
    values = [r[key] for r in runs if r.get(key) is not None]
    return statistics.median(values) if values else None


def cpu(figures, key):
    """A CPU figure with its main thread's part in brackets."""
    value = figures.get("session", {}).get(key)
    return None if value is None else f"{value[0]:.1f} ({value[1]:.1f})"


def table(results, runs):
    rows = [
        ("start → window mapped, 10 channels (ms)", lambda f: median(f[10], "window"), None),
        ("start → first painted content, 10 channels (ms)", lambda f: median(f[10], "content"), "< 300"),
        ("same, 50,000 channels (ms)", lambda f: median(f[50000], "content"), "< 500"),
        ("start → first list frame (own report), 10 / 50,000 (ms)",
         lambda f: (median(f[10], "list"), median(f[50000], "list")), None),
        ("CPU time to that frame, 50,000 (ms)", lambda f: median(f[50000], "cpu"), None),
        ("RSS at rest, 10 channels (MB)", lambda f: median(f[10], "rest"), "< 90"),
        ("RSS at rest, 50,000 channels (MB)", lambda f: median(f[50000], "rest"), None),
        ("RSS after 60 s playing (MB)", lambda f: f.get("session", {}).get("rss_playing"), "< 120"),
        ("CPU while playing, window shown (% of a core; main thread)", lambda f: cpu(f, "playing"), "< 2"),
        ("same, after a minute of playing", lambda f: cpu(f, "playing_later"), None),
        ("CPU while playing, window unmapped (% of a core; main thread)", lambda f: cpu(f, "hidden"), None),
        ("CPU idle (% of a core; main thread)", lambda f: cpu(f, "idle"), None),
    ]

    def text(value):
        if value is None:
            return "—"
        if isinstance(value, str):
            return value
        if isinstance(value, tuple):
            return " / ".join(text(v) for v in value)
        return f"{value:,.0f}" if value >= 20 else f"{value:.1f}"

    names = list(results)
    print(f"\n{runs} starts each, medians; load average at the end: {os.getloadavg()[0]:.2f}\n")
    print("| figure | " + " | ".join(names) + " | target (Marlune) |")
    print("|---" * (len(names) + 2) + "|")
    for label, pick, target in rows:
        cells = []
        for name in names:
            try:
                cells.append(text(pick(results[name])))
            except (KeyError, TypeError):
                cells.append("—")
        print(f"| {label} | " + " | ".join(cells) + f" | {target or ''} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--marlune", required=True)
    parser.add_argument("--seed-cache", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--compare", action="append", default=[],
                        help="another program: goodvibes, strawberry, elisa or a command line")
    parser.add_argument("--only-compare", action="store_true", help="measure the other programs only")
    parser.add_argument("--shots")
    parser.add_argument("--skip-playing", action="store_true")
    opts = parser.parse_args()
    e2e.seal("the programs' figures")
    opts.pulse = shutil.which("pulseaudio") is not None
    if opts.compare and not opts.pulse:
        parser.error("--compare needs pulseaudio (the programs play into its null sink)")
    if opts.shots:
        os.makedirs(opts.shots, exist_ok=True)
    programs = [] if opts.only_compare else [Marlune(opts)]
    programs += [PEERS[c](opts) if c in PEERS else Other(opts, c) for c in opts.compare]
    work = tempfile.mkdtemp(prefix="marlune-figures-")
    results = {}
    try:
        audio = e2e.start([sys.executable, os.path.join(opts.source, "tests/fixtures/playback/stream_server.py"),
                           "--dir", os.path.join(work, "media"), "--seconds", "30"],
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE)  # it ends when its stdin closes
        stream = f"http://127.0.0.1:{e2e.first_line(audio)}/radio/tone.mp3"
        failed = []
        for program in programs:
            # A program that cannot be measured is said, and the others still are.
            try:
                results[program.name] = measure(program, opts, work, stream)
            except (AssertionError, OSError, subprocess.SubprocessError, sqlite3.Error) as error:
                print(f"{program.name}: not measured: {error!r}", flush=True)
                failed.append(program.name)
        table(results, opts.runs)
        return 1 if failed else 0
    finally:
        e2e.stop_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
