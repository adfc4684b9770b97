#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QTextEdit;
class QWidget;

// Helpers that build the program's windows from their design tables: places in twips (1440 to
// the inch, 15 to a logical pixel at 96 dpi), fonts by their design family, colours as
// &H00BBGGRR& values or system colours &H8000000n&.
namespace form {

int px(int twips);
void place(QWidget *widget, int left, int top, int width, int height);
void placeAt(QWidget *widget, int left, int top); // keeps the size

// The design fonts, mapped once to fonts that exist here with the same metrics.
void registerFontSubstitutions();
QFont font(const QString &family, double points, bool bold = false, bool underline = false);
QFont sansSerif(double points, bool bold = false); // "MS Sans Serif"

QColor color(quint32 vbColor);
void setBackground(QWidget *widget, const QColor &color); // a control: its face and its text area
void setWindowBackground(QWidget *window, const QColor &color); // a window: its face only, so its
                                                               // check boxes and text boxes stay white
void setForeground(QWidget *widget, const QColor &color);

inline constexpr quint32 kLightGrey = 0x00E0E0E0;
inline constexpr quint32 kSilver = 0x00C0C0C0;
inline constexpr quint32 kDarkRed = 0x000000C0;
inline constexpr quint32 kRed = 0x000000FF;
inline constexpr quint32 kVeryDarkRed = 0x00000040;
inline constexpr quint32 kMaroon = 0x00000080;
inline constexpr quint32 kWhite = 0x00FFFFFF;
inline constexpr quint32 kSysScrollBars = 0x80000000;
inline constexpr quint32 kSysDesktop = 0x80000001;
inline constexpr quint32 kSysMenu = 0x80000004;

// Controls as the design tables describe them; each gets its objectName.
QLabel *label(QWidget *parent, const QString &name, const QString &caption, int left, int top,
              int width, int height);
// A button that Enter, keypad Enter and the space bar press while it has the focus.
QPushButton *button(QWidget *parent, const QString &name, const QString &caption, int left, int top,
                    int width, int height);
void pressedByEnter(QPushButton *button);
QCheckBox *checkBox(QWidget *parent, const QString &name, int left, int top, int width = 375,
                    int height = 495);
// A multi-line text box with a vertical scroll bar; Tab moves the focus on from it, never into
// its text. A locked box takes no text from the keyboard.
QTextEdit *textBox(QWidget *parent, const QString &name, int left, int top, int width, int height,
                   bool locked);
// Makes a label's font smaller, step by step, until its text fits on one line of the label (a
// date or time in a long locale format must not be cut off in its fixed box).
void shrinkToFit(QLabel *label, double smallestPoints = 7.0);

// A single-line border around a label.
void setSingleBorder(QLabel *label);

// The program's icon.
QIcon programIcon();

} // namespace form
