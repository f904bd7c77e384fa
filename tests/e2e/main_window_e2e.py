#!/usr/bin/env python3
"""The real program as a user runs it, by keyboard alone: its own network namespace with only loopback
(see e2e_session.seal), Xvfb, the test's own session bus, a temporary home, the provider fixture with a
real audio stream, and `marlune` started with a provider login saved in its own files. The test waits
for the window and its channel rows, then only presses keys: Ctrl+F to the search field, Tab to the
channel list, Down to mark a row and Return to play it. It checks that libVLC writes audio bytes (file
output through MARLUNE_TEST_AUDIO_FILE), that `playerctl -p marlune` reports Playing with the channel's
name, that the playing row is highlighted on screen, that typing in the search field filters the list,
that Space stops playback, and that the radio directory (the fixture too) was never asked, its tab
never shown. It ends every process it started.

    python3 main_window_e2e.py --marlune build/.../marlune \
        --seed build/.../e2e_seed_settings --source . --shots build/screenshots
"""
import argparse
import os
import shutil
import subprocess
import sys
import json
import tempfile
import urllib.request

from e2e_session import (seal, LINEUP, grab, playerctl, print_app_log, print_request_logs, private_env, run,
                         show_window, start, start_display, start_provider, stop_all, wait_for)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--marlune", required=True)
    parser.add_argument("--seed", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--shots", required=True)
    opts = parser.parse_args()
    seal("the main window end-to-end test")
    work = tempfile.mkdtemp(prefix="marlune-e2e-")
    fixture_logs = []
    try:
        env = private_env(work)
        env["DISPLAY"] = display = start_display()
        base, fixture_logs = start_provider(opts.source, work)
        run([opts.seed, base, "user", "pass"], env)

        audio_file = os.path.join(work, "audio.wav")
        # QSG_INFO: the scene graph says which backend it loaded (the software one: Xvfb's OpenGL is llvmpipe).
        # The provider fixture is the radio directory too: the window never shows the radio tab, so it
        # must never be asked.
        app_env = dict(env, MARLUNE_TEST_AUDIO_FILE=audio_file, QSG_INFO="1", MARLUNE_RADIO_BROWSER_BASE_URL=base)
        log_path = os.path.join(work, "marlune.log")
        log = open(log_path, "w")
        app = start([opts.marlune], env=app_env, stdout=log, stderr=subprocess.STDOUT)

        show_window(env, 1100, 700)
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
        with open(log_path, errors="replace") as f:
            assert "Loading backend software" in f.read(), "the window draws through OpenGL on a CPU rasteriser"

        before = grab(env, display, shot, geometry)
        row_pixels = lambda pixel: [pixel(x, row_y(0) + dy) for x in range(205, 540, 3) for dy in (-20, 0, 20)]
        idle_row = row_pixels(before)

        # Keys only: Ctrl+F puts the keyboard in the search field, Tab moves it on to the channel list,
        # Down marks the list's first row and Return plays it.
        run(["xdotool", "key", "ctrl+f"], env)
        run(["xdotool", "key", "Tab"], env)
        marked = None

        def first_row_marked():
            nonlocal marked
            marked = row_pixels(grab(env, display, os.path.join(opts.shots, "e2e-window-keyboard.png"), geometry))
            return sum(1 for a, b in zip(idle_row, marked) if a != b) > 5
        run(["xdotool", "key", "Down"], env)
        wait_for("the keyboard's mark on the first row", first_row_marked, timeout=30)
        run(["xdotool", "key", "Return"], env)
        wait_for("audio bytes", lambda: os.path.exists(audio_file) and os.path.getsize(audio_file) > 100_000)
        wait_for("Playing", lambda: playerctl(env, "status") == "Playing")
        title = playerctl(env, "metadata", "xesam:title")
        names = [name for _, name in LINEUP]
        assert any(name in title for name in names) or any(
            name in playerctl(env, "metadata", "xesam:artist") for name in names), title

        # The playing row is drawn differently from the keyboard's mark alone (accent title, bars).
        def highlighted():
            pixel = grab(env, display, os.path.join(opts.shots, "e2e-window-playing.png"), geometry)
            changed = sum(1 for a, b in zip(marked, row_pixels(pixel)) if a != b)
            return changed > 20
        wait_for("the playing row's highlight", highlighted, timeout=30)

        # Ctrl+F and a name: one row stays.
        run(["xdotool", "key", "ctrl+f"], env)
        run(["xdotool", "type", "--delay", "50", "Octane"], env)

        def filtered():
            pixel = grab(env, display, os.path.join(opts.shots, "e2e-window-search.png"), geometry)
            return all(pixel(x, row_y(1)) == ground for x in range(list_x - 150, list_x + 100, 4))
        wait_for("the search to narrow the list", filtered, timeout=30)

        # Escape leaves the field; Space stops what plays.
        run(["xdotool", "key", "Escape"], env)
        run(["xdotool", "key", "space"], env)
        wait_for("Stopped", lambda: playerctl(env, "status") in ("Stopped", ""), timeout=30)
        seen = json.loads(urllib.request.urlopen(base + "/__requests", timeout=30).read())
        directory = [r["target"] for r in seen if r.get("target", "").startswith("/json/")]
        assert not directory, f"the radio directory was asked with its tab never shown: {directory}"
        print("e2e: played", title, "and stopped")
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
