# A private desktop for the tests that drive the real client through AT-SPI:
# Xvfb on a free display, a session D-Bus, the accessibility bus with its
# registry, tavik-server on 127.0.0.1 with the demo organisation, and one or
# more tavik-client processes with accessibility forced on, each with its own
# settings folder and home. Every process started here is stopped by its id
# in close().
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


# What would make the toolkit take the desktop of the machine for its own
# (its platform theme, native dialogs, the desktop's opener).
_DESKTOP_VARS = ("XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID",
                 "KDE_FULL_SESSION", "QT_QPA_PLATFORMTHEME", "BROWSER", "DEFAULT_BROWSER")


class Client:
    """One tavik-client process of the desktop: its settings folder, home and
    log, and the read end of a pipe that hangs up when the process ends."""

    def __init__(self, name, proc, gone_fd, config, home, log):
        self.name, self.proc, self.gone_fd = name, proc, gone_fd
        self.config, self.home, self.log = config, home, log

    @property
    def pid(self):
        return self.proc.pid

    def alive(self):
        return self.proc.poll() is None

    def log_text(self):
        try:
            with open(self.log, "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""


class Desktop:
    def __init__(self, server, client, password="a11y-walk-1", server_config=None):
        self.server_bin = server
        self.client_bin = client
        self.password = password
        # The text of a server settings file (--config), or None for the defaults.
        self.server_config = server_config
        self.clients = []  # every Client started, in order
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
        config = []
        if self.server_config is not None:
            path = os.path.join(self.tmp, "server.ini")
            with open(path, "w") as f:
                f.write(self.server_config)
            config = ["--config", path]
        init = subprocess.run([self.server_bin, *config, "--db", db, "--init-demo", "--demo-password", self.password],
                              env=self.env, capture_output=True, timeout=120)
        if init.returncode != 0:
            raise PeerError(f"tavik-server --init-demo failed: {init.stderr.decode()}")
        # A free port the client accepts (1 to 32767; the system's own picks
        # are 32768 and above): a taken one makes the server end at once.
        ready = re.compile(r"listening on 127\.0\.0\.1:(\d+)")
        rng = random.Random()
        for _ in range(20):
            port = rng.randrange(20000, 32768)
            p = self._start("tavik-server", [self.server_bin, *config, "--db", db, "--listen", f"127.0.0.1:{port}"],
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
        """The one client of the walk: settings in tmp/config, log in
        tmp/client.log; self.client and self.client_gone_fd are its process
        and its hang-up pipe."""
        c = self._launch("tavik-client", os.path.join(self.tmp, "config"), os.path.join(self.tmp, "client.log"),
                         None, {}, args)
        self.client, self.client_gone_fd = c.proc, c.gone_fd
        return self.client

    def add_client(self, name, *args, env=None):
        """Another client process, named name (a word: it names its folder
        tmp/name with config/ and home/ and its log tmp/name.log). Its HOME
        and XDG folders are private, with an empty Documents folder; env adds
        or replaces variables of its environment (PATH included)."""
        if not re.fullmatch(r"[A-Za-z0-9_-]+", name) or any(c.name == name for c in self.clients):
            raise ValueError(f"client name {name!r} is not a new plain word")
        root = os.path.join(self.tmp, name)
        home = os.path.join(root, "home")
        for d in ("Documents", ".config", ".local/share", ".cache"):
            os.makedirs(os.path.join(home, d), exist_ok=True)
        private = {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                   "XDG_DATA_HOME": os.path.join(home, ".local/share"),
                   "XDG_CACHE_HOME": os.path.join(home, ".cache")}
        private.update(env or {})
        return self._launch(name, os.path.join(root, "config"), os.path.join(self.tmp, name + ".log"), home,
                            private, args, drop=_DESKTOP_VARS)

    def _launch(self, name, config, log_path, home, extra_env, args, drop=()):
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "user.ini"), "w") as f:
            f.write("[Software]\ntavik\\Login\\HostName=127.0.0.1\n"
                    f"tavik\\Login\\ServerPort={self.port}\n")
        env = dict(self.env)
        env.update({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_QPA_PLATFORM": "xcb", "TAVIK_CONFIG_DIR": config})
        for var in drop:
            env.pop(var, None)
        env.update(extra_env)
        log = open(log_path, "wb")
        # The client holds the write end of a pipe: its end (a crash too)
        # hangs the pipe up, which ends any wait at once.
        r, w = os.pipe()
        try:
            proc = subprocess.Popen([self.client_bin, *args], env=env, stdout=log, stderr=subprocess.STDOUT,
                                    pass_fds=(w,))
        finally:
            os.close(w)
            log.close()
        self.procs.append((name, proc))
        c = Client(name, proc, r, config, home, log_path)
        self.clients.append(c)
        return c

    def logs(self):
        """The peers' logs, for a failure report."""
        out = []
        for name in ["xvfb.log"] + [os.path.basename(c.log) for c in self.clients]:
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
        for c in self.clients:
            try:
                os.close(c.gone_fd)
            except OSError:
                pass
        shutil.rmtree(self.tmp, ignore_errors=True)
