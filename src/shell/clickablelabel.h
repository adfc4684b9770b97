#pragma once

#include <QLabel>

namespace shell {

// A label that works like a button: a mouse click, or Space or Enter while it has the keyboard
// focus, emits clicked(). It takes the focus by Tab and shows a focus frame, so the Pause label
// can be used without a mouse.
class ClickableLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ClickableLabel(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace shell
