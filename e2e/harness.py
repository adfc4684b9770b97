"""The test harness of the end-to-end tests: outcomes, checks, bounded waits, the log and the
paths of the programs under test."""

import os
import shutil
import sys
import time

SKIP = 77


class Skip(Exception):
    """The machine cannot run the program under a display: the test is skipped, not passed."""


class Failure(AssertionError):
    pass


class Fatal(Failure):
    """A failure no waiting can mend (the program has ended): waits stop at once."""


def log(*parts):
    print("[e2e %7.2f]" % (time.monotonic() - _T0), *parts, flush=True)


_T0 = time.monotonic()


def check(condition, message):
    if not condition:
        raise Failure(message)


def run_test(main):
    """Runs main() and turns its outcome into the exit code CTest reads (77 = skipped)."""
    try:
        main()
    except Skip as skip:
        print("SKIP: %s" % skip, flush=True)
        code = SKIP
    except Failure as failure:
        print("FAIL: %s" % failure, flush=True)
        code = 1
    else:
        print("PASS", flush=True)
        code = 0
    finally:
        from processguard import release_guard

        release_guard()
    sys.exit(code)


def tool_paths():
    """The program and the bank tool: from the environment (CTest sets them) or the build dir."""
    here = os.path.dirname(os.path.abspath(__file__))
    build = os.environ.get("KESTRUM_BUILD_DIR") or os.path.join(os.path.dirname(here), "build")
    kestrum = os.environ.get("KESTRUM_BIN") or os.path.join(build, "src", "app", "kestrum")
    bank_tool = os.environ.get("KESTRUM_BANK_BIN") or os.path.join(build, "tools", "bank", "kestrum-bank")
    for path in (kestrum, bank_tool):
        if not os.access(path, os.X_OK):
            raise Failure("not built: %s" % path)
    return kestrum, bank_tool


def require_tools(*names):
    missing = [n for n in names if shutil.which(n) is None]
    if missing:
        raise Skip("not installed: %s" % ", ".join(missing))


def wait_until(predicate, timeout, what, interval=0.02):
    """Polls predicate until it returns a true value; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
        except (Fatal, Skip):
            raise
        except Exception as error:  # the screen changes under our feet: look again
            last_error = error
        if time.monotonic() >= deadline:
            extra = " (last error: %r)" % last_error if last_error else ""
            raise Failure("timed out after %.1f s waiting for %s%s" % (timeout, what, extra))
        time.sleep(interval)
