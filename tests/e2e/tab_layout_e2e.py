#!/usr/bin/env python3
"""The tab layout of the real program (`marlune --tab-layout`) as a user drives it: its own
network namespace with only loopback (see e2e_session.seal), Xvfb, the test's own session bus, a
temporary home and the fixture provider with a real audio stream, as in main_window_e2e.py. A click
on a row plays the channel and the mini player rises above the tab bar; a click on the mini player
opens the now-playing sheet over the window and Escape puts it away; the mini player's stop button stops (`playerctl -p marlune status`). It ends every
process it started.

    python3 tab_layout_e2e.py --marlune build/.../marlune \
        --seed build/.../e2e_seed_settings --source . --shots build/screenshots
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from e2e_session import (seal, grab, playerctl, print_app_log, print_request_logs, private_env, run, show_window,
                         start, start_display, start_provider, stop_all, wait_for)

WIDTH, HEIGHT = 420, 700
TAB_BAR = 76      # the bottom tab bar's height
MINI = 60         # the mini player's height in the Daylight looks


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--marlune", required=True)
    parser.add_argument("--seed", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--shots", required=True)
    opts = parser.parse_args()
    seal("the tab layout end-to-end test")
    os.makedirs(opts.shots, exist_ok=True)
    work = tempfile.mkdtemp(prefix="marlune-tabs-e2e-")
    fixture_logs = []
    try:
        env = private_env(work)
        env["DISPLAY"] = display = start_display("1024x768x24")
        base, fixture_logs = start_provider(opts.source, work)
        run([opts.seed, base, "user", "pass"], env)

        audio_file = os.path.join(work, "audio.wav")
        log = open(os.path.join(work, "marlune.log"), "w")
        start([opts.marlune, "--tab-layout"], env=dict(env, MARLUNE_TEST_AUDIO_FILE=audio_file),
              stdout=log, stderr=subprocess.STDOUT)
        show_window(env, WIDTH, HEIGHT)
        geometry = (0, 0, WIDTH, HEIGHT)
        shot = lambda name: grab(env, display, os.path.join(opts.shots, name), geometry)

        # The page header is 52 high; the first row's middle sits 10 + 32 below it.
        row_y = 52 + 10 + 32
        ground = None

        def rows_shown():
            nonlocal ground
            pixel = shot("e2e-tabs-before.png")
            ground = pixel(WIDTH // 2, 52 + 4)
            return any(pixel(x, row_y) != ground for x in range(20, 300, 4))
        wait_for("the channel rows", rows_shown)
        before = shot("e2e-tabs-before.png")
        mini_y = HEIGHT - TAB_BAR - MINI // 2

        # Nothing played before: the rows reach down to the tab bar.
        def mini_player(pixel):
            dark = sum(1 for x in range(70, 300, 3) if sum(pixel(x, mini_y - 22)) < 120)
            return dark > 0.8 * len(range(70, 300, 3))
        assert not mini_player(before), "a player bar before anything played"

        run(["xdotool", "mousemove", "--sync", "150", str(row_y), "click", "1"], env)
        wait_for("audio bytes", lambda: os.path.exists(audio_file) and os.path.getsize(audio_file) > 100_000)
        wait_for("Playing", lambda: playerctl(env, "status") == "Playing")
        wait_for("the mini player", lambda: mini_player(shot("e2e-tabs-playing.png")))
        playing = shot("e2e-tabs-playing.png")
        tab_bar = lambda pixel: [pixel(x, HEIGHT - TAB_BAR // 2) for x in range(10, WIDTH - 10, 5)]

        # A click on the mini player (not on its buttons) opens the now-playing sheet over the window.
        run(["xdotool", "mousemove", "--sync", "150", str(mini_y), "click", "1"], env)

        def sheet_shown():
            pixel = shot("e2e-tabs-now-playing.png")
            return sum(1 for a, b in zip(tab_bar(playing), tab_bar(pixel)) if a != b) > 20
        wait_for("the now-playing sheet", sheet_shown, timeout=30)
        run(["xdotool", "key", "Escape"], env)
        wait_for("the sheet to close", lambda: tab_bar(shot("e2e-tabs-after-sheet.png")) == tab_bar(playing),
                 timeout=30)

        # The mini player's centre button stops a live channel.
        run(["xdotool", "mousemove", "--sync", str(WIDTH - 12 - 22), str(mini_y), "click", "1"], env)
        wait_for("Stopped", lambda: playerctl(env, "status") in ("Stopped", ""), timeout=30)
        print("e2e: the tab layout played, showed the now-playing sheet and stopped")
        return 0
    except Exception:
        print_request_logs(fixture_logs)
        print_app_log(os.path.join(work, "marlune.log"))
        raise
    finally:
        stop_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
