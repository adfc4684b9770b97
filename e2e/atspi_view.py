"""Reads the program's screen through the AT-SPI accessibility tree, as a screen reader does."""

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402
import pyatspi  # noqa: E402

from harness import Failure, check, wait_until  # noqa: E402

# How far below a window its controls are found: the window's scroll area, its viewport, the
# canvas, the control, and one level more for a control in a frame.
CONTROL_DEPTH = 5


class Node:
    """One accessible object, read fresh on every access (the program changes under us)."""

    def __init__(self, acc):
        self.acc = acc

    def __repr__(self):
        try:
            return "<%s %r>" % (self.role, self.name)
        except Exception:
            return "<gone>"

    @property
    def name(self):
        return self.acc.get_name() or ""

    @property
    def description(self):
        return self.acc.get_description() or ""

    @property
    def role(self):
        return self.acc.get_role_name()

    @property
    def role_id(self):
        return self.acc.get_role()

    def states(self):
        return self.acc.get_state_set()

    def has(self, state):
        return self.states().contains(state)

    @property
    def showing(self):
        return self.has(pyatspi.STATE_SHOWING)

    @property
    def checked(self):
        return self.has(pyatspi.STATE_CHECKED)

    @property
    def focused(self):
        return self.has(pyatspi.STATE_FOCUSED)

    @property
    def active(self):
        return self.has(pyatspi.STATE_ACTIVE)

    @property
    def enabled(self):
        return self.has(pyatspi.STATE_ENABLED)

    @property
    def focusable(self):
        return self.has(pyatspi.STATE_FOCUSABLE)

    def attributes(self):
        try:
            return dict(self.acc.get_attributes() or {})
        except Exception:
            return {}

    @property
    def text(self):
        """The text of a text box (Text interface), or the name of anything else."""
        text = self.acc.get_text_iface()
        if text is not None:
            return text.get_text(0, text.get_character_count())
        return self.name

    def children(self):
        count = self.acc.get_child_count()
        result = []
        for i in range(count):
            child = self.acc.get_child_at_index(i)
            if child is not None:
                result.append(Node(child))
        return result

    def walk(self, max_depth=12):
        stack = [(self, 0)]
        while stack:
            node, depth = stack.pop()
            yield node
            if depth < max_depth:
                try:
                    kids = node.children()
                except Exception:
                    continue
                stack.extend((k, depth + 1) for k in reversed(kids))

    def find_all(self, role=None, name=None, showing_only=True, depth=CONTROL_DEPTH):
        """Objects below this one with this role and name, down to the controls of a window
        (CONTROL_DEPTH) unless told otherwise."""
        found = []
        for node in self.walk(max_depth=depth):
            if node is self:
                continue
            try:
                if role is not None and node.role != role:
                    continue
                if name is not None and node.name != name:
                    continue
                if showing_only and not node.showing:
                    continue
                found.append(node)
            except Exception:
                continue
        return found

    def find(self, role=None, name=None, showing_only=True, depth=CONTROL_DEPTH):
        found = self.find_all(role, name, showing_only, depth)
        if not found and depth == CONTROL_DEPTH:
            found = self.find_all(role, name, showing_only, depth=CONTROL_DEPTH + 4)
        check(found, "no %s named %r under %r" % (role or "object", name, self))
        check(len(found) == 1, "%d objects (%s %r) under %r: %s" % (len(found), role, name, self, found))
        return found[0]

    def extents(self):
        component = self.acc.get_component_iface()
        rect = component.get_extents(Atspi.CoordType.SCREEN)
        return rect.x, rect.y, rect.width, rect.height

    def do_action(self, index=0):
        action = self.acc.get_action_iface()
        check(action is not None, "%r has no actions" % self)
        action.do_action(index)

    def dump(self, depth=0, max_depth=8):
        lines = []
        for node, d in _walk_depth(self, max_depth):
            try:
                extra = []
                if node.checked:
                    extra.append("checked")
                if node.focused:
                    extra.append("focused")
                if not node.showing:
                    extra.append("hidden")
                lines.append("%s%s %r %s" % ("  " * d, node.role, node.name, " ".join(extra)))
            except Exception as error:
                lines.append("%s<error %r>" % ("  " * d, error))
        return "\n".join(lines)


def _walk_depth(root, max_depth):
    stack = [(root, 0)]
    while stack:
        node, depth = stack.pop()
        yield node, depth
        if depth < max_depth:
            try:
                kids = node.children()
            except Exception:
                continue
            stack.extend((k, depth + 1) for k in reversed(kids))


class Accessibility:
    def __init__(self):
        self.desktop = pyatspi.Registry.getDesktop(0)

    def close(self):
        pass

    def application(self, pid):
        for i in range(self.desktop.get_child_count()):
            app = self.desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    # Read everything fresh: the program's widgets change all the time.
                    app.set_cache_mask(Atspi.Cache.NONE)
                    return App(app)
            except Exception:
                continue
        return None


class App(Node):
    def windows(self):
        """Top-level windows that are on screen, by title."""
        result = []
        for child in self.children():
            try:
                if child.showing:
                    result.append(child)
            except Exception:
                continue
        return result

    def window_titles(self):
        return [w.name for w in self.windows()]

    def window(self, title, timeout=15):
        """The shown top-level window with this title (waits for it)."""
        def find():
            matches = [w for w in self.windows() if w.name == title]
            return matches[0] if len(matches) == 1 else None
        try:
            return wait_until(find, timeout, "window %r" % title, interval=0.05)
        except Failure:
            raise Failure("window %r is not shown; shown: %r" % (title, self.window_titles()))

    def focused(self):
        """The object that has the keyboard focus, or None."""
        for window in self.windows():
            for node in window.walk():
                try:
                    if node.focused:
                        return node
                except Exception:
                    continue
        return None
