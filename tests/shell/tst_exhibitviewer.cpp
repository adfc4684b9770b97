#include "app/programwindows.h"
#include "exam/examclock.h"
#include "exam/examwindow.h"
#include "shell/appinfo.h"
#include "shell/exhibitviewer.h"
#include "shell/form.h"
#include "shell/sharedstate.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"
#include "support/testbank.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>


using exam::ExamWindow;
using shell::ExhibitViewer;
using testsupport::ProgramFixture;
using testsupport::visibleWindowNames;

namespace {

constexpr int kQuestions = 6; // exhibits on questions 3 and 6
const QColor kGrey(224, 224, 224);
const QString kViewer = windowname::exhibitViewer();
const QString kOpener = QStringLiteral("TestOpener");

ExamWindow *openExam(int exam)
{
    shared().examNo = exam;
    return qobject_cast<ExamWindow *>(windows().show(windowname::exam(exam)));
}

void press(QWidget *window, const QString &button)
{
    auto *widget = window ? window->findChild<QPushButton *>(button) : nullptr;
    QVERIFY2(widget, qPrintable(button));
    QTest::mouseClick(widget, Qt::LeftButton);
}

ExhibitViewer *viewer()
{
    return windows().loadedAs<ExhibitViewer>(kViewer);
}

// What the picture area shows now.
QImage shownPicture()
{
    QWidget *area = viewer() ? viewer()->findChild<QWidget *>(QStringLiteral("Picture1")) : nullptr;
    return area ? area->grab().toImage() : QImage();
}

bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

// A picture whose left part is red and right part blue, to tell a scaled picture from one
// shown at its own size, with a green square in its bottom-right corner.
void writeHalves(const QString &path, int width, int height, int redWidth)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter painter(&image);
    painter.fillRect(0, 0, redWidth, height, Qt::red);
    painter.fillRect(width - 8, height - 8, 8, 8, Qt::green);
    painter.end();
    QVERIFY(image.save(path));
}

// The header of a 16000 x 16000 BMP without its pixels: reading it whole would take 1 GB.
void writeHugeBmpHeader(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    out << quint32(54 + 16000u * 16000u * 3u) << quint32(0) << quint32(54);
    out << quint32(40) << qint32(16000) << qint32(16000) << quint16(1) << quint16(24) << quint32(0)
        << quint32(0) << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
}

// A PNG that says it is 20000 x 20000 pixels, with a first scrap of pixel data: a reader learns
// its size before any pixel, and decoding it all would take 1.6 GB.
void writeHugePngHeader(const QString &path)
{
    auto bigEndian = [](QByteArray &out, quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((v >> shift) & 0xFF));
    };
    auto chunk = [&](QByteArray &out, const QByteArray &type, const QByteArray &data) {
        const QByteArray body = type + data;
        quint32 crc = 0xFFFFFFFFu; // CRC-32, as PNG readers check it
        for (char byte : body) {
            crc ^= quint8(byte);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        bigEndian(out, quint32(data.size()));
        out.append(body);
        bigEndian(out, crc ^ 0xFFFFFFFFu);
    };
    QByteArray header;
    bigEndian(header, 20000);
    bigEndian(header, 20000);
    header.append("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", qCompress(QByteArray(60001, '\0')).mid(4)); // a zlib stream: the first row
    chunk(png, "IEND", {});
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(png);
}

} // namespace

class TestExhibitViewer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void design();
    void twoExhibitsInARow();
    void pictureAtItsOwnSize_data();
    void pictureAtItsOwnSize();
    void pictureTooLargeToDecodeWhole();
    void pathsAsStored();
    void pictureThatCannotBeShown_data();
    void pictureThatCannotBeShown();
    void noExhibitDoesNothing();
    void pictureCarriesItsText();
    void returnShowsTheOpenerAlone();
    void hiddenOpenerGivesBackItsNativeWindow();
    void timeInTheViewerCounts();
};

void TestExhibitViewer::initTestCase()
{
    appinfo::initApplicationIdentity();
    registerProgramWindows();
    windows().registerWindow(kOpener, [] { return new QWidget; });
}

void TestExhibitViewer::design()
{
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    writeHalves(fixture.bank().filePath(QStringLiteral("big.png")), 2000, 1500, 1000);
    QWidget *opener = windows().show(kOpener);
    shared().curDiagram = QStringLiteral("big.png");
    QVERIFY(shell::openExhibit(opener));

    ExhibitViewer *shown = viewer();
    QVERIFY(shown && shown->isVisible());
    QCOMPARE(shown->windowTitle(), QStringLiteral("Image"));
    QVERIFY(shown->windowState() & Qt::WindowMaximized);
    QVERIFY(!shown->windowIcon().isNull());
    auto *area = shown->findChild<QWidget *>(QStringLiteral("Picture1"));
    QVERIFY(area);
    QCOMPARE(area->geometry(), QRect(form::px(480), form::px(120), form::px(10935), form::px(7455)));
    QCOMPARE(area->size(), QSize(729, 497)); // not the picture's size
    auto *back = shown->findChild<QPushButton *>(QStringLiteral("Command1"));
    QVERIFY(back);
    QCOMPARE(back->text(), QStringLiteral("&Return"));
    QCOMPARE(back->geometry(), QRect(form::px(9360), form::px(7680), form::px(1935), form::px(495)));
}

void TestExhibitViewer::twoExhibitsInARow()
{
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    testsupport::writePicture(fixture.bank().filePath(QStringLiteral("exhibit-2-3.png")), 40, 30, Qt::red);
    testsupport::writePicture(fixture.bank().filePath(QStringLiteral("exhibit-2-6.png")), 40, 30, Qt::green);
    ExamWindow *exam = openExam(2);
    QVERIFY(exam);
    press(exam, QStringLiteral("CmdNextQ"));
    press(exam, QStringLiteral("CmdNextQ"));
    press(exam, QStringLiteral("Picture1"));
    QCOMPARE(shownPicture().pixelColor(5, 5), QColor(Qt::red));
    press(viewer(), QStringLiteral("Command1"));
    QVERIFY(!windows().isLoaded(kViewer));

    for (int i = 0; i < 3; ++i)
        press(exam, QStringLiteral("CmdNextQ"));
    press(exam, QStringLiteral("Picture1"));
    QCOMPARE(shownPicture().pixelColor(5, 5), QColor(Qt::green));
}

void TestExhibitViewer::pictureAtItsOwnSize_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("redWidth");
    QTest::newRow("smaller than the area") << "small.png" << QSize(40, 30) << 40;
    QTest::newRow("larger, PNG") << "large.png" << QSize(1000, 800) << 500;
    QTest::newRow("larger, JPEG") << "large.jpg" << QSize(1000, 800) << 500;
    QTest::newRow("larger, BMP") << "large.bmp" << QSize(1000, 800) << 500;
}

void TestExhibitViewer::pictureAtItsOwnSize()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(int, redWidth);
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    writeHalves(fixture.bank().filePath(file), size.width(), size.height(), redWidth);
    QWidget *opener = windows().show(kOpener);
    shared().curDiagram = file;
    QVERIFY(shell::openExhibit(opener));
    auto *box = viewer()->findChild<QScrollArea *>(QStringLiteral("Picture1"));
    QVERIFY(box);
    // Scroll bars for a picture larger than the box, none for a smaller one.
    const bool larger = size.width() > 729;
    QTRY_COMPARE(box->horizontalScrollBar()->isVisible(), larger);
    QTRY_COMPARE(box->verticalScrollBar()->isVisible(), larger);

    // Unscaled, from the top-left corner: the halves meet where they meet in the file (JPEG blurs
    // the seam a little).
    QImage shot = box->viewport()->grab().toImage();
    const auto at = [&](int x, int y) { return shot.pixelColor(x, y); };
    QVERIFY(near(at(0, 0), Qt::red));
    QVERIFY(near(at(redWidth - 8, 10), Qt::red));
    if (!larger) {
        // The box stays grey beyond the picture, and it is no Tab stop: there is nothing to scroll.
        QCOMPARE(shot.size(), QSize(729, 497));
        QCOMPARE(at(size.width() - 1, size.height() - 1), QColor(Qt::green));
        QCOMPARE(at(size.width(), 0), kGrey);
        QCOMPARE(at(0, size.height()), kGrey);
        QCOMPARE(at(728, 496), kGrey);
        QCOMPARE(box->focusPolicy(), Qt::NoFocus);
        return;
    }

    // Larger: the picture fills the box up to its scroll bars, and the keyboard reaches the rest.
    QVERIFY(near(at(redWidth + 8, 10), Qt::blue));
    QVERIFY(near(at(shot.width() - 1, shot.height() - 1), Qt::blue));
    viewer()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(viewer()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // from Return
    QCOMPARE(QApplication::focusWidget(), box);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(box, Qt::Key_PageDown);
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(box, Qt::Key_Right);
    shot = box->viewport()->grab().toImage();
    QVERIFY(near(at(shot.width() - 3, shot.height() - 3), Qt::green));
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(box, Qt::Key_PageUp);
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(box, Qt::Key_Left);
    shot = box->viewport()->grab().toImage();
    QVERIFY(near(at(0, 0), Qt::red));
    QTest::keyClick(box, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Command1"));
}

void TestExhibitViewer::pictureTooLargeToDecodeWhole()
{
    // 6000 x 3000 pixels take 72 MB decoded, more than an exhibit may: a JPEG, which can decode a
    // part alone, shows as much of its top-left as fits; it is neither refused nor cut to the box.
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    writeHalves(fixture.bank().filePath(QStringLiteral("huge.jpg")), 6000, 3000, 3000);
    QWidget *opener = windows().show(kOpener);
    shared().curDiagram = QStringLiteral("huge.jpg");
    QVERIFY2(shell::openExhibit(opener), qPrintable(fixture.seam().shown.join('\n')));
    auto *box = viewer()->findChild<QScrollArea *>(QStringLiteral("Picture1"));
    auto *picture = box ? qobject_cast<QLabel *>(box->widget()) : nullptr;
    QVERIFY(picture);
    const QSize shown = picture->pixmap().size();
    QVERIFY2(qint64(shown.width()) * shown.height() * 4 <= 64 * 1024 * 1024 && shown.width() > 1000
                 && shown.height() == 3000,
             qPrintable(QStringLiteral("%1 x %2").arg(shown.width()).arg(shown.height())));
    QVERIFY(near(box->viewport()->grab().toImage().pixelColor(0, 0), Qt::red));
}

void TestExhibitViewer::pathsAsStored()
{
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    QVERIFY(QDir(fixture.bank().dir()).mkdir(QStringLiteral("pictures")));
    testsupport::writePicture(fixture.bank().filePath(QStringLiteral("pictures/relative.png")), 20, 20, Qt::red);
    QTemporaryDir elsewhere;
    const QString absolute = elsewhere.filePath(QStringLiteral("absolute.png"));
    testsupport::writePicture(absolute, 20, 20, Qt::green);

    const struct
    {
        QString stored;
        QColor colour;
    } cases[] = {{QStringLiteral("pictures/relative.png"), Qt::red}, {absolute, Qt::green}};
    for (const auto &c : cases) {
        QWidget *opener = windows().show(kOpener);
        shared().curDiagram = c.stored;
        QVERIFY2(shell::openExhibit(opener), qPrintable(fixture.seam().shown.join('\n')));
        QCOMPARE(shownPicture().pixelColor(1, 1), c.colour);
        viewer()->close();
    }
}

void TestExhibitViewer::pictureThatCannotBeShown_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "exhibit-2-3.png" << "does not exist";
    QTest::newRow("not a picture") << "notes.png" << "not a picture";
    QTest::newRow("too large") << "huge.bmp" << "too large";
    QTest::newRow("too large, PNG") << "huge.png" << "too large";
    QTest::newRow("zero bytes") << "empty.png" << "not a picture";
    QTest::newRow("a folder") << "pictures" << "It is a folder";
}

void TestExhibitViewer::pictureThatCannotBeShown()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    QFile::remove(fixture.bank().filePath(QStringLiteral("exhibit-2-3.png")));
    {
        QFile notes(fixture.bank().filePath(QStringLiteral("notes.png")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("These are not the pixels you are looking for.\n");
    }
    writeHugeBmpHeader(fixture.bank().filePath(QStringLiteral("huge.bmp")));
    writeHugePngHeader(fixture.bank().filePath(QStringLiteral("huge.png")));
    QVERIFY(QFile(fixture.bank().filePath(QStringLiteral("empty.png"))).open(QIODevice::WriteOnly));
    QVERIFY(QDir(fixture.bank().dir()).mkdir(QStringLiteral("pictures")));
    ExamWindow *exam = openExam(2);
    QVERIFY(exam);
    press(exam, QStringLiteral("CmdNextQ"));
    press(exam, QStringLiteral("CmdNextQ"));
    shared().curDiagram = file;
    QVERIFY(!shell::openExhibit(exam));

    QCOMPARE(fixture.seam().shown.size(), 1);
    const QString message = fixture.seam().shown.first();
    QVERIFY2(message.contains(QStringLiteral("'%1'").arg(file)) && message.contains(reason), qPrintable(message));
    QVERIFY(!windows().isLoaded(kViewer));
    QVERIFY(exam->isVisible());
    // The exam goes on as before.
    press(exam, QStringLiteral("CmdNextQ"));
    QCOMPARE(exam->findChild<QLabel *>(QStringLiteral("LblRec_Count"))->text(), QStringLiteral("4"));
}

void TestExhibitViewer::noExhibitDoesNothing()
{
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    QWidget *opener = windows().show(kOpener);
    for (const QVariant &none : {QVariant(), QVariant(QString())}) {
        shared().curDiagram = none;
        QVERIFY(!shell::openExhibit(opener));
    }
    shared().curDiagram.reset();
    QVERIFY(!shell::openExhibit(opener));
    QVERIFY(opener->isVisible());
    QVERIFY(!windows().isLoaded(kViewer));
    QVERIFY(fixture.seam().shown.isEmpty());
}

void TestExhibitViewer::pictureCarriesItsText()
{
    // Exam 2's question 3 has a text in the bank, question 6 none: its picture's name stands in.
    bank::BankContents contents = testsupport::sampleContents(kQuestions);
    const QString text = QStringLiteral("A folder named Forecasts. Planning: Modify, allowed.");
    contents.exhibitTexts.insert(QStringLiteral("exhibit-2-3.png"), text);
    ProgramFixture fixture(contents);
    const auto described = [] {
        QWidget *area = viewer() ? viewer()->findChild<QWidget *>(QStringLiteral("Picture1")) : nullptr;
        QAccessibleInterface *accessible = area ? QAccessible::queryAccessibleInterface(area) : nullptr;
        return accessible ? accessible->text(QAccessible::Description) : QStringLiteral("(no picture)");
    };
    ExamWindow *exam = openExam(2);
    QVERIFY(exam);
    press(exam, QStringLiteral("CmdNextQ"));
    press(exam, QStringLiteral("CmdNextQ"));
    press(exam, QStringLiteral("Picture1"));
    QCOMPARE(described(), text);
    press(viewer(), QStringLiteral("Command1"));
    for (int i = 0; i < 3; ++i)
        press(exam, QStringLiteral("CmdNextQ"));
    press(exam, QStringLiteral("Picture1"));
    QCOMPARE(described(), QStringLiteral("exhibit-2-6.png"));
    press(viewer(), QStringLiteral("Command1"));

    // A table of texts that cannot be read, and a bank made before it could hold texts: the
    // picture shows as before, under its file name.
    for (const QString &change : {QStringLiteral("DROP TABLE Exhibits; CREATE TABLE Exhibits (diagram1 TEXT, notes TEXT); "
                                                 "INSERT INTO Exhibits VALUES ('exhibit-2-3.png', 'A folder.')"),
                                  QStringLiteral("DROP TABLE Exhibits")}) {
        testsupport::exec(fixture.bank().bankPath(), change);
        for (int i = 0; i < 3; ++i)
            press(exam, QStringLiteral("cmdPrevQ"));
        press(exam, QStringLiteral("Picture1"));
        QVERIFY(windows().isLoaded(kViewer));
        QCOMPARE(described(), QStringLiteral("exhibit-2-3.png"));
        press(viewer(), QStringLiteral("Command1"));
        for (int i = 0; i < 3; ++i)
            press(exam, QStringLiteral("CmdNextQ"));
    }
}

void TestExhibitViewer::returnShowsTheOpenerAlone()
{
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    ExamWindow *exam = openExam(2);
    QVERIFY(exam);
    press(exam, QStringLiteral("CmdNextQ"));
    press(exam, QStringLiteral("CmdNextQ"));
    exam->findChild<QCheckBox *>(QStringLiteral("Check2"))->setChecked(true);
    press(exam, QStringLiteral("Picture1"));
    QCOMPARE(visibleWindowNames(), QStringList{kViewer});
    QCOMPARE(viewer()->opener(), windowname::exam(2));

    // The viewer goes back to the window that opened it, whatever the exam numbers say.
    shared().examNo = 1;
    shared().answerNo = 3;
    press(viewer(), QStringLiteral("Command1"));
    QCOMPARE(visibleWindowNames(), QStringList{windowname::exam(2)});
    QVERIFY(!windows().isLoaded(kViewer));
    QCOMPARE(exam->findChild<QLabel *>(QStringLiteral("LblRec_Count"))->text(), QStringLiteral("3"));
    QVERIFY(exam->findChild<QCheckBox *>(QStringLiteral("Check2"))->isChecked());

    // Closing the viewer through its frame does what Return does.
    QWidget *opener = windows().show(kOpener);
    exam->hide();
    shared().curDiagram = QStringLiteral("exhibit-2-3.png");
    QVERIFY(shell::openExhibit(opener));
    QCOMPARE(visibleWindowNames(), QStringList{kViewer});
    viewer()->close();
    QCOMPARE(visibleWindowNames(), QStringList{kOpener});
    QVERIFY(!windows().isLoaded(kViewer));
}

void TestExhibitViewer::hiddenOpenerGivesBackItsNativeWindow()
{
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    ExamWindow *exam = openExam(2);
    QVERIFY(exam);
    press(exam, QStringLiteral("CmdNextQ"));
    press(exam, QStringLiteral("CmdNextQ"));
    exam->findChild<QCheckBox *>(QStringLiteral("Check4"))->setChecked(true);
    press(exam, QStringLiteral("Picture1"));

    // Hidden behind the viewer, the exam window keeps its state but not its native window (and
    // with it the screen-sized image it is drawn into).
    QTRY_VERIFY(!exam->windowHandle());
    QVERIFY(!exam->testAttribute(Qt::WA_WState_Created));
    press(viewer(), QStringLiteral("Command1"));
    QVERIFY(exam->isVisible() && exam->windowHandle());
    QVERIFY(exam->windowState() & Qt::WindowMaximized);
    QTRY_COMPARE(QApplication::focusWidget(), exam->findChild<QWidget *>(QStringLiteral("Picture1")));
    QCOMPARE(exam->findChild<QLabel *>(QStringLiteral("LblRec_Count"))->text(), QStringLiteral("3"));
    QVERIFY(exam->findChild<QCheckBox *>(QStringLiteral("Check4"))->isChecked());
    exam->clock()->tick();
    QCOMPARE(exam->findChild<QLabel *>(QStringLiteral("lblClock"))->text(), QStringLiteral("01:14:59"));
    press(exam, QStringLiteral("CmdNextQ"));
    QCOMPARE(exam->findChild<QLabel *>(QStringLiteral("LblRec_Count"))->text(), QStringLiteral("4"));

    // A window on screen that belongs to a hidden one (a message box made with it as parent)
    // keeps it.
    auto *dependant = new QWidget(exam, Qt::Window);
    dependant->show();
    exam->hide();
    QTest::qWait(10);
    QVERIFY(exam->windowHandle());
    delete dependant;
}

void TestExhibitViewer::timeInTheViewerCounts()
{
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    ExamWindow *exam = openExam(2);
    QVERIFY(exam);
    for (int i = 0; i < 5; ++i)
        exam->clock()->tick();
    press(exam, QStringLiteral("CmdNextQ"));
    press(exam, QStringLiteral("CmdNextQ"));
    press(exam, QStringLiteral("Picture1"));
    QVERIFY(viewer());
    for (int i = 0; i < 10; ++i)
        exam->clock()->tick();
    press(viewer(), QStringLiteral("Command1"));
    QVERIFY(exam->isVisible());
    QCOMPARE(exam->findChild<QLabel *>(QStringLiteral("lblClock"))->text(), QStringLiteral("01:14:45"));
}

QTEST_MAIN(TestExhibitViewer)
#include "tst_exhibitviewer.moc"
