#!/usr/bin/env python3
"""A library song played by the real program: its own network namespace with only loopback
(see e2e_session.seal), Xvfb, the test's own session bus, a temporary home, the packaged supysonic server with a small generated library on
127.0.0.1, and `marlune` started with the server's address saved in its settings (the server's plain
password login comes in as the fallback login of the runtime configuration). The test opens the
library tab, the Songs tile and plays the first song with clicks, then checks that libVLC writes the
song's audio (file output through MARLUNE_TEST_AUDIO_FILE) and that `playerctl -p marlune` reports
Playing. It ends every process it started.

    python3 library_e2e.py --marlune build/.../marlune \
        --seed build/.../e2e_seed_settings --source . --shots build/screenshots
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_session import (seal, grab, listening_port, playerctl, print_app_log, private_env, run, show_window, start,  # noqa: E402
                         start_display, stop_all, wait_for)

USER, PASSWORD = "dj", "s3cret & more"
WAIT = 120  # supysonic scans and starts slowly on a loaded machine


def supysonic(work, env):
    """Generates a library of three tagged ten-second songs, registers it and starts the server."""
    home = os.path.join(work, "supysonic")
    music = os.path.join(home, "music", "Quiet Band", "Calm Album")
    os.makedirs(music)
    with open(os.path.join(home, "supysonic.conf"), "w") as f:
        f.write(f"[base]\ndatabase_uri = sqlite:///{home}/library.db\n"
                f"[webapp]\ncache_dir = {home}/cache\nmount_webui = no\nlog_level = ERROR\n"
                f"[daemon]\nsocket = {home}/daemon.sock\n")
    server_env = dict(env, HOME=home)
    for track in (1, 2, 3):
        run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-t", "10", "-i", "sine=frequency=440:sample_rate=44100",
             "-ac", "2", "-c:a", "libmp3lame", "-b:a", "64k",
             "-metadata", f"title=Calm Song {track}", "-metadata", "artist=Quiet Band",
             "-metadata", "album=Calm Album", "-metadata", "genre=Ambient", "-metadata", f"track={track}",
             os.path.join(music, f"0{track}.mp3")], server_env, timeout=180)
    for args in (["user", "add", USER, "-p", PASSWORD], ["folder", "add", "library", os.path.join(home, "music")],
                 ["folder", "scan", "-f", "library"]):
        run(["supysonic-cli", *args], server_env, cwd=home, timeout=180)
    server = start(["supysonic-server", "-S", "waitress", "-h", "127.0.0.1", "-p", "0"], env=server_env, cwd=home,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    port = wait_for("supysonic to listen",
                    lambda: listening_port(server.pid) or (server.poll() is not None and -1), timeout=WAIT)
    if port < 0:
        raise AssertionError("supysonic-server ended")
    return f"http://127.0.0.1:{port}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--marlune", required=True)
    parser.add_argument("--seed", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--shots", required=True)
    opts = parser.parse_args()
    seal("the library end-to-end test")
    work = tempfile.mkdtemp(prefix="marlune-library-e2e-")
    try:
        env = private_env(work)

        env["DISPLAY"] = display = start_display()

        library = supysonic(work, env)
        # A provider login the window starts with (nothing answers it: the library is what this test uses).
        run([opts.seed, "http://127.0.0.1:9/", "user", "pass", library], env)

        audio_file = os.path.join(work, "audio.wav")
        app_env = dict(env, MARLUNE_TEST_AUDIO_FILE=audio_file,
                       MARLUNE_PERSONAL_SERVER_USER=USER, MARLUNE_PERSONAL_SERVER_PASS=PASSWORD)
        log = open(os.path.join(work, "marlune.log"), "w")
        start([opts.marlune], env=app_env, stdout=log, stderr=subprocess.STDOUT)

        show_window(env, 1100, 700)
        geometry = (0, 0, 1100, 700)
        os.makedirs(opts.shots, exist_ok=True)
        shot = lambda name: grab(env, display, os.path.join(opts.shots, f"e2e-library-{name}.png"), geometry)

        def click(x, y):
            run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env)

        # The sidebar's last tab is the library (sidebar 200 wide, rows 34 apart from 26).
        wait_for("the sidebar", lambda: shot("window")(*LIBRARY_TAB) != (0, 0, 0), timeout=WAIT)
        click(*LIBRARY_TAB)
        # The hub in the list column (x 201 to 541): two columns of tiles under the page's bar, the
        # Songs tile second in the left column, navy at its bottom.
        wait_for("the hub's tiles", lambda: max(shot("hub")(*SONGS_TILE_BOTTOM)) < 80, timeout=WAIT)
        click(*SONGS_TILE)
        # The Songs page: Play and Shuffle, then the song rows; the first row's cover tile differs
        # from the page's ground.
        def song_rows():
            pixel = shot("songs")
            return pixel(*FIRST_SONG_TILE) != pixel(FIRST_SONG_TILE[0], 660)
        wait_for("the song rows", song_rows, timeout=WAIT)
        click(*FIRST_SONG)
        wait_for("audio bytes", lambda: os.path.exists(audio_file) and os.path.getsize(audio_file) > 100_000,
                 timeout=WAIT)
        wait_for("Playing", lambda: playerctl(env, "status") == "Playing", timeout=WAIT)
        title = playerctl(env, "metadata", "xesam:title")
        assert "Calm Song" in title or "Calm Song" in playerctl(env, "metadata", "xesam:artist"), title
        shot("playing")
        print("library e2e: played", title)
        return 0
    except Exception:
        print_app_log(os.path.join(work, "marlune.log"))
        raise
    finally:
        stop_all()
        shutil.rmtree(work, ignore_errors=True)


LIBRARY_TAB = (80, 230)
SONGS_TILE = (290, 275)
SONGS_TILE_BOTTOM = (290, 318)
FIRST_SONG_TILE = (239, 189)
FIRST_SONG = (380, 189)

if __name__ == "__main__":
    sys.exit(main())
