#include "tools/bank/banksource.h"

#include "tools/bank/areas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <yaml-cpp/yaml.h>

namespace banksource {

namespace {

constexpr const char *kInformationFile = "test-information.yaml";
constexpr const char *kExhibitsFile = "exhibits.yaml";

struct SourceError
{
    QString message;
};

[[noreturn]] void fail(const QString &fileName, const YAML::Node &node, const QString &text)
{
    const int line = node.Mark().is_null() ? 0 : node.Mark().line + 1;
    throw SourceError{line > 0 ? QStringLiteral("%1:%2: %3").arg(fileName).arg(line).arg(text)
                               : QStringLiteral("%1: %2").arg(fileName, text)};
}

QString text(const YAML::Node &node, const QString &fileName, const char *key, bool required = true)
{
    const YAML::Node value = node[key];
    if (!value || value.IsNull()) {
        if (required)
            fail(fileName, node, QStringLiteral("'%1' is missing").arg(QLatin1String(key)));
        return {};
    }
    if (!value.IsScalar())
        fail(fileName, value, QStringLiteral("'%1' must be a text").arg(QLatin1String(key)));
    return QString::fromStdString(value.as<std::string>());
}

YAML::Node load(const QByteArray &yaml, const QString &fileName)
{
    try {
        return YAML::Load(yaml.toStdString());
    } catch (const YAML::Exception &e) {
        throw SourceError{QStringLiteral("%1:%2: %3")
                              .arg(fileName)
                              .arg(e.mark.line + 1)
                              .arg(QString::fromStdString(e.msg))};
    }
}

std::vector<bank::Question> parseQuestions(const YAML::Node &root, const QString &fileName)
{
    if (!root.IsMap() || !root["questions"] || !root["questions"].IsSequence())
        fail(fileName, root, QStringLiteral("the file must hold a list 'questions'"));
    std::vector<bank::Question> questions;
    QSet<qint64> ids;
    for (const YAML::Node &node : root["questions"]) {
        if (!node.IsMap())
            fail(fileName, node, QStringLiteral("a question must be a map of fields"));
        bank::Question q;
        const YAML::Node id = node["id"];
        if (!id || !id.IsScalar())
            fail(fileName, node, QStringLiteral("a question has no 'id'"));
        try {
            q.id = id.as<qint64>();
        } catch (const YAML::Exception &) {
            fail(fileName, id, QStringLiteral("the id must be a whole number"));
        }
        const QString which = QStringLiteral("question %1: ").arg(q.id);
        if (ids.contains(q.id))
            fail(fileName, id, which + QStringLiteral("the id is used twice"));
        ids.insert(q.id);
        q.question = text(node, fileName, "question");
        q.explanation = text(node, fileName, "explanation");
        q.diagram = text(node, fileName, "exhibit", false);
        q.area = text(node, fileName, "area", false);
        if (node["area"] && !areas::isKnown(q.area))
            fail(fileName, node["area"], which + QStringLiteral("the area '%1' is not one of %2")
                                                     .arg(q.area, areas::slugs().join(QStringLiteral(", "))));
        const YAML::Node answers = node["answers"];
        if (!answers || !answers.IsSequence() || answers.size() != 4)
            fail(fileName, answers ? answers : node, which + QStringLiteral("'answers' must hold four answers"));
        for (size_t k = 0; k < 4; ++k) {
            if (!answers[k].IsScalar())
                fail(fileName, answers[k], which + QStringLiteral("answer %1 must be a text").arg(k + 1));
            q.answers[k] = QString::fromStdString(answers[k].as<std::string>());
        }
        const YAML::Node correct = node["correct"];
        if (!correct || !correct.IsSequence() || correct.size() == 0)
            fail(fileName, correct ? correct : node, which + QStringLiteral("'correct' must list the correct answers (1 to 4)"));
        for (const YAML::Node &choice : correct) {
            int n = 0;
            try {
                n = choice.as<int>();
            } catch (const YAML::Exception &) {
                n = 0;
            }
            if (n < 1 || n > 4)
                fail(fileName, choice, which + QStringLiteral("a correct answer must be a number from 1 to 4"));
            q.correct[size_t(n - 1)] = true;
        }
        questions.push_back(std::move(q));
    }
    return questions;
}

// exhibits.yaml: a map of exhibit file names to the texts written for them.
QMap<QString, QString> parseExhibitTexts(const YAML::Node &root, const QString &fileName)
{
    QMap<QString, QString> texts;
    if (root.IsNull())
        return texts;
    if (!root.IsMap())
        fail(fileName, root, QStringLiteral("the file must map exhibit file names to their texts"));
    for (const auto &entry : root) {
        if (!entry.first.IsScalar())
            fail(fileName, entry.first, QStringLiteral("an exhibit must be named by its file name"));
        const QString name = QString::fromStdString(entry.first.as<std::string>());
        if (name.trimmed().isEmpty())
            fail(fileName, entry.first, QStringLiteral("an exhibit must be named by its file name"));
        if (texts.contains(name))
            fail(fileName, entry.first, QStringLiteral("exhibit %1: its text is given twice").arg(name));
        if (!entry.second.IsScalar() || entry.second.Scalar().empty())
            fail(fileName, entry.second.IsNull() ? entry.first : entry.second,
                 QStringLiteral("exhibit %1: the text must be a text, not empty").arg(name));
        texts.insert(name, QString::fromStdString(entry.second.as<std::string>()));
    }
    return texts;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SourceError{QStringLiteral("%1: %2").arg(path, file.errorString())};
    return file.readAll();
}

void emitText(YAML::Emitter &out, const char *key, const QString &value)
{
    out << YAML::Key << key << YAML::Value;
    const std::string s = value.toStdString();
    // A literal block reads best, but it only carries text that ends in one line break and starts
    // with no blank; everything else goes in double quotes, which carry any text.
    const bool literal = value.endsWith(QLatin1Char('\n')) && !value.endsWith(QLatin1String("\n\n"))
        && !value.at(0).isSpace() && !value.contains(QLatin1Char('\t')) && !value.contains(QLatin1Char('\r'));
    if (literal)
        out << YAML::Literal << s;
    else
        out << YAML::DoubleQuoted << s;
}

bank::Status save(const QString &path, const YAML::Emitter &out)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return bank::Status::failure(QStringLiteral("%1: %2").arg(path, file.errorString()));
    file.write(out.c_str(), qint64(out.size()));
    file.write("\n");
    if (!file.commit())
        return bank::Status::failure(QStringLiteral("%1: %2").arg(path, file.errorString()));
    return bank::Status::success();
}

} // namespace

bank::Expected<std::vector<bank::Question>> parseExam(const QByteArray &yaml, const QString &fileName)
{
    try {
        return parseQuestions(load(yaml, fileName), fileName);
    } catch (const SourceError &e) {
        return bank::Status::failure(e.message);
    } catch (const YAML::Exception &e) {
        return bank::Status::failure(QStringLiteral("%1:%2: %3").arg(fileName).arg(e.mark.line + 1)
                                         .arg(QString::fromStdString(e.msg)));
    }
}

bank::Expected<bank::BankContents> read(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return bank::Status::failure(QStringLiteral("%1: the folder does not exist").arg(folder));
    bank::BankContents contents;
    try {
        const QString infoPath = dir.filePath(QLatin1String(kInformationFile));
        const YAML::Node info = load(readFile(infoPath), infoPath);
        if (!info.IsMap())
            fail(infoPath, info, QStringLiteral("the file must be a map of fields"));
        bank::TestInformation &t = contents.information;
        t.testName = text(info, infoPath, "test_name");
        t.authorName = text(info, infoPath, "author_name");
        t.copyrightDate = text(info, infoPath, "copyright_date");
        t.testDescription = text(info, infoPath, "test_description");
        t.testDisclaimer = text(info, infoPath, "test_disclaimer");
        t.numberOfQuestions = text(info, infoPath, "number_of_questions");
        for (int exam = 1; exam <= bank::rules::kExamCount; ++exam) {
            const QString path = dir.filePath(QStringLiteral("exam%1.yaml").arg(exam));
            auto questions = parseExam(readFile(path), path);
            if (!questions)
                return questions.status();
            contents.exams[size_t(exam - 1)] = std::move(questions).value();
        }
        // Older sources have no texts for their exhibits.
        if (const QString path = dir.filePath(QLatin1String(kExhibitsFile)); QFileInfo::exists(path))
            contents.exhibitTexts = parseExhibitTexts(load(readFile(path), path), path);
    } catch (const SourceError &e) {
        return bank::Status::failure(e.message);
    } catch (const YAML::Exception &e) {
        return bank::Status::failure(QString::fromStdString(e.what()));
    }
    return contents;
}

bank::Status write(const bank::BankContents &contents, const QString &folder)
{
    if (!QDir().mkpath(folder))
        return bank::Status::failure(QStringLiteral("%1: cannot create the folder").arg(folder));
    const QDir dir(folder);
    {
        YAML::Emitter out;
        const bank::TestInformation &t = contents.information;
        out << YAML::BeginMap;
        emitText(out, "test_name", t.testName);
        emitText(out, "author_name", t.authorName);
        emitText(out, "copyright_date", t.copyrightDate);
        emitText(out, "test_description", t.testDescription);
        emitText(out, "test_disclaimer", t.testDisclaimer);
        emitText(out, "number_of_questions", t.numberOfQuestions);
        out << YAML::EndMap;
        if (bank::Status saved = save(dir.filePath(QLatin1String(kInformationFile)), out); !saved)
            return saved;
    }
    for (int exam = 1; exam <= bank::rules::kExamCount; ++exam) {
        YAML::Emitter out;
        out << YAML::BeginMap << YAML::Key << "questions" << YAML::Value << YAML::BeginSeq;
        for (const bank::Question &q : contents.exams[size_t(exam - 1)]) {
            out << YAML::BeginMap;
            out << YAML::Key << "id" << YAML::Value << q.id;
            emitText(out, "question", q.question);
            out << YAML::Key << "answers" << YAML::Value << YAML::BeginSeq;
            for (const QString &answer : q.answers)
                out << YAML::DoubleQuoted << answer.toStdString();
            out << YAML::EndSeq;
            out << YAML::Key << "correct" << YAML::Value << YAML::Flow << YAML::BeginSeq;
            for (int k = 0; k < 4; ++k)
                if (q.correct[size_t(k)])
                    out << k + 1;
            out << YAML::EndSeq;
            emitText(out, "explanation", q.explanation);
            if (!q.diagram.isEmpty())
                emitText(out, "exhibit", q.diagram);
            if (!q.area.isEmpty())
                out << YAML::Key << "area" << YAML::Value << q.area.toStdString();
            out << YAML::EndMap;
        }
        out << YAML::EndSeq << YAML::EndMap;
        if (bank::Status saved = save(dir.filePath(QStringLiteral("exam%1.yaml").arg(exam)), out); !saved)
            return saved;
    }
    {
        YAML::Emitter out;
        out << YAML::BeginMap;
        for (auto text = contents.exhibitTexts.cbegin(); text != contents.exhibitTexts.cend(); ++text)
            emitText(out, text.key().toStdString().c_str(), text.value());
        out << YAML::EndMap;
        if (bank::Status saved = save(dir.filePath(QLatin1String(kExhibitsFile)), out); !saved)
            return saved;
    }
    return bank::Status::success();
}

} // namespace banksource
