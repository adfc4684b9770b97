#include "support/testbank.h"

#include "bank/database.h"
#include "bank/settings.h"
#include "shell/sharedstate.h"
#include "shell/windowowner.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QTest>

#include <sqlite3.h>

namespace testsupport {

bank::BankContents sampleContents(int perExam)
{
    bank::BankContents contents;
    contents.information = {QStringLiteral("Windows 2000 Professional Exam"), QStringLiteral("Test Author"),
                            QStringLiteral("2026"), QStringLiteral("A description."),
                            QStringLiteral("A disclaimer."), QStringLiteral("58")};
    for (int e = 1; e <= bank::rules::kExamCount; ++e) {
        for (int n = 1; n <= perExam; ++n) {
            bank::Question q;
            q.id = n;
            q.question = QStringLiteral("Exam %1 question %2").arg(e).arg(n);
            for (int k = 0; k < 4; ++k)
                q.answers[size_t(k)] = QStringLiteral("Exam %1 question %2 answer %3").arg(e).arg(n).arg(k + 1);
            q.correct[size_t((n - 1) % 4)] = true;
            if (n % 5 == 0)
                q.correct[size_t(n % 4)] = true;
            q.explanation = QStringLiteral("Explanation of exam %1 question %2").arg(e).arg(n);
            if (n % 3 == 0)
                q.diagram = QStringLiteral("exhibit-%1-%2.png").arg(e).arg(n);
            contents.exams[size_t(e - 1)].push_back(q);
        }
    }
    return contents;
}

bool sameContents(const bank::BankContents &a, const bank::BankContents &b)
{
    for (size_t e = 0; e < a.exams.size(); ++e) {
        if (a.exams[e].size() != b.exams[e].size())
            return false;
        for (size_t i = 0; i < a.exams[e].size(); ++i) {
            const bank::Question &x = a.exams[e][i];
            const bank::Question &y = b.exams[e][i];
            if (x.id != y.id || x.question != y.question || x.answers != y.answers || x.correct != y.correct
                || x.explanation != y.explanation || x.diagram != y.diagram || x.area != y.area)
                return false;
        }
    }
    if (a.exhibitTexts != b.exhibitTexts)
        return false;
    const bank::TestInformation &s = a.information;
    const bank::TestInformation &t = b.information;
    return s.testName == t.testName && s.authorName == t.authorName && s.copyrightDate == t.copyrightDate
        && s.testDescription == t.testDescription && s.testDisclaimer == t.testDisclaimer
        && s.numberOfQuestions == t.numberOfQuestions;
}

void writePicture(const QString &path, int width, int height, Qt::GlobalColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    image.save(path);
}

TempBank::TempBank(const bank::BankContents &contents)
{
    m_previousDir = QDir::currentPath();
    if (!m_dir.isValid())
        return;
    const bank::Status written = bank::writeBank(bankPath(), bank::bankPassword(), contents);
    if (!written) {
        qWarning("%s", qPrintable(written.message()));
        return;
    }
    for (const auto &exam : contents.exams)
        for (const bank::Question &q : exam)
            if (!q.diagram.isEmpty() && !QFile::exists(filePath(q.diagram)))
                writePicture(filePath(q.diagram), 40, 30, Qt::blue);
    m_ok = QDir::setCurrent(m_dir.path());
}

TempBank::~TempBank()
{
    QDir::setCurrent(m_previousDir);
}

QString TempBank::bankPath() const
{
    return m_dir.filePath(QString::fromLatin1(bank::kBankFileName));
}

QVariant query(const QString &bankPath, const QString &sql)
{
    auto db = bank::Database::open(bankPath, bank::bankPassword());
    if (!db)
        return QStringLiteral("error: ") + db.message();
    auto stmt = db.value()->prepare(sql);
    if (!stmt)
        return QStringLiteral("error: ") + stmt.message();
    if (stmt.value().step() != bank::Statement::Step::Row)
        return {};
    return stmt->value(0);
}

QString ticks(const QString &bankPath, const QString &table, qint64 id)
{
    return query(bankPath, QStringLiteral("SELECT correctanswer1 || correctanswer2 || correctanswer3 || "
                                          "correctanswer4 FROM \"%1\" WHERE ID = %2").arg(table).arg(id))
        .toString();
}

void exec(const QString &bankPath, const QString &sql)
{
    auto db = bank::Database::open(bankPath, bank::bankPassword());
    QVERIFY2(db.ok(), qPrintable(db.message()));
    const bank::Status status = db.value()->exec(sql);
    QVERIFY2(status.ok(), qPrintable(status.message()));
}

void writePlainDatabase(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char *error = nullptr;
    const int done = opened == SQLITE_OK ? sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) : opened;
    const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(done == SQLITE_OK, qPrintable(message));
}

QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

QStringList visibleWindowNames()
{
    QStringList names;
    for (QWidget *window : windows().visibleWindows())
        names << window->objectName();
    names.sort();
    return names;
}

ProgramFixture::ProgramFixture(const bank::BankContents &contents)
    : m_bank(std::make_unique<TempBank>(contents))
{
    resetSharedStateForTest();
    prompts::installTestSeam(&m_seam);
    programexit::setHandlerForTest([this] { ++m_programEnds; });
}

ProgramFixture::~ProgramFixture()
{
    windows().unloadAll();
    // Let the unloaded windows go before the bank's folder does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    programexit::setHandlerForTest({});
    prompts::installTestSeam(nullptr);
    resetSharedStateForTest();
}

} // namespace testsupport
