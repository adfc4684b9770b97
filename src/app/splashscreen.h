#pragma once

#include "shell/windowowner.h"

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

namespace bank {
class DataControl;
}

// frmSplash: the test-information screen of the exam launch. Any character key, or a click on
// its top band, closes it; "&Next >>" leads on to the notice.
class SplashScreen : public QWidget, public LoadableWindow
{
    Q_OBJECT

public:
    explicit SplashScreen(QWidget *parent = nullptr);
    bool load() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void next();

    QFrame *m_band = nullptr;
    QPushButton *m_next = nullptr;
    QLabel *m_productName = nullptr;
    QLabel *m_version = nullptr;
    bank::DataControl *m_data = nullptr;
};
