#pragma once

#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTextEdit;

namespace bank {
class DataControl;
}

// Binds the windows' controls to a data control's fields: the control always shows the field of
// the current row, and an edit made on screen is handed back when the data control writes back.
namespace binding {

void bindText(bank::DataControl &data, const QString &field, QTextEdit *box);
void bindText(bank::DataControl &data, const QString &field, QLineEdit *box);
void bindText(bank::DataControl &data, const QString &field, QLabel *label);
// Ticked for a non-zero value; a tick stores 1, no tick 0.
void bindCheck(bank::DataControl &data, const QString &field, QCheckBox *box);

} // namespace binding
