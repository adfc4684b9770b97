#include "shell/accessibletext.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QHash>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>

namespace accessibility {

namespace {

// Where the pieces of the text begin, in order, the first at 0. Every finder is walked forward
// once until it reports no further boundary, so the walk always ends.
QList<int> pieceStarts(const QString &text, const QList<int> &lineStarts, QAccessible::TextBoundaryType boundary)
{
    const int length = int(text.size());
    QList<int> starts{0};
    auto walk = [&](QTextBoundaryFinder::BoundaryType type, bool wordStartsOnly) {
        QTextBoundaryFinder finder(type, text);
        for (int at = finder.toNextBoundary(); at > 0 && at < length; at = finder.toNextBoundary()) {
            if (!wordStartsOnly || (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
                starts.append(at);
        }
    };
    switch (boundary) {
    case QAccessible::CharBoundary:
        walk(QTextBoundaryFinder::Grapheme, false);
        break;
    case QAccessible::WordBoundary:
        walk(QTextBoundaryFinder::Word, true);
        break;
    case QAccessible::SentenceBoundary:
        walk(QTextBoundaryFinder::Sentence, false);
        break;
    case QAccessible::LineBoundary:
        for (int at : lineStarts) {
            if (at > 0 && at < length)
                starts.append(at);
        }
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        break;
    case QAccessible::ParagraphBoundary:
        for (int at = 0; at < length - 1; ++at) {
            if (text.at(at) == QLatin1Char('\n'))
                starts.append(at + 1);
        }
        break;
    case QAccessible::NoBoundary:
        break;
    }
    return starts;
}

QHash<const QWidget *, std::function<QString()>> &liveDescriptions()
{
    static QHash<const QWidget *, std::function<QString()>> describers;
    return describers;
}

} // namespace

void setLiveDescription(QWidget *widget, std::function<QString()> describe)
{
    if (!liveDescriptions().contains(widget))
        QObject::connect(widget, &QObject::destroyed, [widget] { liveDescriptions().remove(widget); });
    liveDescriptions().insert(widget, std::move(describe));
}

QString liveDescription(const QWidget *widget)
{
    const auto found = liveDescriptions().constFind(widget);
    return found != liveDescriptions().constEnd() && *found ? (*found)() : QString();
}

TextPiece pieceOfText(const QString &text, const QList<int> &lineStarts, int offset,
                      QAccessible::TextBoundaryType boundary, Side side)
{
    const int length = int(text.size());
    if (offset < 0 || offset > length)
        return {};
    if (length == 0)
        return {QString(), 0, 0};

    const QList<int> starts = pieceStarts(text, lineStarts, boundary);
    const int count = int(starts.size());
    // At the very end there is no character, nor a line after a final line break; every other
    // piece there is the last one.
    const bool lineBreakAtEnd = (boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary)
        && text.endsWith(QLatin1Char('\n'));
    int piece = int(std::upper_bound(starts.cbegin(), starts.cend(), offset) - starts.cbegin()) - 1;
    if (offset == length && (boundary == QAccessible::CharBoundary || lineBreakAtEnd))
        piece = count;
    if (side == Side::Before)
        --piece;
    else if (side == Side::After)
        ++piece;

    if (piece < 0)
        return {QString(), 0, 0};
    if (piece >= count)
        return {QString(), length, length};
    const int start = starts.at(piece);
    const int end = piece + 1 < count ? starts.at(piece + 1) : length;
    return {text.mid(start, end - start), start, end};
}

namespace {

// The offset a screen reader may name: -2 for the caret, -1 for the end of the text.
int resolvedOffset(int offset, int caret, int length)
{
    if (offset == -2)
        return caret;
    if (offset == -1)
        return length;
    return offset;
}

// What both kinds of text box share: the three boundary questions answered by pieceOfText, and
// an empty run of attributes over the whole text (the boxes show plain text).
class TextBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface, public QAccessibleEditableTextInterface
{
public:
    explicit TextBoxAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::EditableText) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                             int *endOffset) const override
    {
        return piece(offset, boundary, Side::Before, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                         int *endOffset) const override
    {
        return piece(offset, boundary, Side::At, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                            int *endOffset) const override
    {
        return piece(offset, boundary, Side::After, startOffset, endOffset);
    }

    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        const int length = characterCount();
        if (offset < 0 || offset > length) {
            *startOffset = *endOffset = -1;
            return {};
        }
        *startOffset = 0;
        *endOffset = length;
        return {};
    }

    QString text(int startOffset, int endOffset) const override
    {
        const QString all = plainText();
        startOffset = std::clamp(startOffset, 0, int(all.size()));
        endOffset = std::clamp(endOffset, startOffset, int(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(plainText().size()); }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return plainText();
        if (kind == QAccessible::Description) {
            const QString live = liveDescription(widget());
            if (!live.isNull())
                return live;
        }
        return QAccessibleWidget::text(kind);
    }

protected:
    virtual QString plainText() const = 0;
    // Where the shown lines begin; one line by default.
    virtual QList<int> lineStarts() const { return {0}; }

private:
    QString piece(int offset, QAccessible::TextBoundaryType boundary, Side side, int *startOffset,
                  int *endOffset) const
    {
        const QString all = plainText();
        const TextPiece found = pieceOfText(all, boundary == QAccessible::LineBoundary ? lineStarts() : QList<int>{0},
                                            resolvedOffset(offset, cursorPosition(), int(all.size())), boundary, side);
        *startOffset = found.start;
        *endOffset = found.end;
        return found.text;
    }
};

class LineEditAccessible final : public TextBoxAccessible
{
public:
    explicit LineEditAccessible(QLineEdit *edit) : TextBoxAccessible(edit) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !edit()->isReadOnly();
        state.readOnly = edit()->isReadOnly();
        state.selectableText = true;
        state.passwordEdit = edit()->echoMode() != QLineEdit::Normal;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name) {
            const QString name = QAccessibleWidget::text(kind);
            return name.isEmpty() ? edit()->placeholderText() : name;
        }
        return TextBoxAccessible::text(kind);
    }
    void setText(QAccessible::Text kind, const QString &text) override
    {
        if (kind != QAccessible::Value) {
            QAccessibleWidget::setText(kind, text);
            return;
        }
        if (!edit()->isReadOnly())
            edit()->setText(text);
    }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !edit()->hasSelectedText())
            return;
        *startOffset = edit()->selectionStart();
        *endOffset = *startOffset + int(edit()->selectedText().size());
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            edit()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        const int length = characterCount();
        startOffset = std::clamp(startOffset, 0, length);
        endOffset = std::clamp(endOffset, 0, length);
        edit()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }

    // The caret's rectangle, centred on the caret, tells where the text starts, scrolled as it
    // is; the characters follow at their advances.
    QRect characterRect(int offset) const override
    {
        const QString all = edit()->displayText();
        if (offset < 0 || offset >= int(all.size()))
            return {};
        const QFontMetrics metrics(edit()->font());
        const QRect caret = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int caretX = caret.x() + caret.width() / 2;
        const int origin = caretX - metrics.horizontalAdvance(all.left(edit()->cursorPosition()));
        const int left = origin + metrics.horizontalAdvance(all.left(offset));
        const int width = metrics.horizontalAdvance(all.mid(offset, 1));
        const QRect local(left, caret.y(), std::max(width, 1), caret.height());
        return QRect(edit()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = edit()->mapFromGlobal(point);
        if (!edit()->rect().contains(local))
            return -1;
        return edit()->cursorPositionAt(local);
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        edit()->setCursorPosition(endIndex);
        edit()->setCursorPosition(startIndex);
    }

    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        if (edit()->isReadOnly())
            return;
        QString all = edit()->text();
        startOffset = std::clamp(startOffset, 0, int(all.size()));
        endOffset = std::clamp(endOffset, startOffset, int(all.size()));
        all.replace(startOffset, endOffset - startOffset, text);
        edit()->setText(all);
        edit()->setCursorPosition(startOffset + int(text.size()));
    }

protected:
    QString plainText() const override
    {
        return edit()->echoMode() == QLineEdit::Normal ? edit()->text() : QString();
    }

private:
    QLineEdit *edit() const { return static_cast<QLineEdit *>(widget()); }
};

class TextEditAccessible final : public TextBoxAccessible
{
public:
    explicit TextEditAccessible(QTextEdit *edit) : TextBoxAccessible(edit) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !edit()->isReadOnly();
        state.readOnly = edit()->isReadOnly();
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    void setText(QAccessible::Text kind, const QString &text) override
    {
        if (kind != QAccessible::Value) {
            QAccessibleWidget::setText(kind, text);
            return;
        }
        if (!edit()->isReadOnly())
            edit()->setPlainText(text);
    }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        const QTextCursor cursor = edit()->textCursor();
        if (selectionIndex != 0 || !cursor.hasSelection())
            return;
        *startOffset = cursor.selectionStart();
        *endOffset = cursor.selectionEnd();
    }
    int selectionCount() const override { return edit()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = edit()->textCursor();
        cursor.clearSelection();
        edit()->setTextCursor(cursor);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = edit()->textCursor();
        cursor.setPosition(clamped(startOffset));
        cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        edit()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return edit()->textCursor().position(); }
    void setCursorPosition(int position) override
    {
        QTextCursor cursor = edit()->textCursor();
        cursor.setPosition(clamped(position));
        edit()->setTextCursor(cursor);
    }

    QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset >= characterCount())
            return {};
        QTextCursor cursor(edit()->document());
        cursor.setPosition(offset);
        const QRect at = edit()->cursorRect(cursor);
        cursor.setPosition(offset + 1);
        const QRect next = edit()->cursorRect(cursor);
        const int width = next.y() == at.y() && next.x() > at.x()
            ? next.x() - at.x()
            : QFontMetrics(edit()->font()).horizontalAdvance(plainText().mid(offset, 1));
        const QRect local(at.x(), at.y(), std::max(width, 1), at.height());
        return QRect(edit()->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = edit()->viewport()->mapFromGlobal(point);
        if (!edit()->viewport()->rect().contains(local))
            return -1;
        return edit()->cursorForPosition(local).position();
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        QTextCursor cursor(edit()->document());
        cursor.setPosition(clamped(startIndex));
        QRect shown = edit()->cursorRect(cursor);
        cursor.setPosition(clamped(endIndex));
        shown = shown.united(edit()->cursorRect(cursor));
        QScrollBar *bar = edit()->verticalScrollBar();
        const int height = edit()->viewport()->height();
        if (shown.top() < 0)
            bar->setValue(bar->value() + shown.top());
        else if (shown.bottom() > height)
            bar->setValue(bar->value() + std::min(shown.top(), shown.bottom() - height));
    }

    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        if (edit()->isReadOnly())
            return;
        QTextCursor cursor(edit()->document());
        cursor.setPosition(clamped(startOffset));
        cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        cursor.insertText(text);
    }

protected:
    QString plainText() const override { return edit()->toPlainText(); }

    // The lines as laid out in the box: a long paragraph wraps onto several.
    QList<int> lineStarts() const override
    {
        QList<int> starts;
        for (QTextBlock block = edit()->document()->begin(); block.isValid(); block = block.next()) {
            const QTextLayout *layout = block.layout();
            if (!layout || layout->lineCount() == 0) {
                starts.append(block.position());
                continue;
            }
            for (int line = 0; line < layout->lineCount(); ++line)
                starts.append(block.position() + layout->lineAt(line).textStart());
        }
        return starts;
    }

private:
    QTextEdit *edit() const { return static_cast<QTextEdit *>(widget()); }
    int clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }
};

QAccessibleInterface *textBoxFactory(const QString &className, QObject *object)
{
    // Only the classes themselves: subclasses with an interface of their own keep it.
    if (className == QLatin1String("QLineEdit")) {
        if (auto *edit = qobject_cast<QLineEdit *>(object))
            return new LineEditAccessible(edit);
    }
    if (className == QLatin1String("QTextEdit")) {
        if (auto *edit = qobject_cast<QTextEdit *>(object))
            return new TextEditAccessible(edit);
    }
    return nullptr;
}

} // namespace

void installTextInterfaces()
{
    // Qt keeps a factory once however often it is installed.
    QAccessible::installFactory(textBoxFactory);
}

} // namespace accessibility
