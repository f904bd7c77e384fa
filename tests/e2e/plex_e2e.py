#!/usr/bin/env python3
"""Plex in the real program: its own network namespace with only loopback (see e2e_session.seal),
Xvfb, the test's own session bus, a temporary home, a fixture Plex media server (recorded bodies and a real MP3 tone), and `marlune`
started signed in to it on the Plex tab. The test clicks through the browser as a user does (the
"Music" library, the album "Blue Hours", the track "Morning"), and checks that libVLC writes audio
bytes, that `playerctl -p marlune` reports Playing with the track's title, that the server saw the
stream request with the token, and that the playing row is marked on screen.

    python3 plex_e2e.py --marlune build/.../marlune --seed build/.../e2e_seed_settings \
        --seed-plex build/.../e2e_seed_plex --source . --shots build/screenshots
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_session import (seal, grab, playerctl, print_app_log, private_env, run, show_window, start, start_display,  # noqa: E402
                         stop_all, wait_for)

TOKEN = "tok-e2e"
WIDTH, HEIGHT = 1100, 700


def media_server(source, media):
    """The fixture media server; answers the Plex library paths with the recorded bodies."""
    fixtures = os.path.join(source, "tests/fixtures/plex")
    for name in ("sections.json", "albums.json", "album_children.json"):
        shutil.copy(os.path.join(fixtures, name), media)
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=44100:duration=30", "-ac", "2", "-c:a", "libmp3lame",
                    "-b:a", "128k", os.path.join(media, "tone.mp3")], check=True, timeout=120)
    as_json = {"Content-Type": "application/json"}
    routes = {
        "/identity": {"body": "{}", "headers": as_json},
        "/library/sections": {"file": "sections.json", "headers": as_json},
        "/library/sections/1/all?type=9": {"file": "albums.json", "headers": as_json},
        "/library/metadata/201/children": {"file": "album_children.json", "headers": as_json},
        "/library/parts/101/file.mp3": {"file": "tone.mp3", "headers": {"Content-Type": "audio/mpeg"}},
    }
    routes_file = os.path.join(media, "routes.json")
    with open(routes_file, "w") as f:
        json.dump(routes, f)
    server = start([sys.executable, os.path.join(source, "tests/Marlune/support/recorded_server.py"),
                    "--root", media, "--routes", routes_file], stdout=subprocess.PIPE)
    port = int(server.stdout.readline().decode().strip())
    seen = []

    def drain():  # keeps the request log, and the pipe from filling up
        for line in server.stdout:
            text = line.decode(errors="replace").strip()
            if text.startswith("REQ "):
                seen.append(text.split(" ", 2)[-1])  # the path, with its query
    threading.Thread(target=drain, daemon=True).start()
    return f"http://127.0.0.1:{port}", seen


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--marlune", required=True)
    parser.add_argument("--seed", required=True)
    parser.add_argument("--seed-plex", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--shots", required=True)
    opts = parser.parse_args()
    seal("the Plex end-to-end test")
    work = tempfile.mkdtemp(prefix="marlune-plex-e2e-")
    seen = []
    try:
        env = private_env(work)

        env["DISPLAY"] = display = start_display()

        media = os.path.join(work, "media")
        os.makedirs(media)
        base, seen = media_server(opts.source, media)
        # A provider login (nothing answers there) so the window starts set up; Plex signed in.
        run([opts.seed, "http://127.0.0.1:9", "user", "pass"], env)
        run([opts.seed_plex, "Den", base, TOKEN], env)

        audio_file = os.path.join(work, "audio.wav")
        log = open(os.path.join(work, "marlune.log"), "w")
        start([opts.marlune], env=dict(env, MARLUNE_TEST_AUDIO_FILE=audio_file), stdout=log,
              stderr=subprocess.STDOUT)
        show_window(env, WIDTH, HEIGHT)
        os.makedirs(opts.shots, exist_ok=True)
        geometry = (0, 0, WIDTH, HEIGHT)

        def shot(name):
            return grab(env, display, os.path.join(opts.shots, f"e2e-plex-{name}.png"), geometry)

        def click(x, y):
            run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env)

        # The browser fills the list column of the three-column layout (after the 200-point sidebar);
        # its rows and cards are found as runs of pixels that differ from the ground below them.
        column_x = 201 + 170

        def runs(pixel, x):
            ground = pixel(x, HEIGHT - 2)
            found, top = [], None
            for y in range(52, HEIGHT - 1):
                if pixel(x, y) != ground:
                    top = y if top is None else top
                elif top is not None:
                    found.append((top, y - top))
                    top = None
            return found

        def block(name, x, low, high):
            """The first run at x between low and high pixels long (the level's card or list)."""
            def seen_on_screen():
                pixel = shot(name)
                return next((run for run in runs(pixel, x) if low <= run[1] <= high), None)
            return wait_for(name, seen_on_screen)

        # Home: one inset list of three rows 40 high ("Playlists", "Music", "Live Recordings").
        top, _ = block("home", column_x, 110, 130)
        click(column_x, top + 40 + 20)
        # Albums: two cards a row; "Blue Hours" is the first (artwork square and two lines).
        top, height = block("albums", column_x - 60, 150, 260)
        click(column_x - 60, top + height // 2)
        # Tracks of "Blue Hours": "Morning" (48 high with its artist), "Noon", "Bare".
        top, _ = block("tracks", column_x, 130, 150)
        idle = shot("tracks")
        row = [(x, top + dy) for x in range(column_x - 150, column_x + 150, 3) for dy in (6, 24, 42)]
        idle_row = [idle(x, y) for x, y in row]
        click(column_x, top + 24)

        wait_for("audio bytes", lambda: os.path.exists(audio_file) and os.path.getsize(audio_file) > 100_000)
        wait_for("Playing", lambda: playerctl(env, "status") == "Playing")
        title = playerctl(env, "metadata", "xesam:title")
        assert "Morning" in title, title
        streams = [p for p in seen if p.startswith("/library/parts/101/")]
        assert streams and all("X-Plex-Token=" + TOKEN in p for p in streams), streams

        def marked():
            pixel = shot("playing")
            return sum(1 for (x, y), before in zip(row, idle_row) if pixel(x, y) != before) > 20
        wait_for("the playing row's mark", marked, timeout=30)
        print("e2e: browsed to", title, "and played it")
        return 0
    except Exception:
        sys.stderr.write("media server saw: " + " ".join(seen[-12:]) + "\n")
        print_app_log(os.path.join(work, "marlune.log"))
        raise
    finally:
        stop_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
