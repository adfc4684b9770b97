"""Nothing a test starts outlives it: every child runs in a process group of its own that the
kernel kills with the test, a watchdog kills what is left if the test is killed before it tears
down, and each test runs inside a private D-Bus session."""

import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile

from harness import SKIP

def die_with_parent():
    """Has the kernel kill this process when its parent dies (a test killed by CTest's timeout
    then leaves no display, bus or program behind)."""
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


# A watchdog outlives this process: if the test dies without tearing down (killed by CTest's
# timeout, say), it kills the process groups listed in a file. Groups are listed while they run
# and struck off when they have been stopped, so nothing is killed twice.
_WATCHDOG = r"""
import os, shutil, signal, sys, time
parent, listing = int(sys.argv[1]), sys.argv[2]
def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False
while alive(parent):
    time.sleep(0.5)
try:
    with open(listing) as f:
        entries = [line.split(" ", 1) for line in f.read().splitlines() if " " in line]
except OSError:
    entries = []
for kind, value in entries:
    if kind == "group":
        try:
            os.killpg(int(value), signal.SIGKILL)
        except (OSError, ValueError):
            pass
time.sleep(0.2)
for kind, value in entries:
    if kind == "dir":
        shutil.rmtree(value, ignore_errors=True)
try:
    os.unlink(listing)
except OSError:
    pass
"""
_guard_file = None
_guarded = []


def _write_guard():
    with open(_guard_file + ".new", "w") as f:
        f.write("".join("%s %s\n" % entry for entry in _guarded))
    os.replace(_guard_file + ".new", _guard_file)


def _guard(entry):
    global _guard_file
    if _guard_file is None:
        fd, _guard_file = tempfile.mkstemp(prefix="kestrum-e2e-guard-")
        os.close(fd)
        subprocess.Popen([sys.executable, "-c", _WATCHDOG, str(os.getpid()), _guard_file],
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         start_new_session=True)
    _guarded.append(entry)
    _write_guard()


def _unguard(entry):
    if entry in _guarded:
        _guarded.remove(entry)
        _write_guard()


def guard_group(group):
    """Lists a process group for the watchdog (started with the first entry)."""
    _guard(("group", group))


def unguard_group(group):
    _unguard(("group", group))


def guard_dir(path):
    """Lists a temporary folder for the watchdog to remove."""
    _guard(("dir", path))


def unguard_dir(path):
    _unguard(("dir", path))


def release_guard():
    """A normal end: the watchdog finds nothing left to do."""
    del _guarded[:]
    if _guard_file is not None:
        _write_guard()


def reexec_in_session_bus():
    """Runs this script again inside a private D-Bus session (dbus-run-session)."""
    if os.environ.get("KESTRUM_E2E_BUS") == "1":
        die_with_parent()
        # The session bus of dbus-run-session, our parent, goes too if this test is killed.
        guard_group(os.getpgid(os.getppid()))
        return
    if shutil.which("dbus-run-session") is None:
        print("SKIP: dbus-run-session is not installed (package dbus)", flush=True)
        sys.exit(SKIP)
    env = dict(os.environ, KESTRUM_E2E_BUS="1")
    # The test's own display and buses only: nothing of a desktop the test was started from.
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "XAUTHORITY"):
        env.pop(name, None)
    argv = ["dbus-run-session", "--", sys.executable] + sys.argv
    proc = subprocess.Popen(argv, env=env, start_new_session=True, preexec_fn=die_with_parent)
    try:
        code = proc.wait()
    except KeyboardInterrupt:
        os.killpg(proc.pid, signal.SIGKILL)
        code = 1
    sys.exit(code if code >= 0 else 1)


class Proc:
    """A child process in a process group of its own, killed with its whole group."""

    def __init__(self, name, argv, env, cwd=None, log_dir=None, pass_fds=()):
        self.name = name
        out = subprocess.DEVNULL
        self.log_path = None
        if log_dir:
            self.log_path = os.path.join(log_dir, "%s.log" % name)
            out = open(self.log_path, "ab")
        self.popen = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out,
                                      stderr=subprocess.STDOUT, start_new_session=True, pass_fds=pass_fds,
                                      preexec_fn=die_with_parent)
        if out is not subprocess.DEVNULL:
            out.close()
        guard_group(self.popen.pid)

    @property
    def pid(self):
        return self.popen.pid

    def alive(self):
        return self.popen.poll() is None

    def wait(self, timeout):
        try:
            return self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self, sig=signal.SIGKILL):
        try:
            os.killpg(self.popen.pid, sig)
        except ProcessLookupError:
            pass

    def stop(self, grace=2.0):
        """SIGTERM to the group, then SIGKILL; always reaps the child."""
        if self.alive():
            self.kill(signal.SIGTERM)
            if self.wait(grace) is None:
                self.kill(signal.SIGKILL)
                self.wait(5)
        # Helpers left in the group (the leader may be gone already) go too.
        self.kill(signal.SIGKILL)
        unguard_group(self.popen.pid)

    def log_tail(self, lines=30):
        if not self.log_path or not os.path.exists(self.log_path):
            return ""
        with open(self.log_path, "rb") as f:
            data = f.read().decode("utf-8", "replace").splitlines()
        return "\n".join(data[-lines:])
