#!/usr/bin/env python3
"""The real program plays a channel on a speaker picked in its room picker. Everything runs in a
private network namespace (the speakers' port 1400 and the stream server's 8765 are fixed): a private
system bus with avahi-daemon announcing a fake speaker at 127.0.0.2, the fake speaker itself, the
provider fixture with a real audio stream, Xvfb, and `marlune` started with a provider login and Sonos
output switched on. The test plays the first channel on this computer, opens the picker from the output
pill, ticks the room the picker found, presses Play, and checks that the speaker pulls a WAV stream
from the app and that playback on this computer stopped. Where namespaces are refused, the test is skipped (exit status 77) with the reason.
With --discovery-only the speaker refuses its topology, so the picker knows the room only from the service
browse (no uuid): its play starts at once, and must not be undone by the stop of this computer's playback.

    python3 speaker_picker_e2e.py --marlune build/.../marlune --seed build/.../e2e_seed_settings \
        --source . --shots build/screenshots [--discovery-only]
"""
import argparse
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_session import (LINEUP, first_line, grab, post, print_app_log, private_env, run, seal, show_window,  # noqa: E402
                         start, start_display, stop_all, wait_for)

SPEAKER = {"uuid": "RINCON_E2E01400", "name": "Kitchen", "host": "127.0.0.2", "port": 1400}
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_type="method_call"/>
    <allow send_destination="*"/><allow receive_sender="*"/>
  </policy>
</busconfig>
"""
AVAHI_CONFIG = """[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
"""
# Window 1100 x 700 at the origin. The output pill sits at the foot of the now-playing card; the picker
# sheet is 420 x 520, centred, and its content starts inside the popup's 12-point padding.
PILL = (820, 669)
SHEET = (340 + 12, 90 + 12, 420 - 24, 520 - 24)


def wait_for_output(proc, text, what, timeout=60):
    seen = b""
    deadline = time.monotonic() + timeout
    os.set_blocking(proc.stdout.fileno(), False)
    while time.monotonic() < deadline and text not in seen:
        chunk = proc.stdout.read()
        if chunk:
            seen += chunk
        elif proc.poll() is not None:
            break
        else:
            time.sleep(0.1)
    if text not in seen:
        raise AssertionError(f"{what} did not say {text!r}: {seen[-400:]!r}")
    # Keep draining so the helper never blocks on a full pipe.
    os.set_blocking(proc.stdout.fileno(), True)
    subprocess.Popen(["cat"], stdin=proc.stdout, stdout=subprocess.DEVNULL)


def start_avahi(work, env):
    """A private system bus and avahi-daemon on the loopback interface of this namespace."""
    subprocess.run(["ip", "link", "set", "lo", "multicast", "on", "up"], check=True)
    # avahi-daemon keeps its pid file and socket under /run: an empty one of our own.
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=0755", "tmpfs", "/run"], check=True)
    os.makedirs("/run/avahi-daemon")
    socket = os.path.join(work, "system_bus_socket")
    with open(os.path.join(work, "bus.conf"), "w") as f:
        f.write(BUS_CONFIG.format(socket=socket))
    with open(os.path.join(work, "avahi-daemon.conf"), "w") as f:
        f.write(AVAHI_CONFIG)
    bus = start(["dbus-daemon", "--nofork", "--config-file=" + os.path.join(work, "bus.conf"), "--print-address"],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    wait_for_output(bus, b"unix:path=", "dbus-daemon")
    env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + socket
    daemon = start(["avahi-daemon", "-f", os.path.join(work, "avahi-daemon.conf"), "--no-drop-root", "--no-chroot",
                    "--no-rlimits", "--debug"], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    wait_for_output(daemon, b"Server startup complete", "avahi-daemon")


def start_speaker(work, source, env, discovery_only):
    state = os.path.join(work, "household")
    os.makedirs(state)
    with open(os.path.join(state, "household.json"), "w") as f:
        json.dump({"rooms": [dict(SPEAKER, group=SPEAKER["uuid"])]}, f)
    if discovery_only:
        with open(os.path.join(state, SPEAKER["uuid"] + ".script.json"), "w") as f:
            json.dump({"fail": {"GetZoneGroupState": {"status": 500}}}, f)
    speaker = start([sys.executable, os.path.join(source, "tests/fixtures/sonos/fake_speaker.py"),
                     "--host", SPEAKER["host"], "--port", str(SPEAKER["port"]), "--uuid", SPEAKER["uuid"],
                     "--state", state], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    assert first_line(speaker) == SPEAKER["port"]
    host = "kitchen-e2e.local"
    for args in (["-a", "-R", host, SPEAKER["host"]],
                 ["-s", "-H", host, SPEAKER["uuid"] + "@" + SPEAKER["name"], "_sonos._tcp", str(SPEAKER["port"])]):
        publisher = start(["avahi-publish", *args], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        wait_for_output(publisher, b"Established", "avahi-publish")
    return state


def speaker_status(state):
    try:
        with open(os.path.join(state, SPEAKER["uuid"] + ".status.json")) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def speaker_actions(state):
    try:
        with open(os.path.join(state, SPEAKER["uuid"] + ".requests.jsonl")) as f:
            return [json.loads(line).get("action", "") for line in f if line.strip()]
    except (OSError, ValueError):
        return []


def switch_speakers_on(config_home):
    path = os.path.join(config_home, "marlune", "settings.json")
    with open(path) as f:
        stored = json.load(f)
    stored.setdefault("values", {})["sonosEnabled"] = True
    with open(path, "w") as f:
        json.dump(stored, f)


def click(env, x, y):
    run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--marlune", required=True)
    parser.add_argument("--seed", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--shots", required=True)
    parser.add_argument("--discovery-only", action="store_true")
    opts = parser.parse_args()
    # The speakers' port 1400 and the stream server's 8765 are fixed, and avahi-daemon needs a /run of
    # its own: network and mount namespaces.
    seal("the speaker picker end-to-end test", mount=True)

    work = tempfile.mkdtemp(prefix="marlune-speaker-e2e-")
    os.chmod(work, 0o755)
    state = None
    try:
        env = private_env(work)
        start_avahi(work, env)
        state = start_speaker(work, opts.source, env, opts.discovery_only)

        env["DISPLAY"] = display = start_display()

        audio = start([sys.executable, os.path.join(opts.source, "tests/fixtures/playback/stream_server.py"),
                       "--dir", os.path.join(work, "media"), "--seconds", "60"],
                      stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        first_line(audio)
        provider = start([sys.executable, os.path.join(opts.source, "tests/fixtures/sources/fixture_server.py")],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        base = f"http://127.0.0.1:{first_line(provider)}"
        with open(os.path.join(work, "media", "tone.ts"), "rb") as f:
            tone = base64.b64encode(f.read()).decode("ascii")
        # This computer plays the transport stream; the stream server asks for the channel's live HLS
        # playlist, whose one segment is the same tone.
        routes = {}
        for sid, _ in LINEUP:
            playlist = ("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:60\n#EXT-X-MEDIA-SEQUENCE:0\n"
                        f"#EXTINF:60.0,\n{sid}.ts\n")
            routes[f"/live/user/pass/{sid}.ts"] = {"bodyBase64": tone, "contentType": "video/mp2t"}
            routes[f"/live/user/pass/{sid}.m3u8"] = {"bodyBase64": base64.b64encode(playlist.encode()).decode(),
                                                     "contentType": "application/vnd.apple.mpegurl"}
        post(base + "/__config", {
            "categories": [{"category_id": "1", "category_name": "SiriusXM | Hits"}],
            "streams": {"1": [{"stream_id": sid, "name": name} for sid, name in LINEUP]},
            "routes": routes,
        })
        run([opts.seed, base, "user", "pass"], env)
        switch_speakers_on(env["XDG_CONFIG_HOME"])

        audio_file = os.path.join(work, "audio.wav")
        log = open(os.path.join(work, "marlune.log"), "w")
        start([opts.marlune], env=dict(env, MARLUNE_TEST_AUDIO_FILE=audio_file), stdout=log,
              stderr=subprocess.STDOUT)
        show_window(env, 1100, 700)
        geometry = (0, 0, 1100, 700)
        os.makedirs(opts.shots, exist_ok=True)

        # The first channel row (see main_window_e2e.py for the layout), played on this computer first.
        row_y, list_x = 52 + 58 + 10 + 32, 201 + 170
        prefix = os.path.join(opts.shots, "e2e-speakers-discovery" if opts.discovery_only else "e2e-speakers")
        shot = prefix + "-window.png"

        def rows_shown():
            pixel = grab(env, display, shot, geometry)
            ground = pixel(list_x, 52 + 58 + 4)
            return any(pixel(x, row_y) != ground for x in range(list_x - 150, list_x + 100, 4))
        wait_for("the channel rows", rows_shown)
        click(env, list_x, row_y)
        wait_for("audio bytes on this computer",
                 lambda: os.path.exists(audio_file) and os.path.getsize(audio_file) > 100_000)

        # The output pill of the now-playing card opens the picker, which looks for speakers at once.
        sheet_x, sheet_y, sheet_w, _ = SHEET
        sheet_shot = prefix + "-picker.png"
        grab(env, display, shot, geometry)
        click(env, *PILL)
        wait_for("the topology request of the speaker", lambda: "GetZoneGroupState" in speaker_actions(state))

        # Below the 44-point toolbar and the list's 12-point margin: the "Rooms" header (about 20 points with
        # its spacing), the first room row (44), then 14 points and the play button (44).
        room_y = sheet_y + 44 + 12 + 20 + 22
        play_y = room_y + 22 + 14 + 22

        def room_listed():
            # The room's symbol and name on the left of its row; the list below it is empty.
            pixel = grab(env, display, sheet_shot, geometry)
            return any(pixel(x, room_y) != pixel(x, room_y + 250) for x in range(sheet_x + 30, sheet_x + 110, 2))
        wait_for("the room in the picker", room_listed, timeout=60)
        untick = grab(env, display, sheet_shot, geometry)
        # The tick box at the row's right end (the pointer clicks the middle of the row).
        row = lambda pixel: [pixel(x, y) for x in range(sheet_x + sheet_w - 80, sheet_x + sheet_w - 10, 2)
                             for y in (room_y - 6, room_y, room_y + 6)]
        unticked_row = row(untick)
        click(env, sheet_x + sheet_w // 2, room_y)
        ticked_shot = prefix + "-picker-ticked.png"
        wait_for("the room's tick", lambda: row(grab(env, display, ticked_shot, geometry)) != unticked_row, timeout=30)
        click(env, sheet_x + sheet_w // 2, play_y)

        def wav_pulled():
            pulls = speaker_status(state).get("pulls", [])
            return pulls and pulls[-1].get("bytes", 0) > 44 + 176400 and pulls[-1]
        pull = wait_for("the speaker to pull the WAV stream", wav_pulled, timeout=120)
        head = base64.b64decode(pull.get("head", ""))
        assert head[:4] == b"RIFF" and head[8:12] == b"WAVE", head
        assert pull.get("uri", "").endswith(":8765/stream"), pull
        # The speakers took over: this computer's playback stopped when Play was pressed from idle.
        def local_stopped():
            before = os.path.getsize(audio_file)
            time.sleep(1)
            return os.path.getsize(audio_file) == before
        wait_for("playback on this computer to stop", local_stopped, timeout=30)
        actions = speaker_actions(state)
        assert "SetAVTransportURI" in actions and "Play" in actions, actions
        # Nothing took the speaker back off the stream: the last command was Play, and it still pulls.
        commands = [a for a in actions if not a.startswith("Get")]
        assert commands[-1] == "Play", commands
        pulled = pull["bytes"]
        wait_for("the speaker to go on pulling", lambda: (wav_pulled() or {}).get("bytes", 0) > pulled + 176400)
        if opts.discovery_only:
            assert "GetZoneGroupState" in actions and "BecomeCoordinatorOfStandaloneGroup" not in actions, actions
        grab(env, display, prefix + "-playing.png", geometry)
        print("e2e: the speaker pulled", pull["bytes"], "bytes of WAV from", pull["uri"])
        return 0
    except Exception:
        if state:
            sys.stderr.write("speaker saw: " + " ".join(speaker_actions(state)[-20:]) + "\n")
        print_app_log(os.path.join(work, "marlune.log"))
        raise
    finally:
        stop_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
