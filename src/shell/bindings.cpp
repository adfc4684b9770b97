#include "shell/bindings.h"

#include "bank/datacontrol.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTextEdit>

#include <memory>

namespace binding {

namespace {

QString asText(const QVariant &value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

class TextEditBinding final : public bank::BoundControl
{
public:
    explicit TextEditBinding(QTextEdit *box) : m_box(box) {}
    void display(const QVariant &value, bool) override
    {
        if (!m_box)
            return;
        m_box->setPlainText(asText(value));
        m_box->document()->setModified(false);
    }
    bool isChanged() const override { return m_box && m_box->document()->isModified(); }
    QVariant editedValue() const override { return m_box ? m_box->toPlainText() : QVariant(); }

private:
    QPointer<QTextEdit> m_box;
};

class LineEditBinding final : public bank::BoundControl
{
public:
    explicit LineEditBinding(QLineEdit *box) : m_box(box) {}
    void display(const QVariant &value, bool) override
    {
        if (!m_box)
            return;
        m_box->setText(asText(value));
        m_box->setModified(false);
    }
    bool isChanged() const override { return m_box && m_box->isModified(); }
    QVariant editedValue() const override { return m_box ? m_box->text() : QVariant(); }

private:
    QPointer<QLineEdit> m_box;
};

class LabelBinding final : public bank::BoundControl
{
public:
    explicit LabelBinding(QLabel *label) : m_label(label) {}
    void display(const QVariant &value, bool) override
    {
        if (m_label)
            m_label->setText(asText(value));
    }
    bool isChanged() const override { return false; }
    QVariant editedValue() const override { return {}; }

private:
    QPointer<QLabel> m_label;
};

class CheckBinding final : public bank::BoundControl
{
public:
    explicit CheckBinding(QCheckBox *box) : m_box(box) {}
    void display(const QVariant &value, bool) override
    {
        m_shown = value.isValid() && !value.isNull() && value.toLongLong() != 0;
        if (m_box)
            m_box->setChecked(m_shown);
    }
    bool isChanged() const override { return m_box && m_box->isChecked() != m_shown; }
    QVariant editedValue() const override { return m_box && m_box->isChecked() ? 1 : 0; }

private:
    QPointer<QCheckBox> m_box;
    bool m_shown = false;
};

} // namespace

void bindText(bank::DataControl &data, const QString &field, QTextEdit *box)
{
    data.bind(field, std::make_unique<TextEditBinding>(box));
}

void bindText(bank::DataControl &data, const QString &field, QLineEdit *box)
{
    data.bind(field, std::make_unique<LineEditBinding>(box));
}

void bindText(bank::DataControl &data, const QString &field, QLabel *label)
{
    data.bind(field, std::make_unique<LabelBinding>(label));
}

void bindCheck(bank::DataControl &data, const QString &field, QCheckBox *box)
{
    data.bind(field, std::make_unique<CheckBinding>(box));
}

} // namespace binding
