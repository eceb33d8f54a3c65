#include "platform/ansi.h"

#include "platform/characters.h"

#include <QHash>
#include <QString>

namespace {

// Code points of the bytes 80 to 9F; the undefined ones keep their own value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t ByteToUnicode(unsigned char b)
{
    return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : char16_t(b);
}

const QHash<char16_t, char>& Reverse()
{
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        for (int b = 0; b < 256; ++b)
            t.insert(ByteToUnicode(static_cast<unsigned char>(b)), char(b));
        return t;
    }();
    return table;
}

} // namespace

std::string ToAnsi(const QString& typed)
{
    const QString text = typed.normalized(QString::NormalizationForm_C);
    const auto& reverse = Reverse();
    std::string out;
    out.reserve(text.size());
    // A character outside the Basic Multilingual Plane is one character, one "?".
    for (qsizetype i = 0; i < text.size(); i += CharacterLength(text, i)) {
        auto it = reverse.constFind(text.at(i).unicode());
        out.push_back(it == reverse.cend() ? '?' : it.value());
    }
    return out;
}

QString FromAnsi(std::string_view bytes)
{
    // Sized once and filled in one pass: the list rebuild converts every record through here.
    QString out(qsizetype(bytes.size()), Qt::Uninitialized);
    QChar* to = out.data();
    for (char b : bytes)
        *to++ = QChar(ByteToUnicode(static_cast<unsigned char>(b)));
    return out;
}

QString AnsiText(const QString& text)
{
    return FromAnsi(ToAnsi(text));
}
