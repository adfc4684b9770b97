#pragma once

#include "shell/windowowner.h"

#include <QWidget>

class QLabel;
class QPrinter;

namespace bank {
class DataControl;
}

namespace results {

// Form3: the score sheet that ends every exam. It counts the wrong answers once, when it is
// created, and shows the same report every time it is shown again. Exit clears the candidate's
// ticks from the answer sheet and ends the program.
class ScoreSheet : public QWidget, public LoadableWindow
{
    Q_OBJECT

public:
    explicit ScoreSheet(QWidget *parent = nullptr);
    bool load() override;

    // Prints the report as it stands on screen; a printer that cannot print is ignored.
    void print(QPrinter &printer) const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setPassScore();
    void printOnDefaultPrinter();
    void viewAnswers();
    void exitProgram();

    QLabel *m_title = nullptr;
    QLabel *m_nameCaption = nullptr;
    QLabel *m_name = nullptr;
    QString m_candidateName; // whole, as the label may show it cut short
    QLabel *m_dateCaption = nullptr;
    QLabel *m_date = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_examinationCaption = nullptr;
    QLabel *m_examTitle = nullptr;
    QLabel *m_passScoreCaption = nullptr;
    QLabel *m_passScore = nullptr;
    QLabel *m_yourScoreCaption = nullptr;
    QLabel *m_score = nullptr;
    QLabel *m_result = nullptr;
    bank::DataControl *m_data = nullptr;
};

} // namespace results
