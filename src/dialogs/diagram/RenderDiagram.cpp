// Build-time tool: renders an SVG drawing into a JPEG picture of a given width, keeping the
// drawing's proportions. Usage: render-diagram <input.svg> <output.jpg> <width>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: render-diagram <input.svg> <output.jpg> <width>\n");
        return 2;
    }
    const QString input = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    bool ok = false;
    const int width = QString::fromLocal8Bit(argv[3]).toInt(&ok);
    QSvgRenderer renderer(input);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render-diagram: cannot read %s\n", argv[1]);
        return 1;
    }
    const QSizeF box = renderer.viewBoxF().size();
    if (!ok || width < 16 || width > 10000 || box.isEmpty()) {
        std::fprintf(stderr, "render-diagram: bad width or empty drawing\n");
        return 2;
    }
    const int height = qRound(width * box.height() / box.width());
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    renderer.render(&painter);
    painter.end();
    if (!picture.save(output, "JPG", 90)) {
        std::fprintf(stderr, "render-diagram: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
