// What a screen reader gets when it asks a text box for the character, word, sentence, line or
// paragraph at, before or after an offset. Orca asks for the word at the caret on every
// Ctrl+Left and Ctrl+Right; Qt 6.4's own answer for a line edit never returns at the end of its
// text, so every question is asked here under a watchdog that fails the test instead of letting
// it hang.
#include "shell/accessibletext.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using accessibility::pieceOfText;
using accessibility::Side;

namespace {

// Ends the test run, with what it was asking, when a question takes longer than a few seconds.
class Watchdog
{
public:
    Watchdog() : m_thread([this] { watch(); }) {}
    ~Watchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    Q_DISABLE_COPY_MOVE(Watchdog)

    template <typename Call>
    auto guard(const QByteArray &what, Call call)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_what = what;
            m_asked = std::chrono::steady_clock::now();
            ++m_question;
        }
        m_wake.notify_all();
        auto result = call();
        const std::lock_guard lock(m_mutex);
        m_what.clear();
        return result;
    }

private:
    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            if (m_what.isEmpty()) {
                m_wake.wait(lock);
                continue;
            }
            const auto question = m_question;
            if (m_wake.wait_until(lock, m_asked + std::chrono::seconds(5)) == std::cv_status::timeout
                && question == m_question && !m_what.isEmpty()) {
                std::fprintf(stderr, "FAIL! %s did not return within 5 s: the program would hang\n", m_what.constData());
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    QByteArray m_what;
    std::chrono::steady_clock::time_point m_asked;
    quint64 m_question = 0;
    bool m_stop = false;
    std::thread m_thread;
};

const char *boundaryName(QAccessible::TextBoundaryType boundary)
{
    switch (boundary) {
    case QAccessible::CharBoundary: return "character";
    case QAccessible::WordBoundary: return "word";
    case QAccessible::SentenceBoundary: return "sentence";
    case QAccessible::ParagraphBoundary: return "paragraph";
    case QAccessible::LineBoundary: return "line";
    case QAccessible::NoBoundary: return "all";
    }
    return "?";
}

// The word first: the question Qt 6.4 never answered.
const QAccessible::TextBoundaryType kBoundaries[] = {QAccessible::WordBoundary,      QAccessible::CharBoundary,
                                                     QAccessible::SentenceBoundary,  QAccessible::ParagraphBoundary,
                                                     QAccessible::LineBoundary,      QAccessible::NoBoundary};

} // namespace

class TestAccessibleText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pieces_data();
    void pieces();
    void everyQuestionReturns_data();
    void everyQuestionReturns();
    void linesAsShown();
    void lineEditFollowsTheBox();
};

void TestAccessibleText::initTestCase()
{
    accessibility::installTextInterfaces();
}

void TestAccessibleText::pieces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<int>("side");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<int>("start");

    const int at = int(Side::At), before = int(Side::Before), after = int(Side::After);
    const QString name = QStringLiteral("Name1");
    const QString words = QStringLiteral("Exam 2, question 1: which?");
    // The word at the end of a name is the name: the question Qt 6.4 never answered.
    QTest::newRow("word at the end") << name << 5 << int(QAccessible::WordBoundary) << at << name << 0;
    QTest::newRow("word in the middle") << name << 2 << int(QAccessible::WordBoundary) << at << name << 0;
    QTest::newRow("word before the first") << name << 2 << int(QAccessible::WordBoundary) << before << QString() << 0;
    QTest::newRow("word before the end") << name << 5 << int(QAccessible::WordBoundary) << before << QString() << 0;
    QTest::newRow("word after the last") << name << 0 << int(QAccessible::WordBoundary) << after << QString() << 5;
    // A word runs to the start of the next one, blanks and punctuation with it.
    QTest::newRow("word with its blank") << words << 0 << int(QAccessible::WordBoundary) << at << QStringLiteral("Exam ") << 0;
    QTest::newRow("word on a blank") << words << 4 << int(QAccessible::WordBoundary) << at << QStringLiteral("Exam ") << 0;
    QTest::newRow("word with its comma") << words << 5 << int(QAccessible::WordBoundary) << at << QStringLiteral("2, ") << 5;
    QTest::newRow("word after") << words << 5 << int(QAccessible::WordBoundary) << after << QStringLiteral("question ") << 8;
    QTest::newRow("last word") << words << 26 << int(QAccessible::WordBoundary) << at << QStringLiteral("which?") << 20;
    // No character at the end, the last one before it; nothing before the first.
    QTest::newRow("character at the end") << name << 5 << int(QAccessible::CharBoundary) << at << QString() << 5;
    QTest::newRow("character before the end") << name << 5 << int(QAccessible::CharBoundary) << before << QStringLiteral("1") << 4;
    QTest::newRow("character before the first") << name << 0 << int(QAccessible::CharBoundary) << before << QString() << 0;
    QTest::newRow("character after") << name << 3 << int(QAccessible::CharBoundary) << after << QStringLiteral("1") << 4;
    QTest::newRow("sentence") << QStringLiteral("One. Two.") << 6 << int(QAccessible::SentenceBoundary) << at
                              << QStringLiteral("Two.") << 5;
    QTest::newRow("sentence at the end") << QStringLiteral("One. Two.") << 9 << int(QAccessible::SentenceBoundary) << at
                                         << QStringLiteral("Two.") << 5;
    // A single line: the whole text, to its last character (the box read as "Name" for "Name1").
    QTest::newRow("line at the end") << name << 5 << int(QAccessible::LineBoundary) << at << name << 0;
    QTest::newRow("line at the start") << QStringLiteral("2026") << 0 << int(QAccessible::LineBoundary) << at
                                       << QStringLiteral("2026") << 0;
    QTest::newRow("line before the only one") << name << 3 << int(QAccessible::LineBoundary) << before << QString() << 0;
    QTest::newRow("line after the only one") << name << 3 << int(QAccessible::LineBoundary) << after << QString() << 5;
    QTest::newRow("paragraph keeps its break") << QStringLiteral("ab\ncd") << 1 << int(QAccessible::ParagraphBoundary) << at
                                               << QStringLiteral("ab\n") << 0;
    QTest::newRow("paragraph after a break at the end")
        << QStringLiteral("ab\n") << 3 << int(QAccessible::ParagraphBoundary) << at << QString() << 3;
    QTest::newRow("all") << words << 7 << int(QAccessible::NoBoundary) << at << words << 0;
    QTest::newRow("empty text") << QString() << 0 << int(QAccessible::WordBoundary) << at << QString() << 0;
    QTest::newRow("offset past the end") << name << 6 << int(QAccessible::WordBoundary) << at << QString() << -1;
}

void TestAccessibleText::pieces()
{
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(int, boundary);
    QFETCH(int, side);
    QFETCH(QString, piece);
    QFETCH(int, start);
    const accessibility::TextPiece found = pieceOfText(text, {0}, offset, QAccessible::TextBoundaryType(boundary), Side(side));
    QCOMPARE(found.text, piece);
    QCOMPARE(found.start, start);
    QCOMPARE(found.end, start < 0 ? -1 : start + int(piece.size()));
}

void TestAccessibleText::everyQuestionReturns_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");

    QTest::newRow("name prompt") << "line edit" << "Name1" << 5;
    QTest::newRow("year") << "line edit" << "2026" << 0;
    QTest::newRow("two words and a stop") << "line edit" << "Ada Lovelace." << 13;
    QTest::newRow("empty line edit") << "line edit" << "" << 0;
    QTest::newRow("answer") << "read-only text"
                            << "Give Mary the Read permission on the folder, so that she cannot create files or save "
                               "changes to them. Then tell her."
                            << 0;
    QTest::newRow("two paragraphs") << "editable text" << "Read Me\n\nWelcome.\n" << 18;
    QTest::newRow("empty text box") << "read-only text" << "" << 0;
}

// Every offset from the caret's -2 to one past the end, every boundary, before, at and after: each
// returns, with a piece that is where it says it is and in the right order.
void TestAccessibleText::everyQuestionReturns()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(int, caret);

    QWidget window;
    window.resize(260, 200);
    QWidget *box = nullptr;
    if (kind == QLatin1String("line edit")) {
        auto *edit = new QLineEdit(text, &window);
        edit->setCursorPosition(caret);
        box = edit;
    } else {
        auto *edit = new QTextEdit(&window);
        edit->setPlainText(text);
        edit->setReadOnly(kind == QLatin1String("read-only text"));
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(caret);
        edit->setTextCursor(cursor);
        box = edit;
    }
    box->setGeometry(10, 10, 240, 120);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    box->setFocus();

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(box);
    QVERIFY(accessible);
    QAccessibleTextInterface *reader = accessible->textInterface();
    QVERIFY(reader);
    QCOMPARE(reader->characterCount(), int(text.size()));

    Watchdog watchdog;
    const int length = int(text.size());
    for (QAccessible::TextBoundaryType boundary : kBoundaries) {
        for (int offset = -2; offset <= length + 1; ++offset) {
            const QByteArray where = QByteArray(boundaryName(boundary)) + " at " + QByteArray::number(offset) + " of \""
                + text.toUtf8() + '"';
            int start = -9, end = -9;
            const QString at = watchdog.guard("the " + where, [&] {
                return reader->textAtOffset(offset, boundary, &start, &end);
            });
            const int resolved = offset == -2 ? caret : offset == -1 ? length : offset;
            if (resolved > length) {
                QVERIFY2(at.isEmpty() && start == -1 && end == -1, where);
                continue;
            }
            QVERIFY2(0 <= start && start <= end && end <= length, where);
            QVERIFY2(at == text.mid(start, end - start), where);
            if (resolved < length)
                QVERIFY2(start <= resolved && resolved < end, where);
            else if (boundary != QAccessible::CharBoundary && !text.endsWith(QLatin1Char('\n')))
                QVERIFY2(end == length && (length == 0 || start < end), where); // the last piece, not nothing

            int beforeStart = -9, beforeEnd = -9;
            const QString before = watchdog.guard("the piece before the " + where, [&] {
                return reader->textBeforeOffset(offset, boundary, &beforeStart, &beforeEnd);
            });
            QVERIFY2(before == text.mid(beforeStart, beforeEnd - beforeStart), where);
            QVERIFY2(0 <= beforeStart && beforeEnd <= start, where);
            QVERIFY2(before.isEmpty() || beforeEnd == start, where);

            int afterStart = -9, afterEnd = -9;
            const QString after = watchdog.guard("the piece after the " + where, [&] {
                return reader->textAfterOffset(offset, boundary, &afterStart, &afterEnd);
            });
            QVERIFY2(after == text.mid(afterStart, afterEnd - afterStart), where);
            QVERIFY2(end <= afterStart && afterEnd <= length, where);
            QVERIFY2(after.isEmpty() || afterStart == end, where);
        }
    }
}

// A long answer wraps in its box: a line is what the box shows on one line, and the lines
// together are the whole text.
void TestAccessibleText::linesAsShown()
{
    const QString answer = QStringLiteral("Give Mary the Read permission on the folder, so that she cannot create "
                                          "files or save changes to them.");
    QTextEdit box;
    box.setReadOnly(true);
    box.setLineWrapMode(QTextEdit::WidgetWidth);
    box.setPlainText(answer);
    box.resize(180, 200);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    QAccessibleTextInterface *reader = QAccessible::queryAccessibleInterface(&box)->textInterface();
    QString joined;
    int lines = 0;
    for (int offset = 0; offset < answer.size(); ++lines) {
        int start = -1, end = -1;
        joined += reader->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
        QCOMPARE(start, offset);
        QVERIFY(end > start);
        const QRect first = reader->characterRect(start);
        const QRect last = reader->characterRect(end - 1);
        QCOMPARE(first.y(), last.y()); // one shown line
        offset = end;
    }
    QVERIFY2(lines > 1, "the answer should wrap in a narrow box");
    QCOMPARE(joined, answer);
}

// Where the characters of a line edit are on screen, as flat review places them: each inside
// the box, left to right, the last one included.
void TestAccessibleText::lineEditFollowsTheBox()
{
    QLineEdit edit(QStringLiteral("2026"));
    edit.resize(200, 30);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QAccessibleTextInterface *reader = QAccessible::queryAccessibleInterface(&edit)->textInterface();
    const QRect box(edit.mapToGlobal(QPoint(0, 0)), edit.size());
    int left = box.left() - 1;
    for (int offset = 0; offset < 4; ++offset) {
        const QRect character = reader->characterRect(offset);
        QVERIFY2(box.contains(character), qPrintable(QStringLiteral("character %1").arg(offset)));
        QVERIFY(character.left() > left);
        left = character.left();
        QCOMPARE(reader->offsetAtPoint(QPoint(character.left() + character.width() / 4, character.center().y())), offset);
    }
}

QTEST_MAIN(TestAccessibleText)
#include "tst_accessibletext.moc"
