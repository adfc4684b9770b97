#include "bank/bankfile.h"

#include "bank/database.h"
#include "bank/statements.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

namespace bank {

namespace {

const QStringList kInformationFields = {
    QStringLiteral("test_name"),        QStringLiteral("author_name"),
    QStringLiteral("copyright_date"),   QStringLiteral("test_description"),
    QStringLiteral("test_disclaimer"),  QStringLiteral("number_of_questions"),
};
const QString kInformationTable = QStringLiteral("Test Information");

QString questionTableSchema(const QString &table)
{
    return QStringLiteral(
               "CREATE TABLE %1 ("
               "ID INTEGER PRIMARY KEY, question TEXT, "
               "answer1 TEXT, answer2 TEXT, answer3 TEXT, answer4 TEXT, "
               "correctanswer1 INTEGER NOT NULL DEFAULT 0, correctanswer2 INTEGER NOT NULL DEFAULT 0, "
               "correctanswer3 INTEGER NOT NULL DEFAULT 0, correctanswer4 INTEGER NOT NULL DEFAULT 0, "
               "explanation TEXT, diagram1 TEXT)")
        .arg(quoteIdentifier(table));
}

// A window opens a question table by reading its row ids in order. The table's own pages hold
// the long texts, so that walk would decrypt every page of the table; an index on ID (the row id)
// answers it from a few small pages.
QString questionOrderIndex(const QString &table)
{
    return QStringLiteral("CREATE INDEX %1 ON %2 (ID)")
        .arg(quoteIdentifier(table + QStringLiteral("_order")), quoteIdentifier(table));
}

Status insertQuestions(Database &db, const QString &table, const std::vector<Question> &questions,
                       bool withKey)
{
    auto stmt = db.prepare(QStringLiteral("INSERT INTO %1 (ID, question, answer1, answer2, answer3, "
                                          "answer4, correctanswer1, correctanswer2, correctanswer3, "
                                          "correctanswer4, explanation, diagram1) "
                                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)")
                               .arg(quoteIdentifier(table)));
    if (!stmt)
        return stmt.status();
    Statement &insert = stmt.value();
    for (const Question &q : questions) {
        QVariantList values = {q.id, q.question, q.answers[0], q.answers[1], q.answers[2], q.answers[3]};
        for (bool correct : q.correct)
            values << ((withKey && correct) ? 1 : 0);
        values << q.explanation << (q.diagram.isEmpty() ? QVariant() : QVariant(q.diagram));
        for (int i = 0; i < values.size(); ++i)
            if (Status bound = insert.bind(i + 1, values.at(i)); !bound)
                return bound;
        if (insert.step() != Statement::Step::Done)
            return Status::failure(QStringLiteral("table %1, question %2: %3")
                                       .arg(table).arg(q.id).arg(insert.lastError()));
        if (Status reset = insert.reset(); !reset)
            return reset;
    }
    return Status::success();
}

} // namespace

QStringList questionFields()
{
    return {QStringLiteral("ID"),           QStringLiteral("question"),       QStringLiteral("answer1"),
            QStringLiteral("answer2"),      QStringLiteral("answer3"),        QStringLiteral("answer4"),
            QStringLiteral("correctanswer1"), QStringLiteral("correctanswer2"), QStringLiteral("correctanswer3"),
            QStringLiteral("correctanswer4"), QStringLiteral("explanation"),  QStringLiteral("diagram1")};
}

Status writeBank(const QString &path, const QString &password, const BankContents &contents)
{
    // Written beside the target under another name and renamed over it at the end, so that a
    // failure leaves no half-written bank behind.
    const QString temporary = path + QStringLiteral(".partial");
    QFile::remove(temporary);
    Status status = Status::success();
    {
        auto opened = Database::open(temporary, password, Database::Mode::Create);
        if (!opened)
            return opened.status();
        Database &db = *opened.value();
        QStringList columns;
        for (const QString &field : kInformationFields)
            columns << field + QStringLiteral(" TEXT");
        status = db.exec(QStringLiteral("BEGIN; CREATE TABLE %1 (%2);")
                             .arg(quoteIdentifier(kInformationTable), columns.join(QStringLiteral(", "))));
        if (status) {
            auto stmt = db.prepare(QStringLiteral("INSERT INTO %1 VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
                                       .arg(quoteIdentifier(kInformationTable)));
            const TestInformation &info = contents.information;
            const QStringList values = {info.testName,        info.authorName,     info.copyrightDate,
                                        info.testDescription, info.testDisclaimer, info.numberOfQuestions};
            if (!stmt) {
                status = stmt.status();
            } else {
                for (int i = 0; i < values.size() && status; ++i)
                    status = stmt.value().bind(i + 1, values.at(i));
                if (status && stmt.value().step() != Statement::Step::Done)
                    status = Status::failure(stmt->lastError());
            }
        }
        for (int exam = 1; exam <= rules::kExamCount && status; ++exam) {
            const auto &questions = contents.exams[size_t(exam - 1)];
            status = db.exec(questionTableSchema(answerKeyTable(exam)) + QLatin1Char(';')
                             + questionTableSchema(answerSheetTable(exam)) + QLatin1Char(';')
                             + questionOrderIndex(answerKeyTable(exam)) + QLatin1Char(';')
                             + questionOrderIndex(answerSheetTable(exam)));
            if (status)
                status = insertQuestions(db, answerKeyTable(exam), questions, true);
            if (status)
                status = insertQuestions(db, answerSheetTable(exam), questions, false);
        }
        if (status)
            status = db.exec(QStringLiteral("COMMIT"));
    }
    if (status) {
        QFile::remove(path);
        if (!QFile::rename(temporary, path))
            status = Status::failure(QStringLiteral("cannot replace %1").arg(path));
    }
    if (!status) {
        QFile::remove(temporary);
        return Status::failure(QStringLiteral("Cannot write %1: %2").arg(path, status.message()));
    }
    return Status::success();
}

Expected<BankContents> readBank(const QString &path, const QString &password)
{
    auto opened = Database::open(path, password, Database::Mode::ReadOnly);
    if (!opened)
        return opened.status();
    Database &db = *opened.value();
    BankContents contents;

    auto info = db.prepare(QStringLiteral("SELECT test_name, author_name, copyright_date, test_description, "
                                          "test_disclaimer, number_of_questions FROM %1")
                               .arg(quoteIdentifier(kInformationTable)));
    if (!info)
        return Status::failure(QStringLiteral("%1, table \"Test Information\": %2").arg(path, info.message()));
    if (info.value().step() == Statement::Step::Row) {
        TestInformation &t = contents.information;
        t.testName = info->value(0).toString();
        t.authorName = info->value(1).toString();
        t.copyrightDate = info->value(2).toString();
        t.testDescription = info->value(3).toString();
        t.testDisclaimer = info->value(4).toString();
        t.numberOfQuestions = info->value(5).toString();
    }

    for (int exam = 1; exam <= rules::kExamCount; ++exam) {
        const QString table = answerKeyTable(exam);
        auto stmt = db.prepare(QStringLiteral("SELECT %1 FROM %2")
                                   .arg(questionFields().join(QStringLiteral(", ")), quoteIdentifier(table)));
        if (!stmt)
            return Status::failure(QStringLiteral("%1, table %2: %3").arg(path, table, stmt.message()));
        Statement::Step step;
        while ((step = stmt.value().step()) == Statement::Step::Row) {
            Question q;
            q.id = stmt->value(0).toLongLong();
            q.question = stmt->value(1).toString();
            for (int k = 0; k < 4; ++k) {
                q.answers[size_t(k)] = stmt->value(2 + k).toString();
                q.correct[size_t(k)] = stmt->value(6 + k).toLongLong() != 0;
            }
            q.explanation = stmt->value(10).toString();
            q.diagram = stmt->value(11).toString();
            contents.exams[size_t(exam - 1)].push_back(std::move(q));
        }
        if (step == Statement::Step::Error)
            return Status::failure(QStringLiteral("%1, table %2: %3").arg(path, table, stmt->lastError()));
    }
    return contents;
}

QStringList checkBank(const QString &path, const QString &password)
{
    auto opened = Database::open(path, password, Database::Mode::ReadOnly);
    if (!opened)
        return {opened.message()};
    Database &db = *opened.value();
    QStringList problems;
    auto problem = [&](const QString &table, const QString &text) {
        problems << QStringLiteral("%1, table %2: %3").arg(path, table, text);
    };

    auto columnsOf = [&](const QString &table) -> QSet<QString> {
        QSet<QString> names;
        auto stmt = db.prepare(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(quoteIdentifier(table)));
        if (stmt)
            for (int c = 0; c < stmt->columnCount(); ++c)
                names.insert(stmt->columnName(c).toLower());
        return names;
    };
    auto requireFields = [&](const QString &table, const QStringList &fields) {
        if (!db.hasTable(table)) {
            problem(table, QStringLiteral("the table is missing"));
            return false;
        }
        const QSet<QString> present = columnsOf(table);
        bool complete = true;
        for (const QString &field : fields)
            if (!present.contains(field.toLower())) {
                problem(table, QStringLiteral("the field %1 is missing").arg(field));
                complete = false;
            }
        return complete;
    };
    auto scalar = [&](const QString &sql) -> qlonglong {
        auto stmt = db.prepare(sql);
        if (!stmt || stmt.value().step() != Statement::Step::Row)
            return -1;
        return stmt->value(0).toLongLong();
    };

    if (requireFields(kInformationTable, kInformationFields)
        && scalar(QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdentifier(kInformationTable))) < 1)
        problem(kInformationTable, QStringLiteral("the table has no row"));

    const QStringList choices = {QStringLiteral("correctanswer1"), QStringLiteral("correctanswer2"),
                                 QStringLiteral("correctanswer3"), QStringLiteral("correctanswer4")};
    const QDir bankFolder = QFileInfo(path).absoluteDir();
    for (int exam = 1; exam <= rules::kExamCount; ++exam) {
        const QString key = answerKeyTable(exam);
        const QString sheet = answerSheetTable(exam);
        const bool keyOk = requireFields(key, questionFields());
        const bool sheetOk = requireFields(sheet, questionFields());
        for (const QString &table : {key, sheet}) {
            if (!(table == key ? keyOk : sheetOk))
                continue;
            const QString t = quoteIdentifier(table);
            const qlonglong rows = scalar(QStringLiteral("SELECT count(*) FROM %1").arg(t));
            if (rows != rules::kQuestionsPerExam)
                problem(table, QStringLiteral("it holds %1 questions, not %2").arg(rows).arg(rules::kQuestionsPerExam));
            for (const QString &choice : choices) {
                const qlonglong nulls = scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 IS NULL").arg(t, choice));
                if (nulls > 0)
                    problem(table, QStringLiteral("%1 question(s) have no value in %2").arg(nulls).arg(choice));
            }
        }
        if (!keyOk || !sheetOk)
            continue;
        const QString k = quoteIdentifier(key);
        const QString s = quoteIdentifier(sheet);
        const qlonglong onlyKey = scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE ID NOT IN (SELECT ID FROM %2)").arg(k, s));
        const qlonglong onlySheet = scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE ID NOT IN (SELECT ID FROM %2)").arg(s, k));
        if (onlyKey > 0 || onlySheet > 0)
            problem(sheet, QStringLiteral("its IDs differ from those of %1 (%2 only in the key, %3 only in the sheet)")
                               .arg(key).arg(onlyKey).arg(onlySheet));
        const qlonglong ticked = scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE correctanswer1 <> 0 OR "
                                                       "correctanswer2 <> 0 OR correctanswer3 <> 0 OR correctanswer4 <> 0").arg(s));
        if (ticked > 0)
            problem(sheet, QStringLiteral("%1 question(s) still have ticks in them (run kestrum-bank reset)").arg(ticked));

        auto stmt = db.prepare(QStringLiteral("SELECT ID, correctanswer1, correctanswer2, correctanswer3, "
                                              "correctanswer4, diagram1 FROM %1").arg(k));
        if (!stmt)
            continue;
        while (stmt.value().step() == Statement::Step::Row) {
            const QString id = stmt->value(0).toString();
            bool anyCorrect = false;
            for (int c = 1; c <= 4; ++c)
                anyCorrect = anyCorrect || stmt->value(c).toLongLong() != 0;
            if (!anyCorrect)
                problem(key, QStringLiteral("question %1 has no correct choice").arg(id));
            const QString diagram = stmt->value(5).toString();
            if (diagram.isEmpty())
                continue;
            const QString picture = QDir::isAbsolutePath(diagram) ? diagram : bankFolder.filePath(diagram);
            if (!QFileInfo(picture).isFile()) {
                problem(key, QStringLiteral("question %1: the exhibit %2 is missing").arg(id, diagram));
                continue;
            }
            QImageReader reader(picture);
            if (!reader.canRead() || !reader.size().isValid())
                problem(key, QStringLiteral("question %1: the exhibit %2 is not a readable picture (%3)")
                                 .arg(id, diagram, reader.errorString()));
        }
    }
    return problems;
}

Status verifyQuestionTable(Database &db, const QString &table)
{
    const QString realName = db.tableName(table);
    const QString where = QStringLiteral("Cannot use %1: ").arg(db.describe());
    if (realName.isEmpty())
        return Status::failure(where + QStringLiteral("it has no table %1.").arg(table));
    const QString name = realName;
    auto stmt = db.prepare(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(quoteIdentifier(realName)));
    if (!stmt)
        return Status::failure(where + QStringLiteral("table %1 cannot be read (%2).").arg(name, stmt.message()));
    QSet<QString> present;
    for (int c = 0; c < stmt->columnCount(); ++c)
        present.insert(stmt->columnName(c).toLower());
    QStringList missing;
    for (const QString &field : questionFields())
        if (!present.contains(field.toLower()))
            missing << field;
    if (!missing.isEmpty())
        return Status::failure(where + QStringLiteral("table %1 has no field %2.")
                                           .arg(name, missing.join(QStringLiteral(", "))));
    auto nulls = db.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE correctanswer1 IS NULL OR "
                                           "correctanswer2 IS NULL OR correctanswer3 IS NULL OR "
                                           "correctanswer4 IS NULL").arg(quoteIdentifier(realName)));
    if (nulls && nulls.value().step() == Statement::Step::Row && nulls->value(0).toLongLong() > 0)
        return Status::failure(where + QStringLiteral("in table %1, %2 question(s) have a choice field "
                                                      "without a value.").arg(name).arg(nulls->value(0).toLongLong()));
    return Status::success();
}

Status verifyExam(Database &db, int exam)
{
    const QString sheet = answerSheetTable(exam);
    const QString key = answerKeyTable(exam);
    for (const QString &table : {sheet, key})
        if (Status usable = verifyQuestionTable(db, table); !usable)
            return usable;
    auto stmt = db.prepare(QStringLiteral("SELECT (SELECT count(*) FROM %1 WHERE ID NOT IN (SELECT ID FROM %2)) + "
                                          "(SELECT count(*) FROM %2 WHERE ID NOT IN (SELECT ID FROM %1))")
                               .arg(quoteIdentifier(sheet), quoteIdentifier(key)));
    if (!stmt || stmt.value().step() != Statement::Step::Row)
        return Status::failure(QStringLiteral("Cannot read %1: %2.").arg(db.describe(), db.lastError()));
    if (const qlonglong differ = stmt->value(0).toLongLong(); differ > 0)
        return Status::failure(QStringLiteral("Cannot use %1: the answer sheet %2 and the answer key %3 do not "
                                              "hold the same questions (%4 question(s) are in only one of them).")
                                   .arg(db.describe(), sheet, key).arg(differ));
    return Status::success();
}

Status resetAnswerSheets(const QString &path, const QString &password)
{
    auto opened = Database::open(path, password);
    if (!opened)
        return opened.status();
    Database &db = *opened.value();
    QString sql = QStringLiteral("BEGIN;");
    for (int exam = 1; exam <= rules::kExamCount; ++exam)
        sql += QStringLiteral("UPDATE %1 SET correctanswer1 = 0, correctanswer2 = 0, correctanswer3 = 0, "
                              "correctanswer4 = 0;").arg(quoteIdentifier(answerSheetTable(exam)));
    sql += QStringLiteral("COMMIT;");
    if (Status status = db.exec(sql); !status) {
        (void)db.exec(QStringLiteral("ROLLBACK"));
        return Status::failure(QStringLiteral("Cannot reset %1: %2").arg(db.describe(), status.message()));
    }
    return Status::success();
}

} // namespace bank
