#!/usr/bin/env python3
"""The real program as a user runs it: Xvfb, the test's own session bus (run this under
dbus-run-session), a temporary home, the provider fixture with a real audio stream, and `marlune`
started with a provider login saved in its own files. The test waits for the window, clicks a channel
row with xdotool, and checks that libVLC writes audio bytes (file output through
MARLUNE_TEST_AUDIO_FILE), that `playerctl -p marlune` reports Playing with the channel's name, that the
playing row is highlighted on screen, that Ctrl+F filters the list, and that Space stops playback. It
ends every process it started.

    dbus-run-session -- python3 main_window_e2e.py --marlune build/.../marlune \
        --seed build/.../e2e_seed_settings --source . --shots build/screenshots
"""
import argparse
import base64
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

LINEUP = [(101, "Hits 1"), (102, "The Pulse"), (103, "Octane")]
started = []


def start(args, **kw):
    proc = subprocess.Popen(args, **kw)
    started.append(proc)
    return proc


def stop_all():
    for proc in reversed(started):
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
    for proc in reversed(started):
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def wait_for(what, predicate, timeout=90):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.2)
    raise AssertionError("timed out waiting for " + what)


def first_line(proc):
    line = proc.stdout.readline().decode().strip()
    if not line:
        raise AssertionError("fixture server did not start")
    # Keep draining the server's request log so it never blocks on a full pipe.
    subprocess.Popen(["cat"], stdin=proc.stdout, stdout=subprocess.DEVNULL)
    return int(line)


def post(url, data):
    request = urllib.request.Request(url, data=json.dumps(data).encode(), method="POST")
    urllib.request.urlopen(request, timeout=30).read()


def run(args, env, check=True):
    return subprocess.run(args, env=env, check=check, capture_output=True, text=True, timeout=60)


def playerctl(env, *words):
    result = run(["playerctl", "-p", "marlune", *words], env, check=False)
    return result.stdout.strip() if result.returncode == 0 else ""


def grab(env, display, path, geometry):
    x, y, w, h = geometry
    run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", f"{w}x{h}",
         "-i", f"{display}+{x},{y}", "-frames:v", "1", path], env)
    raw = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         check=True, capture_output=True, timeout=60).stdout
    return lambda px, py: tuple(raw[(py * w + px) * 3:(py * w + px) * 3 + 3])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--marlune", required=True)
    parser.add_argument("--seed", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--shots", required=True)
    opts = parser.parse_args()
    work = tempfile.mkdtemp(prefix="marlune-e2e-")
    fixture_logs = []
    try:
        env = dict(os.environ)
        for name, sub in [("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"),
                          ("XDG_DATA_HOME", "data"), ("XDG_RUNTIME_DIR", "run")]:
            env[name] = os.path.join(work, sub)
            os.makedirs(env[name], mode=0o700)
        env.pop("WAYLAND_DISPLAY", None)
        env["QT_QPA_PLATFORM"] = "xcb"

        # A private X server on a free display.
        read_fd, write_fd = os.pipe()
        start(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1400x900x24", "-nolisten", "tcp"],
              pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
        os.close(write_fd)
        display = ":" + os.read(read_fd, 16).decode().strip()
        env["DISPLAY"] = display

        # The audio stream and the provider whose channels point at it.
        audio = start([sys.executable, os.path.join(opts.source, "tests/fixtures/playback/stream_server.py"),
                       "--dir", os.path.join(work, "media"), "--seconds", "30"],
                      stdin=subprocess.PIPE, stdout=subprocess.PIPE)  # it ends when its stdin closes
        audio_port = first_line(audio)
        provider = start([sys.executable, os.path.join(opts.source, "tests/fixtures/sources/fixture_server.py")],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        base = f"http://127.0.0.1:{first_line(provider)}"
        fixture_logs += [("provider", base + "/__requests"), ("audio", f"http://127.0.0.1:{audio_port}/_requests")]
        # The player asks the provider for each channel's transport stream: the fixture's tone.
        with open(os.path.join(work, "media", "tone.ts"), "rb") as f:
            tone = base64.b64encode(f.read()).decode("ascii")
        post(base + "/__config", {
            "categories": [{"category_id": "1", "category_name": "SiriusXM | Hits"}],
            "streams": {"1": [{"stream_id": sid, "name": name} for sid, name in LINEUP]},
            "routes": {f"/live/user/pass/{sid}.ts": {"bodyBase64": tone, "contentType": "video/mp2t"}
                       for sid, _ in LINEUP},
        })
        run([opts.seed, base, "user", "pass"], env)

        audio_file = os.path.join(work, "audio.wav")
        app_env = dict(env, MARLUNE_TEST_AUDIO_FILE=audio_file)
        log = open(os.path.join(work, "marlune.log"), "w")
        app = start([opts.marlune], env=app_env, stdout=log, stderr=subprocess.STDOUT)

        window = wait_for("the window", lambda: run(["xdotool", "search", "--onlyvisible", "--name", "^Marlune$"],
                                                    env, check=False).stdout.split())[0]
        run(["xdotool", "windowmove", "--sync", window, "0", "0"], env, check=False)
        run(["xdotool", "windowsize", "--sync", window, "1100", "700"], env, check=False)
        run(["xdotool", "windowactivate", "--sync", window], env, check=False)  # needs a window manager
        run(["xdotool", "windowfocus", "--sync", window], env, check=False)
        geometry = (0, 0, 1100, 700)

        # The list column of the three-column layout: sidebar 200 + divider, header 52, search bar 10 + 42 + 6,
        # the list's 10-point top margin, rows 64 high.
        row_y = lambda row: 52 + 58 + 10 + 64 * row + 32
        list_x = 201 + 170
        shot = os.path.join(opts.shots, "e2e-window-before.png")
        os.makedirs(opts.shots, exist_ok=True)
        # The provider's channels arrive: the first row is no longer the ground colour.
        ground = None

        def rows_shown():
            nonlocal ground
            pixel = grab(env, display, shot, geometry)
            ground = pixel(list_x, 52 + 58 + 4)
            return any(pixel(x, row_y(0)) != ground for x in range(list_x - 150, list_x + 100, 4))
        wait_for("the channel rows", rows_shown)

        before = grab(env, display, shot, geometry)
        row_pixels = lambda pixel: [pixel(x, row_y(0) + dy) for x in range(205, 540, 3) for dy in (-20, 0, 20)]
        idle_row = row_pixels(before)
        run(["xdotool", "mousemove", "--sync", str(list_x), str(row_y(0)), "click", "1"], env)
        wait_for("audio bytes", lambda: os.path.exists(audio_file) and os.path.getsize(audio_file) > 100_000)
        wait_for("Playing", lambda: playerctl(env, "status") == "Playing")
        title = playerctl(env, "metadata", "xesam:title")
        names = [name for _, name in LINEUP]
        assert any(name in title for name in names) or any(
            name in playerctl(env, "metadata", "xesam:artist") for name in names), title

        # The playing row is drawn differently from before (highlight, accent title, playing marker).
        def highlighted():
            pixel = grab(env, display, os.path.join(opts.shots, "e2e-window-playing.png"), geometry)
            changed = sum(1 for a, b in zip(idle_row, row_pixels(pixel)) if a != b)
            return changed > 20
        wait_for("the playing row's highlight", highlighted, timeout=30)

        # Ctrl+F and a name: one row stays.
        run(["xdotool", "key", "ctrl+f"], env)
        time.sleep(0.1)
        run(["xdotool", "type", "--delay", "50", "Octane"], env)

        def filtered():
            pixel = grab(env, display, os.path.join(opts.shots, "e2e-window-search.png"), geometry)
            return all(pixel(x, row_y(1)) == ground for x in range(list_x - 150, list_x + 100, 4))
        wait_for("the search to narrow the list", filtered, timeout=30)

        # Escape leaves the field; Space stops what plays.
        run(["xdotool", "key", "Escape"], env)
        run(["xdotool", "key", "space"], env)
        wait_for("Stopped", lambda: playerctl(env, "status") in ("Stopped", ""), timeout=30)
        print("e2e: played", title, "and stopped")
        return 0
    except Exception:
        for name, url in fixture_logs:
            try:
                seen = json.loads(urllib.request.urlopen(url, timeout=10).read())
                sys.stderr.write(name + " saw: " + " ".join(str(r.get("path", r.get("target", r)))[:120] for r in seen[-12:]) + "\n")
            except Exception as error:  # the log is a help for reading a failure, nothing more
                sys.stderr.write(f"{name}: no request log ({error})\n")
        log_path = os.path.join(work, "marlune.log")
        if os.path.exists(log_path):
            sys.stderr.write(open(log_path).read()[-4000:])
        raise
    finally:
        stop_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
