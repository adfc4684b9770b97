"""Drives the real kestrum program from the outside, the way a person uses it.

A Session starts a private X display (Xvfb), the openbox window manager on it, the AT-SPI
accessibility bus and then kestrum itself in a temporary working directory. Keys go in through
xdotool; the screen is read back through the accessibility tree (pyatspi), never from the
program's memory. The question bank is read with the sqlcipher command-line shell.

Every wait is bounded and everything started is torn down by process group, so a test can fail
but never hang.

The test scripts call `reexec_in_session_bus()` first: it runs the script again under
`dbus-run-session`, so every test has a D-Bus session bus of its own that ends with it.

The driver is split by concern; the tests import it whole as `d`:
  harness       outcomes (pass, fail, skip), checks, bounded waits, the log, the programs' paths
  processguard  process groups, the watchdog and the private D-Bus session
  bankaccess    reading the bank with the sqlcipher shell
  testbank      the small question bank a test writes
  session       the display, window manager, accessibility bus and the program
"""

from bankaccess import *  # noqa: F401,F403
from harness import *  # noqa: F401,F403
from processguard import *  # noqa: F401,F403
from session import *  # noqa: F401,F403
from testbank import *  # noqa: F401,F403
