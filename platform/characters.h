#pragma once

#include <QString>

// Text counted by characters (code points), not by UTF-16 units: a character outside the Basic
// Multilingual Plane is a surrogate pair, which counts once and is never split by a cut.

// How many UTF-16 units the character at that index takes: 2 for a whole surrogate pair, else 1.
qsizetype CharacterLength(const QString& text, qsizetype at);
// How many characters the text holds.
qsizetype CharacterCount(const QString& text);
// The text's first count characters.
QString LeadingCharacters(const QString& text, qsizetype count);
