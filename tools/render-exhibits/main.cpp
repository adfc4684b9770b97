// kestrum-render-exhibits SVG_DIR OUT_DIR: renders each exhibit drawing to a PNG of the same base
// name, at the size the drawing declares.
// kestrum-render-exhibits --icon SVG_FILE SIZE PNG_FILE: renders one drawing as a square picture of
// SIZE pixels on a transparent ground (the program's icon at the sizes desktops look for).

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

namespace {

int renderIcon(const QString &svg, const QString &sizeText, const QString &png, QTextStream &err)
{
    bool isNumber = false;
    const int size = sizeText.toInt(&isNumber);
    if (!isNumber || size < 1 || size > 4096) {
        err << sizeText << ": not a size in pixels (1 to 4096)\n";
        return 2;
    }
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        err << svg << ": not a drawing that can be rendered\n";
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    if (!image.save(png)) {
        err << png << ": cannot write the picture\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Fonts are needed for the drawings' text; the offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("--icon"))
        return renderIcon(args.at(2), args.at(3), args.at(4), err);
    if (args.size() != 3) {
        err << "usage: kestrum-render-exhibits SVG_DIR OUT_DIR\n"
               "       kestrum-render-exhibits --icon SVG_FILE SIZE PNG_FILE\n";
        return 2;
    }
    const QDir source(args.at(1));
    if (!QDir().mkpath(args.at(2))) {
        err << args.at(2) << ": cannot create the folder\n";
        return 1;
    }
    const QDir target(args.at(2));
    int failures = 0;
    const QStringList drawings = source.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    for (const QString &name : drawings) {
        QSvgRenderer renderer(source.filePath(name));
        const QSize size = renderer.defaultSize();
        if (!renderer.isValid() || size.isEmpty()) {
            err << source.filePath(name) << ": not a drawing that can be rendered\n";
            ++failures;
            continue;
        }
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        renderer.render(&painter);
        painter.end();
        const QString png = target.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".png"));
        if (!image.save(png)) {
            err << png << ": cannot write the picture\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
