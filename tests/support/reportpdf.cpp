/*
 * Runs pdftotext on a PDF and picks page sizes and word boxes out of its markup with regular
 * expressions. ReadPdfPages yields the pages in output order. FindWord then searches one of them.
 */
#include "support/reportpdf.h"

#include <QProcess>
#include <QRegularExpression>

std::vector<TPdfPage> ReadPdfPages(const QString& path)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {};
    const QString html = QString::fromUtf8(tool.readAllStandardOutput());

    static const QRegularExpression pageTag(QStringLiteral(R"re(<page width="([\d.]+)" height="([\d.]+)">)re"));
    static const QRegularExpression wordTag(QStringLiteral(
        R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re"));
    std::vector<TPdfPage> pages;
    for (const QString& chunk : html.split(QStringLiteral("</page>"))) {
        const QRegularExpressionMatch page = pageTag.match(chunk);
        // Two pages split into three chunks; the last, after the final closing tag, has no page
        // tag and is skipped.
        if (!page.hasMatch())
            continue;
        TPdfPage parsed;
        parsed.Size = QSizeF(page.captured(1).toDouble(), page.captured(2).toDouble());
        for (auto it = wordTag.globalMatch(chunk, page.capturedEnd()); it.hasNext();) {
            const QRegularExpressionMatch word = it.next();
            QString text = word.captured(5);
            // The ampersand is replaced last, so that a literal "&lt;" on the page, which arrives
            // as "&amp;lt;", is not decoded twice into "<".
            text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
                .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            parsed.Words.push_back({text, word.captured(1).toDouble(), word.captured(2).toDouble(),
                word.captured(3).toDouble(), word.captured(4).toDouble()});
        }
        pages.push_back(parsed);
    }
    return pages;
}

// The pointer goes into page.Words, so it holds only while that page lives and its list is
// unchanged. The match is exact, case included.
const TPdfWord* FindWord(const TPdfPage& page, const QString& text)
{
    for (const TPdfWord& word : page.Words)
        if (word.Text == text)
            return &word;
    return nullptr;
}
