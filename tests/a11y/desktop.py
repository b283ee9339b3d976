# A private desktop for the accessibility walk: Xvfb on a free display, a
# session D-Bus, the accessibility bus with its registry, tavik-server on
# 127.0.0.1 with the demo organisation, and tavik-client with accessibility
# forced on. Every process started here is stopped by its id in close().
import os
import random
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time


class PeerError(Exception):
    pass


class MissingPeer(PeerError):
    pass


class _Lines:
    """Reads the lines a starting peer writes on fd; fails when it exits or
    writes nothing within the time given (a bound, not a pause)."""

    def __init__(self, proc, fd, what):
        self.proc, self.fd, self.what, self.buf = proc, fd, what, b""

    def next(self, timeout):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buf:
            left = deadline - time.monotonic()
            if left <= 0:
                raise PeerError(f"{self.what}: no answer within {timeout} s")
            ready, _, _ = select.select([self.fd], [], [], left)
            if not ready:
                continue
            chunk = os.read(self.fd, 4096)
            if not chunk:
                raise PeerError(f"{self.what} ended (exit {self.proc.poll()}) before it was ready")
            self.buf += chunk
        line, self.buf = self.buf.split(b"\n", 1)
        return line.decode(errors="replace")


def _read_line(proc, fd, what, timeout):
    return _Lines(proc, fd, what).next(timeout)


class Desktop:
    def __init__(self, server, client, password="a11y-walk-1"):
        self.server_bin = server
        self.client_bin = client
        self.password = password
        self.tmp = tempfile.mkdtemp(prefix="tavik-a11y.")
        self.procs = []  # (name, Popen), stopped in reverse order
        self.env = dict(os.environ)
        for var in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            self.env.pop(var, None)
        self.port = 0
        self.client = None

    def _start(self, name, argv, **kw):
        p = subprocess.Popen(argv, env=self.env, **kw)
        self.procs.append((name, p))
        return p

    def start_display(self):
        for tool in ("Xvfb", "dbus-daemon", "gdbus", "/usr/libexec/at-spi-bus-launcher"):
            if not shutil.which(tool):
                raise MissingPeer(f"{tool} is missing (scripts/setup installs it)")
        # A display number of its own, away from the low ones other desktops
        # on the machine take first; a taken one makes Xvfb end at once.
        rng = random.Random()
        for _ in range(20):
            number = rng.randrange(50, 1000)
            if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            r, w = os.pipe()
            p = self._start("Xvfb", ["Xvfb", f":{number}", "-displayfd", str(w), "-screen", "0", "1280x900x24",
                                     "-nolisten", "tcp"], pass_fds=(w,),
                            stderr=open(os.path.join(self.tmp, "xvfb.log"), "wb"))
            os.close(w)
            try:
                display = _read_line(p, r, "Xvfb", 30)
            except PeerError:
                p.wait(10)
                continue
            finally:
                os.close(r)
            self.env["DISPLAY"] = ":" + display.strip()
            return
        raise PeerError("Xvfb found no free display")

    def start_buses(self):
        r, w = os.pipe()
        p = self._start("dbus-daemon", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                        f"--address=unix:dir={self.tmp}", f"--print-address={w}"], pass_fds=(w,))
        os.close(w)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = _read_line(p, r, "dbus-daemon", 30).strip()
        os.close(r)
        # The launcher owns org.a11y.Bus on the session bus, starts the
        # accessibility bus and, on it, the registry.
        self._start("at-spi-bus-launcher", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Waits for the launcher to own its name (without starting a second
        # one by activation), then asks for the bus's address.
        wait = subprocess.run(["gdbus", "wait", "--session", "--timeout", "30", "org.a11y.Bus"], env=self.env,
                              capture_output=True, text=True, timeout=60)
        if wait.returncode != 0:
            raise PeerError(f"at-spi-bus-launcher did not start: {wait.stderr.strip()}")
        out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                              "--method", "org.a11y.Bus.GetAddress", "--timeout", "30"],
                             env=self.env, capture_output=True, text=True, timeout=60)
        if out.returncode != 0 or "unix:" not in out.stdout:
            raise PeerError(f"accessibility bus did not start: {out.stderr.strip()}")
        os.environ["DISPLAY"] = self.env["DISPLAY"]
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.env["DBUS_SESSION_BUS_ADDRESS"]
        for var in ("AT_SPI_BUS_ADDRESS",):
            os.environ.pop(var, None)

    def start_server(self):
        db = os.path.join(self.tmp, "demo.db")
        init = subprocess.run([self.server_bin, "--db", db, "--init-demo", "--demo-password", self.password],
                              env=self.env, capture_output=True, timeout=120)
        if init.returncode != 0:
            raise PeerError(f"tavik-server --init-demo failed: {init.stderr.decode()}")
        # A free port the client accepts (1 to 32767; the system's own picks
        # are 32768 and above): a taken one makes the server end at once.
        ready = re.compile(r"listening on 127\.0\.0\.1:(\d+)")
        rng = random.Random()
        for _ in range(20):
            port = rng.randrange(20000, 32768)
            p = self._start("tavik-server", [self.server_bin, "--db", db, "--listen", f"127.0.0.1:{port}"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            lines = _Lines(p, p.stdout.fileno(), "tavik-server")
            try:
                deadline = time.monotonic() + 60
                while not self.port:
                    line = lines.next(max(1, deadline - time.monotonic()))
                    m = ready.search(line)
                    if m:
                        self.port = int(m.group(1))
            except PeerError:
                p.wait(10)
                continue
            break
        if not self.port:
            raise PeerError("tavik-server found no free port")
        # The server goes on writing its log: drain it so that it never blocks.
        self.procs.insert(0, ("server log", subprocess.Popen(
            ["cat"], stdin=p.stdout, stdout=open(os.path.join(self.tmp, "server.log"), "wb"))))

    def start_client(self, *args):
        config = os.path.join(self.tmp, "config")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "user.ini"), "w") as f:
            f.write("[Software]\ntavik\\Login\\HostName=127.0.0.1\n"
                    f"tavik\\Login\\ServerPort={self.port}\n")
        env = dict(self.env)
        env.update({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_QPA_PLATFORM": "xcb", "TAVIK_CONFIG_DIR": config})
        log = open(os.path.join(self.tmp, "client.log"), "wb")
        # The client holds the write end of a pipe: its end (a crash too)
        # hangs the pipe up, which ends any wait at once.
        r, w = os.pipe()
        self.client = subprocess.Popen([self.client_bin, *args], env=env, stdout=log, stderr=subprocess.STDOUT,
                                       pass_fds=(w,))
        os.close(w)
        self.client_gone_fd = r
        self.procs.append(("tavik-client", self.client))
        return self.client

    def logs(self):
        """The peers' logs, for a failure report."""
        out = []
        for name in ("xvfb.log", "client.log"):
            try:
                with open(os.path.join(self.tmp, name), "rb") as f:
                    out.append(f"--- {name}\n" + f.read().decode(errors="replace")[-3000:])
            except OSError:
                pass
        return "\n".join(out)

    def client_log(self):
        try:
            with open(os.path.join(self.tmp, "client.log"), "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    def close(self):
        for name, p in reversed(self.procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)
