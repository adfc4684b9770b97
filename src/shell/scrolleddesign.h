#pragma once

class QScrollArea;
class QWidget;

namespace form {

// Lets a window's design scroll when the window is smaller than the design (a small screen, or
// large scaling): the window's controls move onto a canvas of the design's size, each at its
// own place, and a scroll area as large as the window shows the canvas. Where the window holds
// the design the scroll area shows no scroll bars and every control stands where it stood, so
// nothing changes on a screen large enough. A control that takes the focus (Tab, an access key,
// a click) is scrolled into view whole.
//
// The design is measured when this is called: a window that is not maximised has its own size
// (the test-information screen), the others what their controls take and a margin. A window
// with a size of its own is brought within the screen's available area each time it is shown:
// at its design place where that fits, moved and made smaller only as far as it must be.
//
// `edge`: a frame drawn around the whole window; it stays at the window's edges and does not
// scroll. Call once, when the window's controls are all in place and before it is first shown.
// The window keeps its own background: the scroll area and the canvas are transparent.
QScrollArea *scrollDesign(QWidget *window, QWidget *edge = nullptr);

// The scroll area that scrollDesign gave the window, if any.
QScrollArea *designArea(const QWidget *window);

} // namespace form
