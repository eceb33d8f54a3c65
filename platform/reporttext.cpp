#include "platform/reporttext.h"

#include "platform/characters.h"
#include "platform/report.h"

// Qt includes
#include <QFont>
#include <QFontMetricsF>
#include <QImage>

namespace {

// A device of exactly 96 pixels per inch to measure on.
const QImage& MeasureDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return device;
}

bool EndsWord(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('\r');
}

// The longest run of leading characters narrower than the width; a surrogate pair counts as
// one character.
QString LeadingPart(const QString& word, double width, const TTextWidth& measure)
{
    QString part;
    for (qsizetype i = 0; i < word.size();) {
        const qsizetype n = CharacterLength(word, i);
        const QString longer = part + word.mid(i, n);
        if (measure(longer) >= width)
            break;
        part = longer;
        i += n;
    }
    return part;
}

} // namespace

QFont ReportFace(const TQRFont& font)
{
    QFont face(font.Name);
    face.setBold(font.Bold);
    face.setStyleStrategy(QFont::PreferNoShaping);
    return face;
}

TTextWidth ReportTextWidth(const TQRFont& font)
{
    QFont measured = ReportFace(font);
    // The points at 96 pixels per inch, rounded to whole pixels: 10 points are 13 pixels.
    measured.setPixelSize(qRound(font.Size * 96 / 72.0));
    // Unhinted advances do not depend on the desktop's hinting settings.
    measured.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF metrics(measured, &MeasureDevice());
    return [metrics](const QString& text) { return metrics.horizontalAdvance(text); };
}

QString FirstWrappedLine(const QString& caption, double width, const TTextWidth& measure)
{
    QString text = caption;
    text.remove(QLatin1Char('\n'));

    QString line;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !EndsWord(text.at(end)))
            ++end;
        const bool returnEnds = end < text.size() && text.at(end) == QLatin1Char('\r');
        // The closing blank or hyphen belongs to the word; the carriage return prints nothing.
        const qsizetype length = end - start + (end < text.size() && !returnEnds ? 1 : 0);
        const QString word = text.mid(start, length);
        if (measure(line + word) > width)
            return line.isEmpty() ? LeadingPart(word, width, measure) : line;
        line += word;
        if (returnEnds)
            break;
        start = end + 1;
    }
    return line;
}
