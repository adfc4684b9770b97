#include "results/scoresheet.h"

#include "bank/bankfile.h"
#include "bank/datacontrol.h"
#include "bank/examrules.h"
#include "bank/settings.h"
#include "bank/statements.h"
#include "results/printing.h"
#include "shell/appinfo.h"
#include "shell/form.h"
#include "shell/onelinetext.h"
#include "shell/prompts.h"
#include "shell/scrolleddesign.h"
#include "shell/screenreader.h"
#include "shell/sharedstate.h"
#include "shell/windownames.h"

#include <QCloseEvent>
#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QPrinter>
#include <QPushButton>
#include <QTime>

#include <cmath>

namespace results {

namespace {

// A score as the sheet shows it: "706/1000".
QString outOfMaximum(long score)
{
    return QStringLiteral("%1/%2").arg(score).arg(bank::rules::kMaximumScore);
}

// A name smaller than this would be hard to read; past it a long name is cut short on screen.
constexpr double kSmallestNamePoints = 8.0;

int examTaken()
{
    return shared().examNo.value_or(0);
}

// The system's time format with seconds, as a clock shows it: the long format without the time
// zone that Qt's long format adds.
QString systemTime(const QTime &time)
{
    const QLocale locale = QLocale::system();
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString withoutZone;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('t'))
            withoutZone += c;
    }
    withoutZone = withoutZone.trimmed();
    while (withoutZone.contains(QLatin1String("  ")))
        withoutZone.replace(QLatin1String("  "), QLatin1String(" "));
    return locale.toString(time, withoutZone);
}

} // namespace

ScoreSheet::ScoreSheet(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Score Sheet"));
    setWindowIcon(form::programIcon());
    setFont(form::sansSerif(12, true));
    form::setWindowBackground(this, form::color(form::kLightGrey));
    setWindowState(Qt::WindowMaximized);

    enum class Style { Caption, Heading, Value, Result };
    const struct
    {
        QLabel **label;
        const char *name;
        const char *caption;
        int left, top, width, height;
        Style style;
    } labels[] = {
        {&m_title, "lblScoreReport", "Examination Score Report", 3120, 480, 5775, 495, Style::Heading},
        {&m_nameCaption, "lblname", "Name", 3600, 1440, 1215, 495, Style::Caption},
        {&m_name, "lblCandName", "CandidateName", 4800, 1440, 3495, 495, Style::Caption},
        {&m_dateCaption, "lblDate", "Date", 3600, 1920, 1215, 495, Style::Caption},
        {&m_date, "lblExamDate", "ExamDate", 4800, 1920, 1335, 495, Style::Caption},
        {&m_time, "lblExamTime", "ExamTime", 6120, 1920, 2175, 495, Style::Caption},
        {&m_examinationCaption, "lblExamination", "Examination:", 2880, 2760, 1695, 495, Style::Caption},
        {&m_examTitle, "lblExamTitle", "", 4680, 2760, 4815, 495, Style::Caption},
        {&m_passScoreCaption, "lblPassingScore", "Pass Score:", 2880, 3720, 1695, 495, Style::Caption},
        {&m_passScore, "lblPassScore", "PassScore", 4560, 3720, 1335, 495, Style::Value},
        {&m_yourScoreCaption, "lblYourScore", "Your Score:", 6120, 3720, 1815, 495, Style::Caption},
        {&m_score, "lblScoreObtained", "ScoreObtained", 7920, 3720, 1335, 495, Style::Value},
        {&m_result, "Label1", "Label1", 4200, 5280, 3615, 375, Style::Result},
    };
    for (const auto &row : labels) {
        QLabel *label = form::label(this, QString::fromLatin1(row.name), QString::fromLatin1(row.caption),
                                    row.left, row.top, row.width, row.height);
        form::setBackground(label, form::color(form::kSilver));
        form::setSingleBorder(label);
        switch (row.style) {
        case Style::Caption:
            break;
        case Style::Heading:
            label->setFont(form::font(QStringLiteral("MS Sans Serif"), 13.5, true, true));
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            break;
        case Style::Value:
            label->setFont(form::sansSerif(12));
            form::setForeground(label, form::color(form::kDarkRed));
            break;
        case Style::Result:
            form::setForeground(label, form::color(form::kDarkRed));
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            break;
        }
        *row.label = label;
    }

    QPushButton *printButton = form::button(this, QStringLiteral("cmdPrint"), QStringLiteral("&Print"),
                                            3120, 6600, 2775, 495);
    QPushButton *answersButton = form::button(this, QStringLiteral("CmdAnswers"), QStringLiteral("&View Answers"),
                                              5880, 6600, 2775, 495);
    QPushButton *exitButton = form::button(this, QStringLiteral("CmdExit"), QStringLiteral("&Exit "),
                                           3120, 7320, 5535, 495);
    connect(printButton, &QPushButton::clicked, this, &ScoreSheet::printOnDefaultPrinter);
    connect(answersButton, &QPushButton::clicked, this, &ScoreSheet::viewAnswers);
    connect(exitButton, &QPushButton::clicked, this, &ScoreSheet::exitProgram);

    // Designed on the first answer sheet; the filling puts the wrong-answer query in its place
    // before anything is read.
    m_data = new bank::DataControl(this);
    m_data->setObjectName(QStringLiteral("Data1"));
    m_data->setRecordSource(QStringLiteral("IIS_Exam1"));
    m_data->setRecordsetType(bank::RecordsetType::Dynaset);
    form::scrollDesign(this);
}

bool ScoreSheet::load()
{
    SharedState &state = shared();
    state.questionTotal = bank::rules::kQuestionsPerExam;
    const int exam = examTaken();

    // Counting the rows of the wrong-answer query is the whole of the scoring.
    bank::Status counted = bank::Status::failure(
        QStringLiteral("No exam was taken: the exam number is %1.").arg(exam));
    qint16 wrong = 0;
    if (bank::rules::isExam(exam)) {
        m_data->setRecordSource(bank::scoreQuery(exam));
        counted = m_data->refresh();
        if (counted && m_data->recordCount() != 0) {
            counted = m_data->moveFirst();
            if (counted)
                counted = m_data->moveLast();
            if (counted)
                wrong = static_cast<qint16>(m_data->recordCount());
        }
    }

    const double total = state.questionTotal.value_or(0);
    const double score = std::floor((total - wrong) / total * bank::rules::kMaximumScore);

    // Without a count there is no score to show, but the sheet still opens: it is the only window
    // left on screen, and its Exit is the candidate's way out.
    if (counted)
        m_score->setText(outOfMaximum(static_cast<long>(score)));
    else
        m_score->clear();
    m_candidateName = state.candNameText();
    shell::showOnOneLine(m_name, m_candidateName, kSmallestNamePoints);
    m_date->setText(QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    m_time->setText(systemTime(QTime::currentTime()));
    form::shrinkToFit(m_date);
    form::shrinkToFit(m_time);
    setPassScore();
    if (!counted)
        m_result->setText(QStringLiteral("No score available"));
    else if (score >= state.passScore.value_or(0))
        m_result->setText(QStringLiteral("Congratulations!"));
    else if (exam == 3)
        m_result->setText(QStringLiteral("Sorry, Please try again!"));
    else
        m_result->setText(QStringLiteral("Please try again!"));

    // Said as the sheet opens: a sighted candidate sees the result at once, wherever the focus is.
    const auto outOf = [](QString score) { return score.replace(QLatin1Char('/'), QStringLiteral(" out of ")); };
    screenreader::announce(this, QStringLiteral("Your Score: %1. Pass Score: %2. %3")
                                     .arg(outOf(m_score->text()), outOf(m_passScore->text()), m_result->text()));
    if (!counted)
        prompts::showProblem(this, appinfo::title(),
                             QStringLiteral("Your answers could not be read from the question bank, so the score "
                                            "sheet cannot show a score.\n\n%1")
                                 .arg(counted.message()));
    return true;
}

void ScoreSheet::setPassScore()
{
    m_examTitle->setText(QStringLiteral("Windows 2000 Professional Exam"));
    shared().passScore = bank::rules::kPassScore;
    m_passScore->setText(outOfMaximum(*shared().passScore));
}

void ScoreSheet::viewAnswers()
{
    const int exam = examTaken();
    if (!bank::rules::isExam(exam))
        return;
    hide();
    windows().show(windowname::answerReview(exam));
}

void ScoreSheet::exitProgram()
{
    m_data->close();
    const int exam = examTaken();
    if (bank::rules::isExam(exam)) {
        bank::Status reset = bank::Status::success();
        auto db = bank::openDatabase(QString::fromLatin1(bank::kBankFileName));
        if (db)
            reset = bank::execute(*db.value(), bank::answerReset(exam));
        else
            reset = db.status();
        // A sheet that holds no tick needs no clearing, whether or not the bank could be written.
        if (!reset && db) {
            const bank::Expected<qint64> ticked = bank::tickedQuestions(*db.value(), exam);
            if (ticked && ticked.value() == 0)
                reset = bank::Status::success();
        }
        // The candidate asked to leave, and the score is already shown; the program ends all the
        // same, but the candidate learns that the next run of this exam starts with these ticks.
        if (!reset)
            prompts::showProblem(this, appinfo::title(),
                                 QStringLiteral("Your answers could not be cleared from the question bank. "
                                                "They will still be ticked when exam %1 is taken again.\n\n%2")
                                     .arg(exam)
                                     .arg(reset.message()));
    }
    programexit::endProgram();
}

void ScoreSheet::closeEvent(QCloseEvent *event)
{
    // Every other window is hidden once the score sheet is up, so closing it is leaving the
    // program: it does what Exit does, and the answer sheet is cleared for the next candidate.
    event->ignore();
    exitProgram();
}

void ScoreSheet::printOnDefaultPrinter()
{
    if (std::unique_ptr<QPrinter> printer = printing::printerFor(this))
        print(*printer);
}

void ScoreSheet::print(QPrinter &printer) const
{
    using printing::html;
    const auto row = [](const QLabel *caption, const QString &value) {
        return QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>").arg(html(caption->text()), html(value));
    };
    const QString report = QStringLiteral("<p>%1</p><h2>%2</h2><table cellspacing=\"0\" cellpadding=\"4\">")
                               .arg(html(appinfo::title()), html(m_title->text()))
        + row(m_nameCaption, m_candidateName)
        + row(m_dateCaption, m_date->text() + QLatin1Char(' ') + m_time->text())
        + row(m_examinationCaption, m_examTitle->text()) + row(m_passScoreCaption, m_passScore->text())
        + row(m_yourScoreCaption, m_score->text()) + QStringLiteral("</table><h3>") + html(m_result->text())
        + QStringLiteral("</h3>");
    printing::printReport(report, printer); // a printer that fails is ignored
}

} // namespace results
