#pragma once

#include "bank/bankfile.h"
#include "shell/prompts.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// A bank with `perExam` questions in each exam. Question n of exam e has ID n, the text
// "Exam e question n", answers "Exam e question n answer k", answer ((n - 1) % 4) + 1 correct
// (every fifth question also the next one), and an exhibit "exhibit-e-n.png" on every third.
bank::BankContents sampleContents(int perExam = 58);

// Whether two banks hold the same test information, the same questions, field by field, and the
// same side data.
bool sameContents(const bank::BankContents &a, const bank::BankContents &b);

// Writes a small picture of the given size and colour.
void writePicture(const QString &path, int width, int height, Qt::GlobalColor colour);

// A fresh temporary working directory holding Varnock.mdb (and the pictures the bank names),
// made the current directory for the life of the fixture.
class TempBank
{
public:
    explicit TempBank(const bank::BankContents &contents = sampleContents());
    ~TempBank();
    Q_DISABLE_COPY_MOVE(TempBank)

    QString dir() const { return m_dir.path(); }
    QString bankPath() const;
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    bool ok() const { return m_ok; }

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
    bool m_ok = false;
};

// Reads one value straight from the bank, bypassing the program's data controls.
QVariant query(const QString &bankPath, const QString &sql);
// The four choice fields of one question of a table, as "0101".
QString ticks(const QString &bankPath, const QString &table, qint64 id);
// Runs a statement on the bank (SQLite dialect).
void exec(const QString &bankPath, const QString &sql);
// Writes a plain (unencrypted) SQLite file, as another tool would, and runs `sql` on it.
void writePlainDatabase(const QString &path, const QString &sql);
// A hash of the file's bytes, to show a file was left as it was.
QByteArray fileHash(const QString &path);

// Everything a GUI test needs around it: a fresh bank in a temporary working directory, a fresh
// program state, the dialog seam installed, program end observed; all undone at the end.
class ProgramFixture
{
public:
    explicit ProgramFixture(const bank::BankContents &contents = sampleContents());
    ~ProgramFixture();
    Q_DISABLE_COPY_MOVE(ProgramFixture)

    TempBank &bank() { return *m_bank; }
    prompts::TestSeam &seam() { return m_seam; }
    int programEnds() const { return m_programEnds; }

private:
    std::unique_ptr<TempBank> m_bank;
    prompts::TestSeam m_seam;
    int m_programEnds = 0;
};

// The names of the program's windows on screen now, sorted.
QStringList visibleWindowNames();

} // namespace testsupport
