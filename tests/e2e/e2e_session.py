"""What the end-to-end tests and the program's figures share: a network namespace of their own
(seal), the processes they start (ended by stop_all), a private home and X server, the fixture provider
with a real audio stream, and small helpers around xdotool, playerctl and screen grabs.

Run as a program, it seals any command the same way (for the tests written in shell):

    python3 e2e_session.py "the program test" -- xvfb-run -a bash program_test.sh build/.../marlune
"""
import base64
import fcntl
import json
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request

LINEUP = [(101, "Hits 1"), (102, "The Pulse"), (103, "Octane")]
SKIP = 77  # ctest's SKIP_RETURN_CODE of every end-to-end test
started = []
displays = []  # (Xvfb, its error output) of each start_display

SEALED = "MARLUNE_E2E_SEALED"
# Nothing listens on the discard port in a namespace of our own: a request there is refused at once.
UNUSED_ADDRESS = "127.0.0.1:9"
# Every outside address the program uses without being configured, pointed at that port. Tests that
# need one of them set it to their fixture (the environment wins over marlune.conf).
OFFLINE_ENDPOINTS = {
    "MARLUNE_RADIO_BROWSER_BASE_URL": "http://" + UNUSED_ADDRESS,
    "MARLUNE_APPLE_MUSIC_SEARCH_HOST": UNUSED_ADDRESS,
    "MARLUNE_SPOTIFY_SEARCH_HOST": UNUSED_ADDRESS,
    "MARLUNE_YOU_TUBE_SEARCH_HOST": UNUSED_ADDRESS,
}


def _namespace_problem(unshare):
    try:
        probe = subprocess.run(unshare + ["--", "true"], capture_output=True, text=True, timeout=60)
    except FileNotFoundError:
        return "unshare is not installed"
    return "" if probe.returncode == 0 else " ".join(unshare) + " was refused: " + probe.stderr.strip()


def _bring_up_loopback():
    # struct ifreq: the interface name, then the flags (SIOCGIFFLAGS / SIOCSIFFLAGS, IFF_UP).
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sH22x", b"lo", 0)
        flags = struct.unpack("16sH22x", fcntl.ioctl(s, 0x8913, request))[1]
        fcntl.ioctl(s, 0x8914, struct.pack("16sH22x", b"lo", flags | 0x1))


def sealed():
    """Whether this process sees no network but an up loopback interface."""
    if [name for _, name in socket.if_nameindex()] != ["lo"]:
        return False
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        flags = struct.unpack("16sH22x", fcntl.ioctl(s, 0x8913, struct.pack("16sH22x", b"lo", 0)))[1]
    return bool(flags & 0x1)


def seal(what, command=None, mount=False):
    """Runs `command` (by default this script again, with its arguments) in a network namespace of its
    own with only loopback up, on a session bus started inside it (a bus's abstract socket belongs to
    the namespace it was made in), with OFFLINE_ENDPOINTS in its environment; ends this process with
    the command's status. In the sealed run it returns at once. Where the machine refuses namespaces
    it says so and ends with SKIP. Its mount namespace gives it an X socket folder of its own: an X
    server left to pick its display in a network namespace takes :0 and no lock, and its socket file
    would lie in the shared /tmp, where another sealed test's server would replace or remove it
    (start_display names the display, which keeps the keyboard map apart too). `mount` is kept for the
    callers that also mount a private /run."""
    if os.environ.get(SEALED) == "1" and command is None:
        if not sealed():
            raise AssertionError("the sealed run still sees a network other than loopback")
        return
    unshare = ["unshare", "--net", "--mount", "--propagation", "private"]
    if os.geteuid() != 0:
        unshare.append("--map-root-user")  # root over the new namespaces only
    problem = _namespace_problem(unshare)
    if problem:
        print(f"SKIP: {what} runs the program in a network namespace of its own, which this machine "
              f"refuses: {problem}", flush=True)
        sys.exit(SKIP)
    print(f"{what}: the program runs in a network namespace of its own with only loopback up", flush=True)
    if command is None:
        command = [sys.executable, os.path.abspath(sys.argv[0]), *sys.argv[1:]]
    env = dict(os.environ, **{SEALED: "1"}, **OFFLINE_ENDPOINTS)
    inner = [sys.executable, os.path.abspath(__file__), "--loopback", "--", "dbus-run-session", "--", *command]
    sys.exit(subprocess.run(unshare + ["--", *inner], env=env).returncode)


def start(args, **kw):
    proc = subprocess.Popen(args, **kw)
    started.append(proc)
    return proc


def stop_all():
    for proc, errors in displays:
        if proc.poll() is not None:  # a display that went away says why
            errors.seek(0)
            sys.stderr.write(f"the X server ended by itself (status {proc.returncode}):\n"
                             + errors.read().decode(errors="replace")[-4000:] + "\n")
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


def run(args, env, check=True, cwd=None, timeout=60):
    return subprocess.run(args, env=env, check=check, capture_output=True, text=True, timeout=timeout, cwd=cwd)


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


def find_window(env):
    """Waits for the program's window and answers its id. A search that hangs (the X server busy with a
    program starting or ending on a loaded machine) counts as not found yet."""
    def search():
        try:
            return run(["xdotool", "search", "--onlyvisible", "--name", "^Marlune$"], env, check=False,
                       timeout=20).stdout.split()
        except subprocess.TimeoutExpired:
            return []
    return wait_for("the window", search)[0]


def show_window(env, width=1100, height=700):
    """Waits for the program's window, puts it at the screen's top left at the given size and gives it
    the keyboard (activating needs a window manager, so that step may do nothing); answers its id."""
    window = find_window(env)
    run(["xdotool", "windowmove", "--sync", window, "0", "0"], env, check=False)
    run(["xdotool", "windowsize", "--sync", window, str(width), str(height)], env, check=False)
    run(["xdotool", "windowactivate", "--sync", window], env, check=False)
    run(["xdotool", "windowfocus", "--sync", window], env, check=False)
    return window


def listening_port(pid):
    """The TCP port a process listens on (read from /proc), or 0."""
    inodes = set()
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
    except OSError:
        return 0
    for table in ("tcp", "tcp6"):
        try:
            with open(f"/proc/{pid}/net/{table}") as f:
                next(f)
                for line in f:
                    fields = line.split()
                    if fields[3] == "0A" and fields[9] in inodes:
                        return int(fields[1].split(":")[1], 16)
        except OSError:
            pass
    return 0


def private_env(work, name=""):
    """The environment of a program run in a temporary home under `work` (or `work`/`name`). Only a
    sealed run (see seal) may start the program."""
    if not sealed():
        raise AssertionError("call e2e_session.seal() first: the program must not reach outside this machine")
    env = dict(os.environ)
    for var, sub in [("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"),
                     ("XDG_DATA_HOME", "data"), ("XDG_RUNTIME_DIR", "run")]:
        env[var] = os.path.join(work, name, sub)
        os.makedirs(env[var], mode=0o700)
    env.pop("WAYLAND_DISPLAY", None)
    env["QT_QPA_PLATFORM"] = "xcb"
    return env


def start_display(size="1400x900x24", extra=()):
    """A private X server on a display no other running test uses, ready for clients; answers its name
    (":N"). In a network namespace of its own every display number looks free to Xvfb's own search,
    yet the compiled keyboard map (/var/lib/xkb/server-N.xkm) is shared by the whole machine: two
    servers on one number overwrite each other's map and one dies ("Failed to activate virtual core
    keyboard"). So the number is this process's own, and the lock file Xvfb takes for a named display
    (in the shared /tmp) moves us on when another server holds it. The server does not reset when its
    last client goes (-noreset): a reset drops the connections made meanwhile and compiles the map
    again. Its error output is kept for stop_all."""
    first = 1000 + os.getpid() % 20000
    for number in range(first, first + 50):
        errors = tempfile.TemporaryFile()
        read_fd, write_fd = os.pipe()
        proc = start(["Xvfb", f":{number}", "-displayfd", str(write_fd), "-screen", "0", size, "-nolisten", "tcp",
                      "-noreset", *extra], pass_fds=(write_fd,), stderr=errors)
        os.close(write_fd)
        answer = os.read(read_fd, 16).decode().strip()  # written once it accepts clients; nothing when it ended
        if answer:
            displays.append((proc, errors))
            # Stays open: a server that wrote its number again into a closed pipe would end.
            return ":" + answer
        os.close(read_fd)
        proc.wait(timeout=60)
    errors.seek(0)
    raise AssertionError(f"no X display from :{first} to :{first + 49} could be started; the last one said:\n"
                         + errors.read().decode(errors="replace")[-4000:])


def start_provider(source, work, seconds=30):
    """The audio stream and the provider whose channels (LINEUP) play it; answers the provider's
    address and the addresses of the two fixtures' request logs."""
    audio = start([sys.executable, os.path.join(source, "tests/fixtures/playback/stream_server.py"),
                   "--dir", os.path.join(work, "media"), "--seconds", str(seconds)],
                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)  # it ends when its stdin closes
    audio_port = first_line(audio)
    provider = start([sys.executable, os.path.join(source, "tests/fixtures/sources/fixture_server.py")],
                     stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    base = f"http://127.0.0.1:{first_line(provider)}"
    # The player asks the provider for each channel's transport stream: the fixture's tone.
    with open(os.path.join(work, "media", "tone.ts"), "rb") as f:
        tone = base64.b64encode(f.read()).decode("ascii")
    post(base + "/__config", {
        "categories": [{"category_id": "1", "category_name": "SiriusXM | Hits"}],
        "streams": {"1": [{"stream_id": sid, "name": name} for sid, name in LINEUP]},
        "routes": {f"/live/user/pass/{sid}.ts": {"bodyBase64": tone, "contentType": "video/mp2t"}
                   for sid, _ in LINEUP},
    })
    return base, [("provider", base + "/__requests"), ("audio", f"http://127.0.0.1:{audio_port}/_requests")]


def print_request_logs(logs):
    for name, url in logs:
        try:
            seen = json.loads(urllib.request.urlopen(url, timeout=10).read())
            sys.stderr.write(name + " saw: " + " ".join(str(r.get("path", r.get("target", r)))[:120] for r in seen[-12:]) + "\n")
        except Exception as error:  # the log is a help for reading a failure, nothing more
            sys.stderr.write(f"{name}: no request log ({error})\n")


def print_app_log(path):
    """The end of the program's log, for reading a failure."""
    if os.path.exists(path):
        sys.stderr.write(open(path).read()[-4000:])


if __name__ == "__main__":
    args = sys.argv[1:]
    if args[:2] == ["--loopback", "--"]:  # inside the new namespaces, before the session bus
        _bring_up_loopback()
        os.makedirs("/tmp/.X11-unix", mode=0o1777, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", "/tmp/.X11-unix"], check=True)
        os.execvp(args[2], args[2:])
    if len(args) < 3 or args[1] != "--":
        sys.exit('usage: e2e_session.py "WHAT IS TESTED" -- COMMAND [ARGS...]')
    seal(args[0], command=args[2:])
