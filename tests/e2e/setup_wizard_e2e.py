#!/usr/bin/env python3
"""A first run of the real program, set up the way a new user does it: its own network namespace
with only loopback (see e2e_session.seal), Xvfb, the test's own session bus, an empty temporary home
and the provider fixture with a real audio stream. The setup wizard shows by itself; xdotool types the
fixture provider's address without its http:// and the login, and runs the connection test, which
fails; the wizard's last page then says the provider is not working (a coral symbol, not the cyan
tick), "Start Listening" asks first (Escape keeps the wizard open), and "Edit Details" leads back to
the credentials, where the failure's "Add http://" mends the address, which passes the test, and
the last page is all set. Finishing fills the channel list and a clicked channel plays (libVLC
writes audio bytes to MARLUNE_TEST_AUDIO_FILE). Then a window icon picked in Settings > App changes
the window's _NET_WM_ICON (read with xprop), and after a restart with the same home the window still
shows the picked icon, not the default one. Every process started is ended. Where namespaces are
refused the test is skipped (exit status 77) with the reason.

    python3 setup_wizard_e2e.py --marlune build/.../marlune --source . --shots build/screenshots
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_session as e2e  # noqa: E402  (the shared process, wait and screen helpers)

LINEUP = [(101, "Hits 1"), (102, "The Pulse"), (103, "Octane")]
WINDOW = (0, 0, 1100, 700)

# Where things are in a 1100 x 700 window (points; the sheets are centred and sized by the window).
# The wizard: 560 wide, 660 high, from (270, 20).
WIZARD_PRIMARY = (745, 643)        # the primary button, rightmost in the footer on every step
WIZARD_PAGE = (300, 60, 500, 480)  # x, y, w, h of the page above the footer
WIZARD_URL_FIELD = (550, 163)
WIZARD_TEST_BUTTON = (550, 318)
WIZARD_TEST_RESULT = (295, 340, 300, 20)  # the line under the test button ("Found 1 ...")
WIZARD_BACK = (320, 643)           # "Back" / "Edit Details", leftmost in the footer of a first run
WIZARD_FIX = (358, 393)            # "Add http://" under the two-line failure of an address without scheme
WIZARD_URL_TEXT = (300, 140, 300, 26)  # the text in the address field
WIZARD_DONE_SYMBOL = (514, 52, 72, 72)  # x, y, w, h of the last page's big symbol
WIZARD_BESIDE = (0, 20, 260, 660)  # the window left of the wizard (the sidebar), dimmed while it shows
CORAL = (0xE5, 0x48, 0x4D)         # the light look's coral and cyan
CYAN = (0x6D, 0x31, 0xE8)
# The settings window: 620 wide, 660 high, from (240, 20).
SETTINGS_BUTTON = (1072, 25)         # the toolbar's gear
SETTINGS_TEST = (285, 440)           # "Test Primary Connection", accent filled once a provider is stored
SETTINGS_APP_TAB = (778, 104)
SETTINGS_PAGE = (260, 130, 580, 480)  # the page area between the tabs and the footer
SETTINGS_ICON = (387, 410)            # "Dark", the second window icon, at the end of the App page
# The list column of the three-column layout (see main_window_e2e.py).
ROW_Y = lambda row: 52 + 58 + 10 + 64 * row + 32  # noqa: E731
LIST_X = 201 + 170


def window_icon(env, window):
    result = e2e.run(["xprop", "-id", window, "_NET_WM_ICON"], env, check=False)
    text = result.stdout.strip()
    return text if "=" in text else ""


def click(env, at):
    e2e.run(["xdotool", "mousemove", "--sync", str(at[0]), str(at[1]), "click", "1"], env)


def region(pixel, area, step=4):
    x, y, w, h = area
    return [pixel(px, py) for px in range(x, x + w, step) for py in range(y, y + h, step)]


def accent(pixel, at):
    r, g, b = pixel(*at)
    return b > 180 and b > r + 60


def shows(pixel, area, colour, tolerance=40):
    return any(all(abs(c - w) <= tolerance for c, w in zip(p, colour)) for p in region(pixel, area, 2))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--marlune", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--shots", required=True)
    opts = parser.parse_args()
    e2e.seal("the setup wizard end-to-end test")
    work = tempfile.mkdtemp(prefix="marlune-wizard-e2e-")
    os.makedirs(opts.shots, exist_ok=True)
    shot = lambda name: os.path.join(opts.shots, "e2e-wizard-" + name + ".png")  # noqa: E731
    fixture_logs = []
    log_path = os.path.join(work, "marlune.log")
    try:
        env = e2e.private_env(work)

        env["DISPLAY"] = display = e2e.start_display()
        grab = lambda name: e2e.grab(env, display, shot(name), WINDOW)  # noqa: E731

        # The audio stream and the provider whose channels point at it.
        base, fixture_logs = e2e.start_provider(opts.source, work)

        def provider_targets():
            seen = json.loads(urllib.request.urlopen(base + "/__requests", timeout=30).read())
            return [r.get("target", r.get("path", "")) for r in seen]

        audio_file = os.path.join(work, "audio.wav")
        app_env = dict(env, MARLUNE_TEST_AUDIO_FILE=audio_file)
        log = open(log_path, "w")
        app = e2e.start([opts.marlune], env=app_env, stdout=log, stderr=subprocess.STDOUT)
        window = e2e.show_window(env, WINDOW[2], WINDOW[3])
        default_icon = e2e.wait_for("the window icon", lambda: window_icon(env, window))

        # The wizard shows by itself: its primary button (accent filled) sits in the footer.
        e2e.wait_for("the setup wizard", lambda: accent(grab("welcome"), WIZARD_PRIMARY))

        def advance(name, at=WIZARD_PRIMARY):
            before = region(grab(name + "-before"), WIZARD_PAGE)
            click(env, at)
            e2e.wait_for("the wizard's next page after " + name,
                         lambda: region(grab(name), WIZARD_PAGE) != before, timeout=30)

        advance("source-type")   # Welcome -> How are you connecting? (Xtream Codes is chosen)
        advance("details")       # -> Enter your details

        # The address as people often copy it, without http://, then Tab to the username and the
        # password. The test fails without asking the provider anything.
        click(env, WIZARD_URL_FIELD)
        e2e.run(["xdotool", "type", "--delay", "30", base[len("http://"):]], env)
        e2e.run(["xdotool", "key", "Tab"], env)
        e2e.run(["xdotool", "type", "--delay", "30", "user"], env)
        e2e.run(["xdotool", "key", "Tab"], env)
        e2e.run(["xdotool", "type", "--delay", "30", "pass"], env)
        untested = region(grab("typed"), WIZARD_TEST_RESULT)
        click(env, WIZARD_TEST_BUTTON)
        e2e.wait_for("the failed test's result line",
                     lambda: region(grab("failed"), WIZARD_TEST_RESULT) != untested, timeout=60)
        assert not any("player_api.php" in t for t in provider_targets()), "an address without scheme was asked"

        advance("backup")        # -> Add a backup service? (no)
        advance("names")         # -> Name your channels
        advance("custom")        # -> Custom playlists and stations
        advance("done-failed")   # -> the provider is not working yet
        e2e.wait_for("the failed last page's coral symbol",
                     lambda: shows(grab("done-failed"), WIZARD_DONE_SYMBOL, CORAL), timeout=30)
        assert not shows(grab("done-failed"), WIZARD_DONE_SYMBOL, CYAN), "the failed setup shows the all-set tick"

        # "Start Listening" asks first; Escape keeps the wizard.
        before = region(grab("confirm-before"), WIZARD_PAGE)
        click(env, WIZARD_PRIMARY)
        e2e.wait_for("the confirmation", lambda: region(grab("confirm"), WIZARD_PAGE) != before, timeout=30)
        e2e.run(["xdotool", "key", "Escape"], env)
        e2e.wait_for("the confirmation to close", lambda: region(grab("confirm-closed"), WIZARD_PAGE) == before,
                     timeout=30)

        # "Edit Details" goes back to the credentials; the failure's "Add http://" mends the address,
        # which then passes.
        advance("details-again", WIZARD_BACK)
        typed = region(grab("details-again"), WIZARD_URL_TEXT)
        click(env, WIZARD_FIX)
        e2e.wait_for("http:// in front of the address",
                     lambda: region(grab("mended"), WIZARD_URL_TEXT) != typed, timeout=30)
        retyped = region(grab("mended"), WIZARD_TEST_RESULT)
        click(env, WIZARD_TEST_BUTTON)
        e2e.wait_for("the connection test's request",
                     lambda: any("player_api.php" in t and "username=user" in t for t in provider_targets()),
                     timeout=60)
        e2e.wait_for("the connection test's result line",
                     lambda: region(grab("tested"), WIZARD_TEST_RESULT) != retyped, timeout=60)

        advance("backup-again")  # -> Add a backup service? (no)
        advance("names-again")
        advance("custom-again")
        advance("done")          # -> You're all set
        e2e.wait_for("the all-set tick", lambda: shows(grab("done"), WIZARD_DONE_SYMBOL, CYAN), timeout=30)
        dimmed = region(grab("done"), WIZARD_BESIDE)
        click(env, WIZARD_PRIMARY)  # Start Listening: saves and closes
        # Until a frame without the wizard is on screen its page passes for rows (it differs from the
        # list's ground too), and a click meant for a row would reach a list still loading. The dimming
        # beside the sheet goes with it.
        e2e.wait_for("the wizard to close", lambda: region(grab("closed"), WIZARD_BESIDE) != dimmed, timeout=60)

        # The channel list fills (the first row is no longer the ground colour) and a row plays.
        ground = None

        def rows_shown():
            nonlocal ground
            pixel = grab("channels")
            ground = pixel(LIST_X, 52 + 58 + 4)
            return any(pixel(x, ROW_Y(0)) != ground for x in range(LIST_X - 150, LIST_X + 100, 4))
        e2e.wait_for("the channel rows", rows_shown)
        click(env, (LIST_X, ROW_Y(0)))
        e2e.wait_for("audio bytes", lambda: os.path.exists(audio_file) and os.path.getsize(audio_file) > 100_000)
        e2e.wait_for("Playing", lambda: e2e.playerctl(env, "status") == "Playing")
        grab("playing")

        # Settings > App: pick a window icon; the window's icon changes at once.
        click(env, SETTINGS_BUTTON)
        e2e.wait_for("the settings window", lambda: accent(grab("settings"), SETTINGS_TEST), timeout=30)
        before = region(grab("settings"), SETTINGS_PAGE)
        click(env, SETTINGS_APP_TAB)
        e2e.wait_for("the App page", lambda: region(grab("settings-app"), SETTINGS_PAGE) != before, timeout=30)
        # The icons are at the end of the page: scroll down until the page stops moving.
        e2e.run(["xdotool", "mousemove", "--sync", str(SETTINGS_PAGE[0] + 100), str(SETTINGS_PAGE[1] + 100)], env)
        last = None

        def scrolled_to_end():
            nonlocal last
            e2e.run(["xdotool", "click", "--repeat", "5", "--delay", "40", "5"], env)
            now = region(grab("settings-app"), SETTINGS_PAGE)
            done, last = now == last, now
            return done
        e2e.wait_for("the end of the App page", scrolled_to_end, timeout=60)
        click(env, SETTINGS_ICON)
        picked = e2e.wait_for("a new window icon",
                              lambda: (lambda icon: icon if icon and icon != default_icon else "")(
                                  window_icon(env, window)), timeout=30)
        grab("icon-picked")
        e2e.run(["xdotool", "key", "Escape"], env)

        # A restart with the same home shows the picked icon again, from the first mapping on.
        app.send_signal(signal.SIGTERM)
        app.wait(timeout=60)
        app = e2e.start([opts.marlune], env=app_env, stdout=log, stderr=subprocess.STDOUT)
        window = e2e.find_window(env)
        restarted = e2e.wait_for("the window icon after the restart", lambda: window_icon(env, window))
        assert restarted == picked, "the picked icon is not shown after a restart"
        assert restarted != default_icon
        e2e.show_window(env, WINDOW[2], WINDOW[3])
        grab("restarted")
        print("e2e: set up through the wizard, played, picked a window icon that survived a restart")
        return 0
    except Exception:
        e2e.print_request_logs(fixture_logs)
        e2e.print_app_log(log_path)
        raise
    finally:
        e2e.stop_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
