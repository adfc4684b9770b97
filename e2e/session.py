"""One private desktop for a test: the Xvfb display, the openbox window manager, the AT-SPI
accessibility bus, and the program started on it in a temporary working directory; keys go in
through xdotool and the screen is read back through the accessibility tree."""

import os
import random
import select
import signal
import shutil
import subprocess
import tempfile
import time

from bankaccess import PASSWORD_VARIABLE
from harness import Failure, Fatal, Skip, check, log, require_tools, wait_until
from processguard import Proc, guard_dir, unguard_dir, unguard_group


class Session:
    """One private desktop; the program can be started on it several times."""

    def __init__(self, workdir=None, width=1024, height=768, accessibility=True, fbdir=None, keep=False):
        require_tools("Xvfb", "openbox", "xdotool", "sqlcipher")
        self.own_workdir = workdir is None
        self.root = tempfile.mkdtemp(prefix="kestrum-e2e-")
        guard_dir(self.root)
        self.workdir = workdir or os.path.join(self.root, "run")
        os.makedirs(self.workdir, exist_ok=True)
        self.log_dir = os.path.join(self.root, "logs")
        os.makedirs(self.log_dir)
        self.width, self.height = width, height
        self.accessibility = accessibility
        self.fbdir = fbdir
        self.keep = keep
        self.procs = []
        self.program = None
        self.display = None
        self.env = None
        self._a11y = None

    # -- start-up

    def __enter__(self):
        try:
            self._start_display()
            self._start_window_manager()
            if self.accessibility:
                self._start_accessibility_bus()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _start_display(self):
        read_fd, write_fd = os.pipe()
        argv = ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % (self.width, self.height),
                "-nolisten", "tcp", "-noreset", "-dpi", "96"]
        if self.fbdir:
            argv += ["-fbdir", self.fbdir]
        xvfb = Proc("Xvfb", argv, dict(os.environ), log_dir=self.log_dir, pass_fds=(write_fd,))
        os.close(write_fd)
        self.procs.append(xvfb)
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([read_fd], [], [], max(0.0, left))
            if not ready:
                os.close(read_fd)
                raise Skip("Xvfb did not start within 15 s: %s" % xvfb.log_tail(5))
            chunk = os.read(read_fd, 64)
            if not chunk:
                os.close(read_fd)
                raise Skip("Xvfb could not start: %s" % xvfb.log_tail(5))
            number += chunk
        os.close(read_fd)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("XAUTHORITY", None)
        os.environ["DISPLAY"] = self.display
        log("display", self.display)

    def _start_window_manager(self):
        config_home = os.path.join(self.root, "config")
        os.makedirs(config_home, exist_ok=True)
        env = dict(self.env, XDG_CONFIG_HOME=config_home)
        wm = Proc("openbox", ["openbox", "--sm-disable"], env, log_dir=self.log_dir)
        self.procs.append(wm)

        def running():
            if not wm.alive():
                raise Skip("openbox ended at once: %s" % wm.log_tail(5))
            # xdotool reads _NET_ACTIVE_WINDOW only once a window manager announces EWMH support.
            out = subprocess.run(["xdotool", "getactivewindow"], env=self.env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, timeout=5)
            return b"claims not to support" not in out.stderr

        try:
            wait_until(running, 15, "openbox to manage the display", interval=0.05)
        except Failure as failure:
            raise Skip("openbox did not start: %s" % failure)

    def _start_accessibility_bus(self):
        launcher = None
        for path in ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"):
            if os.access(path, os.X_OK):
                launcher = path
        if launcher is None:
            raise Skip("at-spi-bus-launcher is not installed (package at-spi2-core)")
        if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
            raise Skip("no D-Bus session bus")
        bus = Proc("at-spi-bus-launcher", [launcher, "--launch-immediately"], self.env, log_dir=self.log_dir)
        self.procs.append(bus)
        try:
            import gi  # noqa: F401
            import pyatspi  # noqa: F401
        except ImportError as error:
            raise Skip("python3-pyatspi is not installed: %s" % error)

        def ready():
            if not bus.alive():
                raise Skip("the AT-SPI bus ended at once: %s" % bus.log_tail(5))
            # Asking whether the name has an owner starts nothing (a call to org.a11y.Bus itself
            # would have the session bus start a second launcher).
            out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                  "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"],
                                 env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=5)
            return out.returncode == 0 and b"boolean true" in out.stdout

        try:
            wait_until(ready, 15, "the AT-SPI bus", interval=0.05)
        except Failure as failure:
            raise Skip("the AT-SPI bus did not start: %s" % failure)
        from atspi_view import Accessibility
        self._a11y = Accessibility()

    # -- the program

    def program_env(self):
        env = dict(self.env)
        env.pop("QT_QPA_PLATFORM", None)
        env.update({
            "QT_QPA_PLATFORM": "xcb",
            "QT_LOGGING_RULES": "qt.qpa.*=false",
            "LANG": env.get("LANG") or "C.UTF-8",
        })
        # The test bank's password, set when the test wrote its bank after the session began.
        if PASSWORD_VARIABLE in os.environ:
            env[PASSWORD_VARIABLE] = os.environ[PASSWORD_VARIABLE]
        if self.accessibility:
            env.update({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1"})
        else:
            env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
            env["QT_ACCESSIBILITY"] = "0"
        return env

    def start_program(self, kestrum, name="kestrum"):
        check(self.program is None or not self.program.alive(), "the program is already running")
        self.program = Proc(name, [kestrum], self.program_env(), cwd=self.workdir, log_dir=self.log_dir)
        self.procs.append(self.program)
        return self.program

    @property
    def a11y(self):
        check(self._a11y is not None, "this session runs without accessibility")
        return self._a11y

    def app(self, timeout=20):
        """The program's accessible application object (found by its process id)."""
        program = self.program
        check(program is not None, "the program was not started")

        def find():
            if not program.alive():
                raise Fatal("kestrum ended (rc %s):\n%s" % (program.popen.returncode, program.log_tail()))
            return self.a11y.application(program.pid)

        return wait_until(find, timeout, "kestrum on the accessibility bus", interval=0.1)

    def wait_program_exit(self, timeout=15):
        rc = self.program.wait(timeout)
        check(rc is not None, "kestrum did not end within %d s" % timeout)
        return rc

    def kill_program(self):
        """SIGKILL to the program's group; it is reaped and off the lists afterwards."""
        if self.program is not None:
            self.program.kill(signal.SIGKILL)
            check(self.program.wait(10) is not None, "kestrum did not die on SIGKILL")
            unguard_group(self.program.pid)
            if self.program in self.procs:
                self.procs.remove(self.program)

    # -- keys and windows

    def xdotool(self, *args, timeout=10):
        proc = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout)
        if proc.returncode != 0 and args[0] not in ("search",):
            raise Failure("xdotool %s failed: %s" % (" ".join(map(str, args)),
                                                     proc.stderr.decode("utf-8", "replace").strip()))
        return proc.stdout.decode("utf-8", "replace").strip()

    def key(self, *keys):
        """Presses keys one after another (xdotool names: alt+e, Tab, space, Return)."""
        self.xdotool("key", "--clearmodifiers", *keys)

    def type_text(self, text):
        self.xdotool("type", "--clearmodifiers", "--delay", "20", text)

    def active_window_name(self):
        out = subprocess.run(["xdotool", "getactivewindow", "getwindowname"], env=self.env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, timeout=10)
        return out.stdout.decode("utf-8", "replace").strip() if out.returncode == 0 else None

    def wait_active(self, title, timeout=15):
        """Waits until the window manager's active window has this title."""
        def active():
            if self.program is not None and not self.program.alive():
                raise Fatal("kestrum ended (rc %s) while waiting for %r:\n%s"
                              % (self.program.popen.returncode, title, self.program.log_tail()))
            return self.active_window_name() == title
        wait_until(active, timeout, "the active window %r (now %r)" % (title, self.active_window_name()),
                   interval=0.03)

    # -- teardown

    def close(self):
        if self._a11y is not None:
            self._a11y.close()
            self._a11y = None
        for proc in reversed(self.procs):
            try:
                proc.stop()
            except Exception as error:  # teardown goes on whatever happens
                log("could not stop %s: %r" % (proc.name, error))
        self.procs = []
        if os.environ.get("DISPLAY") == self.display:
            os.environ.pop("DISPLAY", None)
        unguard_dir(self.root)
        if self.keep or os.environ.get("KESTRUM_E2E_KEEP"):
            log("kept", self.root)
        else:
            shutil.rmtree(self.root, ignore_errors=True)


def seeded_random():
    seed = int(os.environ.get("KESTRUM_E2E_SEED") or random.SystemRandom().randrange(1 << 30))
    log("random seed %d (set KESTRUM_E2E_SEED to repeat)" % seed)
    return random.Random(seed)
