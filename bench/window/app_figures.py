#!/usr/bin/env python3
"""Figures of the real program, each run in a fresh temporary home on a private X server:

- start-up: `marlune` started from a 50,000-channel cache (a playlist source whose cache is fresh,
  so nothing is fetched) until the first frame drawn while the channel list holds its channels (the
  program reports that frame's monotonic time when MARLUNE_REPORT_FIRST_LIST_FRAME is set), and its
  resident memory at that frame and two seconds later. Every start has a new home; the system caches
  (compiled shaders) are shared after a first start, which is reported on its own;
- CPU: the window idle for 10 s, then playing a channel from the fixture provider (a real stream,
  decoded by libVLC into a file) with the playing row's equaliser on screen, for 10 s.

It runs itself in a network namespace of its own with only loopback and its own session bus (as the
end-to-end tests do), so no start contacts anything outside this machine:

    python3 bench/window/app_figures.py --marlune build/Marlune/app/marlune \
        --seed-cache build/bench/window/marlune_seed_channel_cache \
        --seed build/tests/e2e/e2e_seed_settings --source . [--runs 7] [--shots build/screenshots]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/e2e"))
import e2e_session as e2e  # noqa: E402  (the end-to-end tests' processes, home and fixtures)

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime, stime


def cpu_percent(pid, seconds):
    before, wall = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return 100 * (cpu_seconds(pid) - before) / (time.monotonic() - wall)


def stop(proc):
    proc.terminate()
    try:
        proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def start_up_once(opts, work, display, run):
    env = e2e.private_env(work, f"start-{run}")
    env["DISPLAY"] = display
    # Each start has its own settings and channel cache; the caches the system keeps between starts
    # of any program (compiled shaders, fonts) are shared, as on a user's machine.
    env["XDG_CACHE_HOME"] = os.path.join(work, "shared-cache")
    os.makedirs(env["XDG_CACHE_HOME"], exist_ok=True)
    e2e.run([opts.seed_cache, str(opts.channels), "http://127.0.0.1:9/channels.m3u"], env)
    env["MARLUNE_REPORT_FIRST_LIST_FRAME"] = "1"
    began = time.monotonic()
    app = e2e.start([opts.marlune], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        deadline = began + 120
        for line in app.stderr:
            if "first list frame at" in line:
                frame_ms = (float(line.rsplit(" ", 1)[1]) - began) * 1000
                break
            if time.monotonic() > deadline:
                raise AssertionError("no list frame within 120 s")
        else:
            raise AssertionError("marlune ended before drawing its list")
        at_frame = rss_mb(app.pid)
        cpu_ms = cpu_seconds(app.pid) * 1000  # all threads, to that frame: less bent by a busy machine
        # Keep reading its messages so it never blocks on a full pipe.
        subprocess.Popen(["cat"], stdin=app.stderr, stdout=subprocess.DEVNULL)
        time.sleep(2)
        settled = rss_mb(app.pid)
        if opts.shots and run == 1:
            e2e.grab(env, display, os.path.join(opts.shots, "bench-start-50k.png"), (0, 0, 1100, 700))
        return frame_ms, at_frame, settled, cpu_ms
    finally:
        stop(app)


def playing_cpu(opts, work, display):
    env = e2e.private_env(work, "play")
    env["DISPLAY"] = display
    base, _ = e2e.start_provider(opts.source, work, seconds=60)
    e2e.run([opts.seed, base, "user", "pass"], env)
    audio_file = os.path.join(work, "audio.wav")
    app = e2e.start([opts.marlune], env=dict(env, MARLUNE_TEST_AUDIO_FILE=audio_file),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    e2e.show_window(env, 1100, 700)
    row_y, list_x = 52 + 58 + 10 + 32, 201 + 170
    shot = os.path.join(work, "play.png")

    def rows_shown():
        pixel = e2e.grab(env, display, shot, (0, 0, 1100, 700))
        ground = pixel(list_x, 52 + 58 + 4)
        return any(pixel(x, row_y) != ground for x in range(list_x - 150, list_x + 100, 4))
    e2e.wait_for("the channel rows", rows_shown)
    time.sleep(2)
    idle = cpu_percent(app.pid, 10)
    e2e.run(["xdotool", "mousemove", "--sync", str(list_x), str(row_y), "click", "1"], env)
    e2e.wait_for("audio bytes", lambda: os.path.exists(audio_file) and os.path.getsize(audio_file) > 100_000)
    time.sleep(2)
    playing = cpu_percent(app.pid, 10)
    if opts.shots:
        shutil.copy(shot, os.path.join(opts.shots, "bench-idle.png"))
        e2e.grab(env, display, os.path.join(opts.shots, "bench-playing.png"), (0, 0, 1100, 700))
    stop(app)
    return idle, playing


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--marlune", required=True)
    parser.add_argument("--seed-cache", required=True)
    parser.add_argument("--seed", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--channels", type=int, default=50000)
    parser.add_argument("--shots")
    parser.add_argument("--skip-playing", action="store_true")
    opts = parser.parse_args()
    e2e.seal("the program's figures")
    if opts.shots:
        os.makedirs(opts.shots, exist_ok=True)
    work = tempfile.mkdtemp(prefix="marlune-figures-")
    try:
        display = e2e.start_display()
        first = start_up_once(opts, work, display, 0)
        print(f"first start with empty system caches (shaders compiled): {first[0]:.0f} ms, {first[2]:.0f} MB")
        runs = [start_up_once(opts, work, display, run) for run in range(1, opts.runs + 1)]
        frames = [r[0] for r in runs]
        print(f"start-up, {opts.channels} cached channels, to the first list frame: median "
              f"{statistics.median(frames):.0f} ms (min {min(frames):.0f}, max {max(frames):.0f}, "
              f"{opts.runs} runs; target < 500 ms)")
        print(f"CPU time the program spent to that frame (all threads): median "
              f"{statistics.median(r[3] for r in runs):.0f} ms")
        print(f"resident memory at that frame: median {statistics.median(r[1] for r in runs):.0f} MB; "
              f"2 s later: median {statistics.median(r[2] for r in runs):.0f} MB "
              f"(max {max(r[2] for r in runs):.0f}; target < 250 MB)")
        if not opts.skip_playing:
            idle, playing = playing_cpu(opts, work, display)
            print(f"CPU, window idle: {idle:.1f}% of one core (target < 1%)")
            print(f"CPU, playing with the equaliser on screen: {playing:.1f}% of one core")
        return 0
    finally:
        e2e.stop_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
