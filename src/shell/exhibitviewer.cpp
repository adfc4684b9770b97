#include "shell/exhibitviewer.h"

#include "shell/appinfo.h"
#include "shell/form.h"
#include "shell/prompts.h"
#include "shell/screenreader.h"
#include "shell/sharedstate.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPushButton>

namespace shell {

namespace {

const QString kViewer = windowname::exhibitViewer();

// The area's design size in twips.
constexpr int kAreaLeft = 480;
constexpr int kAreaTop = 120;
constexpr int kAreaWidth = 10935;
constexpr int kAreaHeight = 7455;

// No exhibit may take more memory than this while it is decoded. Formats that can decode just
// the part that is shown (JPEG, SVG) need only that part; the others need the whole picture.
constexpr int kDecodeLimitMegabytes = 64;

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

// What a whole picture takes once decoded, from what its header says.
qint64 decodedBytes(const QSize &size, QImage::Format format)
{
    const int bitsPerPixel = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    return (qint64(size.width()) * bitsPerPixel + 7) / 8 * size.height();
}

// Reads the part of the picture that the area can show. On failure returns a null image and
// says why, in a sentence meant for the candidate.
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
    if (size.isValid()) {
        if (reader.supportsOption(QImageIOHandler::ClipRect)) {
            reader.setClipRect(QRect(QPoint(0, 0), size.boundedTo(area)));
        } else if (decodedBytes(size, reader.imageFormat()) > qint64(kDecodeLimitMegabytes) * 1024 * 1024) {
            *reason = QStringLiteral("The picture is too large to show (%1 x %2 pixels).")
                          .arg(size.width())
                          .arg(size.height());
            return {};
        }
    }
    QImage picture = reader.read();
    if (picture.isNull())
        *reason = QStringLiteral("It could not be read as a picture (%1).").arg(reader.errorString());
    return picture;
}

} // namespace

// The picture box: the picture at its own size from the top-left corner, on light grey, cut off
// at the area's edges. The area never takes the picture's size.
class PictureArea : public QWidget
{
public:
    explicit PictureArea(QWidget *parent) : QWidget(parent) {}

    void setPicture(const QImage &picture)
    {
        m_picture = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_picture.isNull())
            return;
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), m_picture);
    }

private:
    QImage m_picture;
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
    m_area->setEnabled(false);

    QPushButton *back = form::button(this, QStringLiteral("Command1"), QStringLiteral("&Return"), 9360, 7680, 1935, 495);
    connect(back, &QPushButton::clicked, this, &ExhibitViewer::returnToOpener);
    back->setFocus();
}

QSize ExhibitViewer::pictureAreaSize()
{
    return {form::px(kAreaWidth), form::px(kAreaHeight)};
}

void ExhibitViewer::setPicture(const QImage &picture, const QString &file)
{
    m_area->setPicture(picture);
    m_area->setAccessibleDescription(file);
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
    viewer->setPicture(picture, file);
    viewer->setOpener(opener->objectName());
    opener->hide();
    return true;
}

} // namespace shell
