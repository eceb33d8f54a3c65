#pragma once

#include <QSizeF>
#include <QString>
#include <vector>

// The words of a PDF page as pdftotext places them, in points from the sheet's top left corner.
struct TPdfWord {
    QString Text;
    double XMin = 0;
    double YMin = 0;
    double XMax = 0;
    double YMax = 0;
};

struct TPdfPage {
    QSizeF Size; // points
    std::vector<TPdfWord> Words;
};

// The pages of the file, read with pdftotext -bbox; none when it cannot be read.
std::vector<TPdfPage> ReadPdfPages(const QString& path);

// The first word of that text on the page, or null.
const TPdfWord* FindWord(const TPdfPage& page, const QString& text);

// Report pixels (1/96 inch) and millimetres in points.
constexpr double PixelsToPoints(double pixels) { return pixels * 72.0 / 96.0; }
constexpr double MillimetresToPoints(double mm) { return mm * 72.0 / 25.4; }
