#!/usr/bin/env python3
"""The real program with settings files a crash, another program or the system left behind, in the
test's own network and mount namespaces with their own session bus (see e2e_session.seal; skipped
where namespaces are refused). The home holds a provider login (seeded as the app saves it) whose
settings.json was then cut in half, and a whole copy of the settings left under a save's temporary
name an hour ago. At start the cut file is kept aside, owner-only and byte for byte, under a dated
name; the leftover copy is gone; the window shows the notice (its banner grey at the top, gone on a
click) and still knows the login from the synchronised copy. Then the config folder is made
read-only: a channel played from the provider fixture cannot be remembered, the log names the real
cause once, and the window says the folder is not writable.

    python3 settings_files_e2e.py --marlune build/.../marlune --seed build/.../e2e_seed_settings \\
        --source . --shots build/screenshots
"""
import argparse
import glob
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_session import (grab, print_app_log, print_request_logs, private_env, run, seal,  # noqa: E402
                         show_window, start, start_display, start_provider, stop_all, wait_for)

GEOMETRY = (0, 0, 1100, 700)
# The banner column: 12 points below the window's top, centred; its banners are 10 + text + 10 high.
BANNER = (550, 12 + 10)
# The first channel row of the three-column layout (see main_window_e2e.py).
ROW = (201 + 170, 52 + 58 + 10 + 32)


def is_banner_grey(pixel):
    """The settings files' banner: grey (72, 72, 74) at 0.9 over the window, across its middle."""
    def grey(x):
        r, g, b = pixel(x, BANNER[1])
        return 40 < max(r, g, b) < 110 and max(r, g, b) - min(r, g, b) < 12
    return all(grey(x) for x in range(BANNER[0] - 100, BANNER[0] + 101, 20))


def click(env, x, y):
    """Clicks there, then moves the pointer out of the way of the screen checks."""
    run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env)
    run(["xdotool", "mousemove", "--sync", "5", str(GEOMETRY[3] - 5)], env)


def start_app(opts, env, log_path):
    app = start([opts.marlune], env=env, stdout=open(log_path, "w"), stderr=subprocess.STDOUT)
    show_window(env, *GEOMETRY[2:])
    return app


def stop_app(app):
    app.terminate()
    app.wait(timeout=60)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--marlune", required=True)
    parser.add_argument("--seed", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--shots", required=True)
    opts = parser.parse_args()
    # A mount namespace of its own too: the config folder is made read-only by a bind mount.
    seal("the settings files end-to-end test", mount=True)

    work = tempfile.mkdtemp(prefix="marlune-settings-e2e-")
    fixture_logs = []
    logs = []
    try:
        env = private_env(work)
        env["DISPLAY"] = display = start_display()
        base, fixture_logs = start_provider(opts.source, work)
        run([opts.seed, base, "user", "pass"], env)
        folder = os.path.join(env["XDG_CONFIG_HOME"], "marlune")
        settings = os.path.join(folder, "settings.json")
        with open(settings, "rb") as f:
            whole = f.read()
        cut = whole[:len(whole) // 2]
        with open(settings, "wb") as f:
            f.write(cut)
        leftover = settings + ".ushxQl"
        with open(leftover, "wb") as f:
            f.write(whole)
        hour_ago = time.time() - 3600
        os.utime(leftover, (hour_ago, hour_ago))
        os.makedirs(opts.shots, exist_ok=True)

        # 1. A settings file that cannot be read, and a leftover copy of a save.
        logs.append(os.path.join(work, "damaged.log"))
        app = start_app(opts, env, logs[-1])
        kept = glob.glob(settings + ".unreadable-*")
        assert len(kept) == 1 and re.search(r"\.unreadable-\d{4}-\d\d-\d\dT\d{6}Z$", kept[0]), kept
        assert open(kept[0], "rb").read() == cut, "the kept copy is the file as it was"
        assert stat.S_IMODE(os.stat(kept[0]).st_mode) == 0o600, oct(os.stat(kept[0]).st_mode)
        assert not os.path.exists(leftover), "the leftover copy of a save is swept at start"
        shot = os.path.join(opts.shots, "e2e-settings-kept-aside.png")
        wait_for("the settings files' banner", lambda: is_banner_grey(grab(env, display, shot, GEOMETRY)))
        # The login came back from the synchronised copy: the provider's channels fill the list.
        ground = grab(env, display, shot, GEOMETRY)(ROW[0], 52 + 58 + 4)
        wait_for("the channel rows", lambda: any(
            grab(env, display, shot, GEOMETRY)(x, ROW[1]) != ground for x in range(ROW[0] - 150, ROW[0] + 100, 4)))
        click(env, *BANNER)
        wait_for("the banner to go on a click", lambda: not is_banner_grey(
            grab(env, display, os.path.join(opts.shots, "e2e-settings-dismissed.png"), GEOMETRY)), timeout=30)
        stop_app(app)

        # 2. A config folder that cannot be written.
        subprocess.run(["mount", "--bind", folder, folder], check=True)
        subprocess.run(["mount", "-o", "remount,bind,ro", folder], check=True)
        before = {name: open(os.path.join(folder, name), "rb").read() for name in os.listdir(folder)
                  if os.path.isfile(os.path.join(folder, name))}
        logs.append(os.path.join(work, "read-only.log"))
        app = start_app(opts, env, logs[-1])
        shot = os.path.join(opts.shots, "e2e-settings-read-only.png")
        wait_for("the channel rows", lambda: any(
            grab(env, display, shot, GEOMETRY)(x, ROW[1]) != ground for x in range(ROW[0] - 150, ROW[0] + 100, 4)))
        click(env, *ROW)
        wait_for("the settings files' banner", lambda: is_banner_grey(grab(env, display, shot, GEOMETRY)))
        with open(logs[-1], errors="replace") as f:
            text = f.read()
        assert "locked by another writer" not in text, text[-2000:]
        causes = re.findall(r"Can't save settings\.json: (.*)", text)
        assert causes == ["Read-only file system"], causes
        after = {name: open(os.path.join(folder, name), "rb").read() for name in before}
        assert after == before, "nothing in the read-only folder changed"
        stop_app(app)
        print("e2e: kept", os.path.basename(kept[0]), "aside; the read-only folder said once:", causes[0])
        return 0
    except Exception:
        print_request_logs(fixture_logs)
        for path in logs:
            print_app_log(path)
        raise
    finally:
        stop_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
