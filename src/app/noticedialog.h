#pragma once

#include <QDialog>

class QPushButton;

// Dialog: the notice before an exam starts. OK starts the exam that ExamNo names and stays open
// beneath it; Cancel goes back to the main window, or, once an exam has started, to that exam.
class NoticeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NoticeDialog(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void startExam();
    void cancel();

    QPushButton *m_ok = nullptr;
};
