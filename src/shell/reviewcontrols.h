#pragma once

#include <QCheckBox>
#include <QPushButton>

namespace shell {

// A correct choice of an answer key: shown, never changed. A click or the space bar leaves the
// tick as it is, so the screen always shows what the key holds; the box stays enabled (and so in
// the tab order, announced as checked or not) instead of greyed out.
class KeyCheckBox final : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override {}
};

// A button narrower than its caption ("&Previous Question" on 1215 twips): the caption wraps
// onto two lines, as it did in the design, instead of being cut off.
class WrappingButton final : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A wrapping button placed from its twips, with its objectName, pressed by Enter or the space bar.
QPushButton *wrappingButton(QWidget *parent, const QString &name, const QString &caption, int left, int top,
                            int width, int height);

} // namespace shell
