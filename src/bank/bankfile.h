#pragma once

#include "bank/examrules.h"
#include "bank/status.h"

#include <QDir>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace bank {

class Database;
class Statement;

// One question, as the answer key holds it.
struct Question
{
    qint64 id = 0;
    QString question;
    std::array<QString, 4> answers;
    std::array<bool, 4> correct{};
    QString explanation;
    QString diagram; // exhibit file name; empty for none
    QString area;    // the objective area the question tests (see sidedata.h); empty for none
};

struct TestInformation
{
    QString testName;
    QString authorName;
    QString copyrightDate;
    QString testDescription;
    QString testDisclaimer;
    QString numberOfQuestions;
};

struct BankContents
{
    TestInformation information;
    std::array<std::vector<Question>, rules::kExamCount> exams; // exams[0] is exam 1
    // The answer sheets' rows, ticks in `correct`, when they are to be written as they are (an
    // import carries an old bank's sheets over). Without them each sheet gets its key's rows with
    // every choice cleared.
    std::optional<std::array<std::vector<Question>, rules::kExamCount>> answerSheets;
    // Writes diagram1 as given: NULL for a null text, an empty text as empty. Without it an empty
    // exhibit is written as NULL.
    bool exhibitsAsGiven = false;
    // The text written for each exhibit picture, by its diagram1 name (see sidedata.h).
    QMap<QString, QString> exhibitTexts;
};

// The names of the choice fields and of every field of a question table, in table order.
QStringList questionFields();

enum class QuestionTable { AnswerKey, AnswerSheet };

// A question as a writer binds it: its texts already in the bank's encoding, so that a caller can
// make the rows ready on a thread other than the one that writes them.
struct QuestionRow
{
    qint64 id = 0;
    std::array<QByteArray, 7> texts; // question, the four answers, explanation, diagram1; null: NULL
    std::array<int, 4> choices{};

    // Without `withChoices` every choice is cleared. With `exhibitAsGiven` a null diagram stays
    // NULL and an empty one empty; without it an empty one is NULL too.
    static QuestionRow from(const Question &question, bool withChoices, bool exhibitAsGiven);
};

// Flushes a file, or a folder's list of names, to the disk; the message says why it could not.
Status syncToDisk(const QString &path, bool folder = false);

// Makes a new, empty file named `prefix`, the computer's name, this process's ID and six random
// letters and digits: never a file that is there already, so a temporary file never takes the
// name of someone else's. The name comes back.
Expected<QString> createUniqueFile(const QString &prefix);
// Removes the files createUniqueFile(prefix) made on this computer for processes that are no
// longer running: what an import, a conversion or a writer that was killed left behind.
void removeLeftFiles(const QString &prefix);

// Gives the finished file `from` the name `to` in the same folder, never in place of a file that
// is there; `from` is gone afterwards. Where the file system makes no hard links (vfat, exFAT), a
// rename that does not replace does it, and where that is not known either, the name is first
// claimed with an empty file of its own.
Status placeWithoutReplacing(const QString &from, const QString &to);

// Writes a bank a question at a time, for contents too large to hold at once: every table is made
// at the start, and the file appears at `path` whole, on commit(), or not at all (it is written
// under a temporary name of its own beside it, removed again when the writer goes without a
// commit).
class BankWriter
{
public:
    static Expected<std::unique_ptr<BankWriter>> create(const QString &path, const QString &password);
    // Writes into `file` itself, an empty file the caller made and names in the end: commit()
    // only flushes it. Removed again when the writer goes without a commit.
    static Expected<std::unique_ptr<BankWriter>> createIn(const QString &file, const QString &password);
    ~BankWriter();
    Q_DISABLE_COPY_MOVE(BankWriter)

    Status information(const TestInformation &information);
    Status question(int exam, QuestionTable table, const QuestionRow &row);
    Status question(int exam, QuestionTable table, const Question &question, bool withChoices, bool exhibitAsGiven)
    {
        return this->question(exam, table, QuestionRow::from(question, withChoices, exhibitAsGiven));
    }
    // Side data (see sidedata.h); its table is made with its first row.
    Status exhibitText(const QString &diagram, const QString &text);
    Status area(int exam, qint64 id, const QString &area);
    // Ends the writing and puts the file, flushed to the disk, at `path` (with its folder).
    Status commit();

private:
    BankWriter(QString path, QString partial, std::shared_ptr<Database> db);
    static Expected<std::unique_ptr<BankWriter>> start(const QString &path, const QString &partial, const QString &password);

    QString m_path;
    QString m_partial; // the file written; m_path itself when the caller names it
    std::shared_ptr<Database> m_db;
    std::vector<Statement> m_inserts; // per exam: the key's, then the sheet's
    bool m_committed = false;
};

// Writes a complete bank: "Test Information", and per exam the answer key and an answer sheet
// with the same rows and every choice cleared (or the given answer sheets), and the side data
// there is. The file appears whole or not at all.
Status writeBank(const QString &path, const QString &password, const BankContents &contents);

// Reads the information, the answer keys and the side data back.
Expected<BankContents> readBank(const QString &path, const QString &password);

// What the check of a bank finds in the rows of one question table, one row at a time: choice
// fields without a value, ticks, and for an answer key a question without a correct choice or
// with an exhibit that is missing or not a picture (looked up in `exhibitFolder`).
class QuestionRowCheck
{
public:
    QuestionRowCheck(QString table, QuestionTable kind, QDir exhibitFolder);

    void add(const QString &id, const std::array<std::optional<qint64>, 4> &choices, const QString &diagram);
    // Adds a question as a writer writes it.
    void add(const Question &question, bool withChoices);

    const QString &table() const { return m_table; }
    const std::array<qint64, 4> &missingChoices() const { return m_missingChoices; }
    qint64 ticked() const { return m_ticked; }
    const QStringList &rowProblems() const { return m_rowProblems; }

private:
    QString m_table;
    QuestionTable m_kind;
    QDir m_exhibitFolder;
    std::array<qint64, 4> m_missingChoices{};
    qint64 m_ticked = 0;
    QStringList m_rowProblems;
};

// The row checks of every question table of a bank: what a writer fills as it writes the rows.
class BankRowChecks
{
public:
    explicit BankRowChecks(const QDir &exhibitFolder);
    QuestionRowCheck &of(int exam, QuestionTable table);
    const QuestionRowCheck &of(int exam, QuestionTable table) const;

private:
    std::vector<QuestionRowCheck> m_checks; // per exam: the key's, then the sheet's
};

// Every problem that stops the program from using the bank as it should, one line each; empty
// for a sound bank. Exhibit files are looked up in the bank file's folder.
QStringList checkBank(const QString &path, const QString &password);
// The same, for a bank whose rows were checked as they were written: the file's tables, fields,
// row counts and IDs are checked here, and what the rows hold is taken from `rowsChecked`, not
// read back.
QStringList checkBank(const QString &path, const QString &password, const BankRowChecks &rowsChecked);

// Whether a window can work with a question table (an answer sheet or key): the table exists, has
// every field of a question, and no choice field without a value. The message names the bank
// file, the table and the problem.
Status verifyQuestionTable(Database &db, const QString &table);

// Whether an exam can be taken and scored: its answer sheet and key can both be used, and they
// hold the same questions (a question missing from the key could never be scored wrong).
Status verifyExam(Database &db, int exam);

// Clears every tick of every answer sheet.
Status resetAnswerSheets(const QString &path, const QString &password);

// Whether the candidate's ticks can be stored in the bank: a change made and taken back at once, as
// only a real write finds out (a read-only folder refuses the journal a write needs, where the file
// itself may be writable). The message names the bank and says why not.
Status verifyAnswersCanBeStored(Database &db);

// How many questions of the exam's answer sheet hold a tick.
Expected<qint64> tickedQuestions(Database &db, int exam);

} // namespace bank
