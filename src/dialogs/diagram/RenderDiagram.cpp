// Build-time tool: renders an SVG drawing into a JPEG picture of a given width, keeping the
// drawing's proportions. With a compiled message catalogue, every text of the drawing that
// the catalogue knows is drawn in its language.
// Usage: render-diagram <input.svg> <output.jpg> <width> [<catalogue.mo>]
#include "i18n/MoCatalogue.h"
#include "widgets/Look.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <cstdio>
#include <optional>

namespace {

QString unescapeXml(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    return text.replace(QLatin1String("&amp;"), QLatin1String("&"));
}

// The texts of the drawing are plain <text> elements without markup inside; each is looked
// up by its English text, as the windows' texts are.
QByteArray translateTexts(const QByteArray& svg, const MoCatalogue& catalogue)
{
    static const QRegularExpression text(QStringLiteral("(<text\\b[^>]*>)([^<]*)(</text>)"));
    const QString source = QString::fromUtf8(svg);
    QString result;
    qsizetype done = 0;
    for (auto it = text.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QByteArray key = unescapeXml(match.captured(2)).toUtf8();
        const auto translation = catalogue.find(std::string_view(key.constData(), key.size()));
        if (!translation)
            continue;
        result += source.mid(done, match.capturedStart(2) - done);
        result +=
            QString::fromUtf8(translation->data(), qsizetype(translation->size())).toHtmlEscaped();
        done = match.capturedEnd(2);
    }
    result += source.mid(done);
    return result.toUtf8();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr,
                     "usage: render-diagram <input.svg> <output.jpg> <width> [<catalogue.mo>]\n");
        return 2;
    }
    const QString input = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    bool ok = false;
    const int width = QString::fromLocal8Bit(argv[3]).toInt(&ok);
    QFile file(input);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "render-diagram: cannot read %s\n", argv[1]);
        return 1;
    }
    QByteArray svg = file.readAll();
    if (argc == 5) {
        const std::optional<MoCatalogue> catalogue = MoCatalogue::fromFile(argv[4]);
        if (!catalogue) {
            std::fprintf(stderr, "render-diagram: cannot read the catalogue %s\n", argv[4]);
            return 1;
        }
        svg = translateTexts(svg, *catalogue);
    }
    QSvgRenderer renderer(svg);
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
    picture.fill(Look::PaperGround);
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
