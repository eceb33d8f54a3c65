/*
 * Counts and cuts text by whole characters, taking a surrogate pair as one.
 */
#include "platform/characters.h"

qsizetype CharacterLength(const QString& text, qsizetype at)
{
    // An unpaired surrogate gives 1, so the loops below still advance.
    return text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate() ? 2 : 1;
}

qsizetype CharacterCount(const QString& text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); i += CharacterLength(text, i))
        ++n;
    return n;
}

QString LeadingCharacters(const QString& text, qsizetype count)
{
    qsizetype i = 0;
    for (qsizetype n = 0; n < count && i < text.size(); ++n)
        i += CharacterLength(text, i);
    // A count past the end gives the whole text.
    return text.left(i);
}
