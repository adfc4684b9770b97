#pragma once

#include "bank/examrules.h"
#include "bank/status.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <vector>

namespace bank {

class Database;

// One question, as the answer key holds it.
struct Question
{
    qint64 id = 0;
    QString question;
    std::array<QString, 4> answers;
    std::array<bool, 4> correct{};
    QString explanation;
    QString diagram; // exhibit file name; empty for none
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
};

// The names of the choice fields and of every field of a question table, in table order.
QStringList questionFields();

// Writes a complete bank: "Test Information", and per exam the answer key and an answer sheet
// with the same rows and every choice cleared. The file appears whole or not at all.
Status writeBank(const QString &path, const QString &password, const BankContents &contents);

// Reads the information and the answer keys back.
Expected<BankContents> readBank(const QString &path, const QString &password);

// Every problem that stops the program from using the bank as it should, one line each; empty
// for a sound bank. Exhibit files are looked up in the bank file's folder.
QStringList checkBank(const QString &path, const QString &password);

// Whether a window can work with a question table (an answer sheet or key): the table exists, has
// every field of a question, and no choice field without a value. The message names the bank
// file, the table and the problem.
Status verifyQuestionTable(Database &db, const QString &table);

// Whether an exam can be taken and scored: its answer sheet and key can both be used, and they
// hold the same questions (a question missing from the key could never be scored wrong).
Status verifyExam(Database &db, int exam);

// Clears every tick of every answer sheet.
Status resetAnswerSheets(const QString &path, const QString &password);

} // namespace bank
