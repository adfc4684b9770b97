#pragma once

#include <QLabel>

namespace shell {

// A label that works like a button: a mouse click, or Space or Enter while it has the keyboard
// focus, emits clicked(). It takes the focus by Tab and shows a focus frame, so the Pause label
// can be used without a mouse; a screen reader reads it as a push button.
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

// A label that shows one link, as a web page does. Tab stops on it once and takes the link at
// once, so Enter opens it; a screen reader reads it as a link. Opening it, by the keyboard, a
// click or a screen reader, emits linkActivated with the address.
class LinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit LinkLabel(QWidget *parent = nullptr);

    void setLink(const QString &address, const QString &caption);
    QString address() const { return m_address; }
    // Opens the link as a click on it does.
    void follow();

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    QString m_address;
};

} // namespace shell
