#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace shell {

// Opens the exhibit of the opener's current question, whose file name the opener has just put
// into the shared CurDiagram: shows it in the viewer Form2C and hides the opener, which the
// viewer's Return brings back. Returns false, doing nothing, when the question has no exhibit;
// returns false after saying why when the picture cannot be read, and the opener stays.
// Every window with an Exhibit button opens the viewer through here.
bool openExhibit(QWidget *opener);

class PictureArea;

// Form2C: one exhibit picture over the whole screen and a Return button. It is loaded afresh
// for every exhibit and unloaded by its Return.
class ExhibitViewer : public QWidget
{
    Q_OBJECT

public:
    explicit ExhibitViewer(QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ExhibitViewer)

    // The size of the picture area; a larger picture scrolls within it.
    static QSize pictureAreaSize();

    // The picture, the file it came from and the text written for it: the picture's description,
    // which a screen reader reads, is the text, or without one the file's name.
    void setPicture(const QImage &picture, const QString &file, const QString &text);
    // The window that Return shows again, by its name.
    void setOpener(const QString &name) { m_opener = name; }
    QString opener() const { return m_opener; }

    // What a screen reader says of the picture when the viewer opens: the picture's accessible
    // name and description.
    QString pictureForSpeech() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void returnToOpener();

    PictureArea *m_area = nullptr;
    QString m_opener;
    bool m_pictureAnnounced = false;
};

} // namespace shell
