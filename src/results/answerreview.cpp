#include "results/answerreview.h"

#include "bank/datacontrol.h"
#include "bank/statements.h"
#include "results/printing.h"
#include "shell/bindings.h"
#include "shell/exhibitviewer.h"
#include "shell/form.h"
#include "shell/scrolleddesign.h"
#include "shell/screenreader.h"
#include "shell/sharedstate.h"
#include "shell/windownames.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTextEdit>

namespace results {

// What differs between the three answer review windows. Positions are in twips.
struct AnswerReviewLayout
{
    int exam;
    std::array<const char *, 4> keyFields;
    std::array<const char *, 4> yourNames; // the candidate's check boxes, rows 1 to 4
    std::array<const char *, 4> yourFields;
    const char *correctLabel; // the label over the key's ticks, or none
    const char *yourLabelName;
    const char *yourLabelCaption;
    int yourLabelLeft, yourLabelTop, yourLabelWidth, yourLabelHeight;
    std::array<int, 4> rowTops; // the check boxes'; the answer texts sit 120 lower
    int textLeft;               // the answers, the explanation and its caption
    int yourLeft;
    const char *explanationLabelName;
    int explanationLabelTop;
    int explanationTop;
    int exhibitLeft;
    int buttonLeft;
    std::array<int, 4> buttonTops; // Previous, Next, Print Question, Score Report
};

namespace {

const AnswerReviewLayout kLayouts[] = {
    {1,
     {"IIS_Exam11.correctanswer1", "IIS_Exam11.correctanswer2", "IIS_Exam11.correctanswer3",
      "IIS_Exam11.correctanswer4"},
     {"ChkYourChoice1", "ChkYourChoice2", "ChkYourChoice3", "ChkYourChoice4"},
     {"iis_exam1.correctanswer1", "IIS_Exam1.correctanswer2", "IIS_Exam1.correctanswer3",
      "IIS_Exam1.correctanswer4"},
     "LblCorrect",
     "LblYourChoice",
     "Your Choice(s):",
     8400, 1920, 1335, 255,
     {2160, 3120, 4080, 4920},
     600,
     8760,
     "Label2",
     5640,
     5880,
     8760,
     9720,
     {4920, 5640, 6360, 7080}},
    {2,
     {"iis_exam22.correctanswer1", "iis_exam22.correctanswer2", "iis_exam22.correctanswer3",
      "iis_exam22.correctanswer4"},
     {"ChkYourChoice1", "Check3", "Check2", "Check1"},
     {"iis_exam2.correctanswer1", "iis_exam2.correctanswer2", "iis_exam2.correctanswer3",
      "iis_exam2.correctanswer4"},
     nullptr,
     "Label2",
     "Your Choice",
     8640, 1800, 1215, 375,
     {2160, 3000, 3840, 4680},
     600,
     8760,
     "Label3",
     5520,
     5760,
     9000,
     9840,
     {4800, 5520, 6360, 7080}},
    {3,
     {"iis_exam33.correctanswer1", "iis_exam33.correctanswer2", "iis_exam33.correctanswer3",
      "iis_exam33.correctanswer4"},
     {"ChkYourChoice1", "Check1", "Check2", "Check3"},
     {"iis_exam3.correctanswer1", "iis_exam3.correctanswer2", "iis_exam3.correctanswer3",
      "iis_exam3.correctanswer4"},
     nullptr,
     "Label2",
     "Your Choice",
     8640, 1920, 1215, 255,
     {2160, 3000, 3840, 4680},
     480,
     8640,
     "Label3",
     5400,
     5760,
     8880,
     9840,
     {4560, 5400, 6240, 7080}},
};

const AnswerReviewLayout &layoutFor(int exam)
{
    for (const AnswerReviewLayout &layout : kLayouts)
        if (layout.exam == exam)
            return layout;
    return kLayouts[0];
}

QString latin1(const char *text)
{
    return QString::fromLatin1(text);
}

} // namespace

AnswerReviewWindow::AnswerReviewWindow(int exam, QWidget *parent) : QWidget(parent), m_layout(layoutFor(exam))
{
    const AnswerReviewLayout &l = m_layout;
    setWindowTitle(QStringLiteral("Correct Answers"));
    setWindowIcon(form::programIcon());
    setFont(form::sansSerif(8.25));
    form::setWindowBackground(this, form::color(form::kLightGrey));
    setWindowState(Qt::WindowMaximized);

    m_data = new bank::DataControl(this);
    m_data->setObjectName(QStringLiteral("iis"));
    m_data->setRecordsetType(bank::RecordsetType::Snapshot);

    m_heading = form::label(this, QStringLiteral("lblAnsEspl"), QStringLiteral("Correct Answers With Explanations"),
                            240, 120, 6735, 495);
    m_heading->setFont(form::sansSerif(12, true));
    m_heading->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    form::setForeground(m_heading, form::color(form::kVeryDarkRed));

    const auto textBox = [this](const QString &name, int left, int top, int width, int height,
                                const QString &spoken) {
        QTextEdit *box = form::textBox(this, name, left, top, width, height, true);
        box->setFont(form::sansSerif(9.75));
        form::setBackground(box, form::color(form::kWhite));
        box->setAccessibleName(spoken);
        return box;
    };
    m_question = textBox(QStringLiteral("Text1"), 240, 600, 8415, 1335, QStringLiteral("Question"));
    binding::bindText(*m_data, QStringLiteral("question"), m_question);

    if (l.correctLabel) {
        // The caption is a little wider than its box in the fonts used here; it keeps one line.
        QLabel *correct = form::label(this, latin1(l.correctLabel), QStringLiteral("Correct Choice(s):"), 0, 1920,
                                      1335, 255);
        correct->setWordWrap(false);
        form::shrinkToFit(correct);
    }
    QLabel *yourLabel = form::label(this, latin1(l.yourLabelName), latin1(l.yourLabelCaption), l.yourLabelLeft,
                                    l.yourLabelTop, l.yourLabelWidth, l.yourLabelHeight);
    form::setForeground(yourLabel, form::color(form::kRed));

    const char *keyNames[] = {"Chk1", "chk2", "ch3", "Ch4"};
    for (int k = 0; k < 4; ++k) {
        const size_t row = size_t(k);
        const int top = l.rowTops[row];
        const QString number = QString::number(k + 1);
        m_correct[row] = form::checkBox(this, latin1(keyNames[k]), 240, top, 375, 495);
        m_correct[row]->setAccessibleName(QStringLiteral("Correct choice ") + number);
        m_answers[row] = textBox(QStringLiteral("Text%1").arg(k + 2), l.textLeft, top + 120, 8055, 615,
                                 QStringLiteral("Answer ") + number);
        m_yourChoice[row] = form::checkBox(this, latin1(l.yourNames[row]), l.yourLeft, top, 735, 495);
        m_yourChoice[row]->setAccessibleName(QStringLiteral("Your choice ") + number);

        binding::bindCheck(*m_data, latin1(l.keyFields[row]), m_correct[row]);
        binding::bindText(*m_data, QStringLiteral("answer") + number, m_answers[row]);
        binding::bindCheck(*m_data, latin1(l.yourFields[row]), m_yourChoice[row]);
        // The row's first Tab stop reads the answer; the candidate's tick follows it.
        screenreader::readWithAnswer(m_correct[row], m_answers[row]);
    }

    m_explanationCaption = form::label(this, latin1(l.explanationLabelName), QStringLiteral("Explanation:"),
                                       l.textLeft, l.explanationLabelTop, 1215, 255);
    m_explanation = textBox(QStringLiteral("Text6"), l.textLeft, l.explanationTop, 8055, 2535,
                            QStringLiteral("Explanation"));
    binding::bindText(*m_data, QStringLiteral("explanation"), m_explanation);

    m_exhibit = form::button(this, QStringLiteral("Picture1"), QStringLiteral("E x h i b i t"), l.exhibitLeft, 600,
                             1335, 735);
    m_exhibit->setFont(form::sansSerif(12));
    m_exhibit->setAccessibleName(QStringLiteral("Exhibit"));
    QPushButton *previous = form::button(this, QStringLiteral("cmdPrevQ"), QStringLiteral("&Previous Question"),
                                         l.buttonLeft, l.buttonTops[0], 1575, 495);
    QPushButton *next = form::button(this, QStringLiteral("cmdNextQ"), QStringLiteral("&Next Question"),
                                     l.buttonLeft, l.buttonTops[1], 1575, 495);
    QPushButton *print = form::button(this, QStringLiteral("cmdPrintQ"), QStringLiteral("&Print Question"),
                                      l.buttonLeft, l.buttonTops[2], 1575, 495);
    QPushButton *scoreReport = form::button(this, QStringLiteral("cmdScoreRep"), QStringLiteral("&Score Report"),
                                            l.buttonLeft, l.buttonTops[3], 1575, 495);
    // A move that fails ends quietly where it is: the question on screen stays.
    m_navigator.emplace(*m_data, *m_exhibit, [](const bank::Status &, int) { return false; });
    connect(m_exhibit, &QPushButton::clicked, this, &AnswerReviewWindow::openExhibit);
    connect(previous, &QPushButton::clicked, this, &AnswerReviewWindow::previousQuestion);
    connect(next, &QPushButton::clicked, this, &AnswerReviewWindow::nextQuestion);
    connect(print, &QPushButton::clicked, this, &AnswerReviewWindow::printOnDefaultPrinter);
    connect(scoreReport, &QPushButton::clicked, this, &AnswerReviewWindow::showScoreReport);
    form::scrollDesign(this);
}

bool AnswerReviewWindow::load()
{
    shared().answerNo = m_layout.exam;
    // Every step may fail (with no wrong answer the last one always does); the window then opens
    // as far as it got, without a word.
    m_data->setRecordSource(bank::reviewQuery(m_layout.exam));
    if (!m_data->refresh())
        return true;
    if (!m_data->moveLast())
        return true;
    (void)m_data->moveFirst();
    // The question box is the first Tab stop: its focus reads the first question.
    return true;
}

void AnswerReviewWindow::announceQuestion()
{
    screenreader::announce(this, screenreader::questionForSpeech(0, m_question->toPlainText()));
}

void AnswerReviewWindow::nextQuestion()
{
    followStep(m_navigator->next());
}

void AnswerReviewWindow::previousQuestion()
{
    followStep(m_navigator->previous());
}

void AnswerReviewWindow::followStep(const shell::QuestionNavigator::Step &step)
{
    // A question whose exhibit cannot be read leaves the Exhibit button as it was.
    if (step.went && m_navigator->takeCurrentDiagram(true))
        m_navigator->showExhibitButton();
    if (step.stayed())
        screenreader::announce(this, step.direction > 0 ? QStringLiteral("This is the last wrong answer.")
                                                        : QStringLiteral("This is the first wrong answer."));
    else if (step.went)
        announceQuestion();
}

void AnswerReviewWindow::openExhibit()
{
    // An empty window (no wrong answer) has no question whose exhibit could be shown.
    if (!m_data->hasCurrentRow() || !m_navigator->takeCurrentDiagram(true))
        return;
    shell::openExhibit(this);
}

void AnswerReviewWindow::showScoreReport()
{
    hide();
    windows().show(windowname::scoreSheet());
}

void AnswerReviewWindow::closeEvent(QCloseEvent *event)
{
    // The score sheet is hidden under the answer review; closing the review through its frame
    // goes back to it, as Score Report does, so Exit still clears the answer sheet.
    event->ignore();
    showScoreReport();
}

void AnswerReviewWindow::printOnDefaultPrinter()
{
    if (std::unique_ptr<QPrinter> printer = printing::printerFor(this))
        print(*printer);
}

void AnswerReviewWindow::print(QPrinter &printer) const
{
    using printing::html;
    QString rows;
    for (size_t k = 0; k < 4; ++k) {
        const QString correct = m_correct[k]->isChecked() ? QStringLiteral("Correct") : QString();
        const QString yours = m_yourChoice[k]->isChecked() ? QStringLiteral("Your choice") : QString();
        // One pass of arg(), so that a % in a text from the bank is never taken for a marker.
        rows += QStringLiteral("<tr><td width=\"5%\">%1.</td><td width=\"63%\">%2</td><td width=\"14%\"><b>%3</b></td>"
                              "<td width=\"18%\"><b>%4</b></td></tr>")
                    .arg(QString::number(k + 1), html(m_answers[k]->toPlainText()), correct, yours);
    }
    const QString report =
        QStringLiteral("<h2>%1</h2><h3>Question</h3><p>%2</p><h3>Answers</h3>"
                       "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"4\">%3</table>"
                       "<h3>%4</h3><p>%5</p>")
            .arg(html(m_heading->text()), html(m_question->toPlainText()), rows,
                 html(m_explanationCaption->text()), html(m_explanation->toPlainText()));
    printing::printReport(report, printer); // a printer that fails is ignored
}

} // namespace results
