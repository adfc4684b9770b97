"""A screen reader listening on the test's private desktop: Orca, speaking through
speech-dispatcher and espeak-ng into ALSA's null device, with every utterance written to its
debug log as a `SPEECH OUTPUT:` line. The test presses keys as a blind candidate would and reads
back what Orca said since a mark.

Everything lives in the session's temporary folder: a home of its own (Orca's settings, the
speech configuration, `.asoundrc`), a runtime folder for the speech socket, and the debug log.
The speech server and Orca run in process groups of their own and go with the session.
"""

import json
import os
import re
import shutil
import time

from harness import Failure, Fatal, Skip, log, require_tools, wait_until
from processguard import Proc
from session import Session

# "SPEECH OUTPUT: 'text'", then perhaps the voice and its settings.
SPEECH_LINE = re.compile(r"SPEECH OUTPUT: '(.*)'(?: voice=\S+)?\s*(?:\[?\{[^{}]*\}\]?)?\s*$", re.M)
# Orca writes its debug log without flushing; this launcher opens the log line-buffered, so the
# log keeps up with the keys. Orca also refuses to start while another Orca of the same user
# runs (another test, or a desktop's): this one is private to its display and bus, so that check
# is left out.
_LAUNCHER = r"""
import builtins, runpy, sys
_open = builtins.open
def _line_buffered(file, mode="r", buffering=-1, *args, **kwargs):
    if isinstance(file, str) and file.endswith("orca-debug.out") and "w" in mode:
        buffering = 1
    return _open(file, mode, buffering, *args, **kwargs)
builtins.open = _line_buffered
sys.argv[0] = "/usr/bin/orca"
orca = runpy.run_path("/usr/bin/orca", run_name="orca_launcher")
orca["main"].__globals__["otherOrcas"] = lambda: []
sys.exit(orca["main"]())
"""

# Orca's own settings: its defaults, but without the sounds, braille or the key echo of every key
# pressed, which would only fill the log.
_SETTINGS = {
    "enableKeyEcho": False,
    "enableBraille": False,
    "enableSound": False,
}


class Listening(Session):
    """A Session with Orca listening. keys() presses keys a human pace apart; spoken() returns
    what Orca said after a mark()."""

    KEY_GAP = 0.1

    def __init__(self, **kwargs):
        require_tools("orca", "speech-dispatcher", "xdotool")
        if not os.path.exists("/usr/lib/speech-dispatcher-modules/sd_espeak-ng"):
            raise Skip("the espeak-ng voice of speech-dispatcher is not installed (speech-dispatcher-espeak-ng)")
        super().__init__(accessibility=True, **kwargs)
        self.home = os.path.join(self.root, "home")
        self.runtime = os.path.join(self.root, "runtime")
        self.debug_log = os.path.join(self.root, "orca-debug.out")
        self.orca = None

    def __enter__(self):
        super().__enter__()
        try:
            self._prepare_home()
            self._start_speech()
            self._start_orca()
        except BaseException:
            self.close()
            raise
        return self

    # -- start-up

    def _desktop_env(self):
        env = dict(self.env)
        env.update({
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "LANG": "C.UTF-8",
            "GTK_A11Y": "none",  # Orca's own windows need not be accessible
            "NO_AT_BRIDGE": "1",
        })
        return env

    def _prepare_home(self):
        config = os.path.join(self.home, ".config", "speech-dispatcher")
        os.makedirs(config)
        os.makedirs(self.runtime, mode=0o700)
        # No sound card: every sample goes to ALSA's null device.
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
        system = "/etc/speech-dispatcher/speechd.conf"
        with open(system) as f:
            conf = f.read()
        with open(os.path.join(config, "speechd.conf"), "w") as f:
            f.write(conf + '\nAudioOutputMethod "alsa"\nAudioALSADevice "default"\nDefaultModule espeak-ng\n')
        if os.path.isdir("/etc/speech-dispatcher/modules"):
            shutil.copytree("/etc/speech-dispatcher/modules", os.path.join(config, "modules"))
        prefs = os.path.join(self.home, "orca")
        os.makedirs(prefs)
        # Orca reads the user's settings from user-settings.conf in its settings folder.
        with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
            json.dump({"general": _SETTINGS, "keybindings": {}, "pronunciations": {},
                       "profiles": {"default": {"profile": ["Default", "default"]}}}, f)

    def _start_speech(self):
        env = self._desktop_env()
        speech = Proc("speech-dispatcher", ["speech-dispatcher", "--run-single", "--timeout", "0",
                                            "--log-dir", os.path.join(self.root, "logs")],
                      env, log_dir=self.log_dir)
        self.procs.append(speech)
        socket = os.path.join(self.runtime, "speech-dispatcher", "speechd.sock")

        def ready():
            if not speech.alive():
                raise Skip("speech-dispatcher ended at once: %s" % speech.log_tail(5))
            return os.path.exists(socket)

        try:
            wait_until(ready, 20, "speech-dispatcher's socket", interval=0.05)
        except Failure as failure:
            raise Skip("speech-dispatcher did not start: %s" % failure)

    def _start_orca(self):
        env = self._desktop_env()
        argv = ["/usr/bin/python3", "-c", _LAUNCHER, "-u", os.path.join(self.home, "orca"),
                "--debug-file=%s" % self.debug_log]
        self.orca = Proc("orca", argv, env, log_dir=self.log_dir)
        self.procs.append(self.orca)

        def started():
            if not self.orca.alive():
                raise Skip("Orca ended at once: %s" % self.orca.log_tail(10))
            # Orca says "Screen reader on." once its speech works, and then listens.
            return self.spoken(0) and "ORCA: Startup complete" in self.log_text()

        try:
            wait_until(started, 60, "Orca to start speaking", interval=0.1)
        except Failure as failure:
            raise Skip("Orca did not start: %s\n%s" % (failure, self.orca.log_tail(10)))
        self.wait_quiet(0)

    # -- the debug log

    def log_text(self, start=0):
        """Orca's debug log from the mark on."""
        try:
            with open(self.debug_log, "rb") as f:
                f.seek(start)
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def mark(self):
        """A place in the debug log: what is said after it is what spoken() returns."""
        try:
            return os.path.getsize(self.debug_log)
        except OSError:
            return 0

    def spoken(self, mark):
        """Every utterance after the mark, in order."""
        return [m.group(1) for m in SPEECH_LINE.finditer(self.log_text(mark))]

    def wait_quiet(self, mark=None, quiet=2.5, timeout=20):
        """Waits until Orca has said nothing new for `quiet` seconds. The log itself never rests
        for long (the clocks tick), so only what is spoken counts."""
        if mark is None:
            mark = self.mark()
        deadline = time.monotonic() + timeout
        count, since = -1, time.monotonic()
        while time.monotonic() < deadline:
            if self.orca is not None and not self.orca.alive():
                raise Fatal("Orca ended (rc %s):\n%s" % (self.orca.popen.returncode, self.orca.log_tail()))
            now = len(self.spoken(mark))
            if now != count:
                count, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return
            time.sleep(0.1)
        log("Orca was still speaking after %d s" % timeout)

    def keys(self, *keys):
        """Presses keys one after another (xdotool names; "alt+e" holds Alt while e goes down and
        up), every key event a human pace apart: Orca sees each key before the program does, and
        a burst of them reached the program out of order (the Exam menu opened and closed)."""
        for key in keys:
            parts = key.split("+")
            for part in parts:
                self.xdotool("keydown", part)
                time.sleep(self.KEY_GAP)
            for part in reversed(parts):
                self.xdotool("keyup", part)
                time.sleep(self.KEY_GAP)

    def program_answers(self, app, timeout=10):
        """The program still answers the accessibility bus (it has not hung)."""
        def answers():
            if not self.program.alive():
                raise Fatal("kestrum ended (rc %s):\n%s" % (self.program.popen.returncode, self.program.log_tail()))
            return app.acc.get_child_count() >= 0 and app.window_titles() is not None
        wait_until(answers, timeout, "kestrum to answer the accessibility bus", interval=0.2)

