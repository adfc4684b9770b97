#pragma once

#include <QString>

// The names the program's windows are known by: the window owner registers and finds them by
// these, and they are the windows' object names, which screen readers and tests see.
namespace windowname {

inline QString mainWindow() { return QStringLiteral("Form1"); }
inline QString testInformation() { return QStringLiteral("frmSplash"); }
inline QString notice() { return QStringLiteral("Dialog"); }
// The exam windows of exams 1 to 3: Form211, Form212, Form213.
inline QString exam(int exam) { return QStringLiteral("Form21%1").arg(exam); }
inline QString exhibitViewer() { return QStringLiteral("Form2C"); }
inline QString scoreSheet() { return QStringLiteral("Form3"); }
// The answer review windows of exams 1 to 3: Form41, Form42, Form43.
inline QString answerReview(int exam) { return QStringLiteral("Form4%1").arg(exam); }
// The review windows of exams 1 to 3: Form11, Form12, Form13.
inline QString review(int exam) { return QStringLiteral("Form1%1").arg(exam); }
// The information pages 1 to 4 (navigation, certification, read-me, ordering): Form31 to Form34.
inline QString infoPage(int page) { return QStringLiteral("Form3%1").arg(page); }

} // namespace windowname
