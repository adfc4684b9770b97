#include "shell/exhibitviewer.h"

#include "shell/appinfo.h"
#include "shell/form.h"
#include "shell/prompts.h"
#include "shell/scrolleddesign.h"
#include "shell/screenreader.h"
#include "shell/sharedstate.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"

#include "bank/database.h"
#include "bank/settings.h"
#include "bank/sidedata.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>

namespace shell {

namespace {

const QString kViewer = windowname::exhibitViewer();

// The area's design size in twips.
constexpr int kAreaLeft = 480;
constexpr int kAreaTop = 120;
constexpr int kAreaWidth = 10935;
constexpr int kAreaHeight = 7455;

// No exhibit may take more memory than this while it is decoded. A larger picture in a format
// that can decode a part alone (JPEG, SVG) shows the top-left part that fits; in the others it
// cannot be shown.
constexpr int kDecodeLimitMegabytes = 64;
constexpr qint64 kDecodeLimitBytes = qint64(kDecodeLimitMegabytes) * 1024 * 1024;

// Qt's limit on the memory one decoded picture may take is process-wide; it is set only while
// an exhibit is read and put back afterwards.
class DecodeLimit
{
public:
    explicit DecodeLimit(int megabytes) : m_previous(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(megabytes);
    }
    ~DecodeLimit() { QImageReader::setAllocationLimit(m_previous); }
    Q_DISABLE_COPY_MOVE(DecodeLimit)

private:
    int m_previous;
};

int bitsPerPixel(QImage::Format format)
{
    return format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
}

// What a whole picture takes once decoded, from what its header says.
qint64 decodedBytes(const QSize &size, QImage::Format format)
{
    return (qint64(size.width()) * bitsPerPixel(format) + 7) / 8 * size.height();
}

// The top-left part of a picture too large to decode whole that does fit in the limit, for a
// format that can decode a part alone: no narrower than the area (where the picture is as
// wide), and as many of the picture's rows as the limit leaves at that width.
QSize partWithinLimit(const QSize &size, const QSize &area, QImage::Format format)
{
    const qint64 pixels = kDecodeLimitBytes * 8 / bitsPerPixel(format);
    const qint64 width = qMin<qint64>(size.width(), qMax<qint64>(area.width(), pixels / size.height()));
    const qint64 height = qMin<qint64>(size.height(), pixels / width);
    return {int(width), int(height)};
}

// Reads the picture, all of it within the memory limit. On failure returns a null image and says
// why, in a sentence meant for the candidate.
QImage readExhibit(const QString &file, const QSize &area, QString *reason)
{
    const QFileInfo info(file);
    if (!info.exists()) {
        *reason = QStringLiteral("The file does not exist (looked for %1).")
                      .arg(QDir::toNativeSeparators(info.absoluteFilePath()));
        return {};
    }
    if (info.isDir()) {
        *reason = QStringLiteral("It is a folder, not a picture.");
        return {};
    }

    const DecodeLimit limit(kDecodeLimitMegabytes);
    QImageReader reader(file);
    // A picture whose file name ends in the wrong extension still opens.
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) {
        *reason = QStringLiteral("It is not a picture in a format this program reads (%1).").arg(reader.errorString());
        return {};
    }
    const QSize size = reader.size();
    if (size.isValid() && decodedBytes(size, reader.imageFormat()) > kDecodeLimitBytes) {
        if (!reader.supportsOption(QImageIOHandler::ClipRect)) {
            *reason = QStringLiteral("The picture is too large to show (%1 x %2 pixels).")
                          .arg(size.width())
                          .arg(size.height());
            return {};
        }
        reader.setClipRect(QRect(QPoint(0, 0), partWithinLimit(size, area, reader.imageFormat())));
    }
    QImage picture = reader.read();
    if (picture.isNull())
        *reason = QStringLiteral("It could not be read as a picture (%1).").arg(reader.errorString());
    return picture;
}

// The text the bank holds for the picture, for a candidate who cannot see it; empty when it holds
// none (a bank made before it could, or one that cannot be read now).
QString exhibitText(const QString &file)
{
    auto db = bank::Database::open(QString::fromLatin1(bank::kBankFileName), bank::bankPassword(),
                                   bank::Database::Mode::ReadOnly);
    return db ? bank::exhibitText(*db.value(), file) : QString();
}

} // namespace

// The picture box: the picture at its own size from the top-left corner, on light grey. A
// picture larger than the box scrolls within it: scroll bars appear, and the box becomes a Tab
// stop, marked while it has the focus, whose arrow and page keys scroll the picture. The box
// never takes the picture's size.
class PictureArea : public QScrollArea
{
public:
    explicit PictureArea(QWidget *parent) : QScrollArea(parent), m_picture(new QLabel)
    {
        setFrameShape(QFrame::NoFrame);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setWidgetResizable(false);
        m_picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setWidget(m_picture);
        setFocusPolicy(Qt::NoFocus);
        m_focusMark = new FocusMark(viewport());
        m_focusMark->hide();
    }

    // `words`: what a screen reader says for the picture, which has no words of its own.
    void setPicture(const QImage &picture, const QString &words)
    {
        m_picture->setPixmap(QPixmap::fromImage(picture));
        m_picture->setAccessibleName(words);
        m_picture->resize(picture.size());
        const bool larger = picture.width() > width() || picture.height() > height();
        setFocusPolicy(larger ? Qt::StrongFocus : Qt::NoFocus);
    }

protected:
    bool viewportEvent(QEvent *event) override
    {
        if (event->type() == QEvent::Resize && m_focusMark)
            m_focusMark->setGeometry(viewport()->rect());
        return QScrollArea::viewportEvent(event);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        QScrollArea::focusInEvent(event);
        m_focusMark->setGeometry(viewport()->rect());
        m_focusMark->raise();
        m_focusMark->show();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QScrollArea::focusOutEvent(event);
        m_focusMark->hide();
    }

private:
    // A frame in the highlight colour around the part of the picture on view, there while the
    // box has the focus.
    class FocusMark final : public QWidget
    {
    public:
        explicit FocusMark(QWidget *parent) : QWidget(parent)
        {
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    };

    QLabel *m_picture;
    FocusMark *m_focusMark = nullptr;
};

ExhibitViewer::ExhibitViewer(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Image"));
    setWindowIcon(form::programIcon());
    setFont(form::sansSerif(8.25));
    setWindowState(Qt::WindowMaximized);

    m_area = new PictureArea(this);
    m_area->setObjectName(QStringLiteral("Picture1"));
    form::place(m_area, kAreaLeft, kAreaTop, kAreaWidth, kAreaHeight);
    form::setBackground(m_area, form::color(form::kLightGrey));
    m_area->setAccessibleName(QStringLiteral("Exhibit"));

    QPushButton *back = form::button(this, QStringLiteral("Command1"), QStringLiteral("&Return"), 9360, 7680, 1935, 495);
    connect(back, &QPushButton::clicked, this, &ExhibitViewer::returnToOpener);
    back->setFocus();
    form::scrollDesign(this);
}

QSize ExhibitViewer::pictureAreaSize()
{
    return {form::px(kAreaWidth), form::px(kAreaHeight)};
}

void ExhibitViewer::setPicture(const QImage &picture, const QString &file, const QString &text)
{
    m_area->setPicture(picture, file);
    m_area->setAccessibleDescription(text.isEmpty() ? file : text);
}

QString ExhibitViewer::pictureForSpeech() const
{
    QStringList words;
    for (const QString &part : {m_area->accessibleName(), m_area->accessibleDescription()}) {
        if (!part.isEmpty() && !words.contains(part))
            words << part;
    }
    return words.join(QStringLiteral(": "));
}

void ExhibitViewer::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The focus is on Return, so a screen reader would say only that: once the viewer is active,
    // after its own name, it says what the picture shows.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_pictureAnnounced) {
        m_pictureAnnounced = true;
        screenreader::announce(this, pictureForSpeech());
    }
}

void ExhibitViewer::returnToOpener()
{
    if (!m_opener.isEmpty())
        windows().show(m_opener);
    windows().hide(kViewer);
    windows().unload(kViewer);
}

void ExhibitViewer::closeEvent(QCloseEvent *event)
{
    // Closed through its frame, the viewer leads back as Return does.
    event->ignore();
    returnToOpener();
}

bool openExhibit(QWidget *opener)
{
    const QString file = shared().curDiagramText();
    if (file.isEmpty())
        return false;

    QString reason;
    const QImage picture = readExhibit(file, ExhibitViewer::pictureAreaSize(), &reason);
    if (picture.isNull()) {
        prompts::showProblem(opener, appinfo::title(),
                             QStringLiteral("The exhibit '%1' cannot be shown.\n\n%2").arg(file, reason));
        return false;
    }

    // A viewer still open (its exam ended behind it) gives way: every exhibit loads it afresh.
    windows().unload(kViewer);
    auto *viewer = qobject_cast<ExhibitViewer *>(windows().show(kViewer));
    if (!viewer)
        return false;
    viewer->setPicture(picture, file, exhibitText(file));
    viewer->setOpener(opener->objectName());
    opener->hide();
    return true;
}

} // namespace shell
