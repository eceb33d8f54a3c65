/*
 * Spells a whole amount in Italian words and joins them with the cents into one text. The amount
 * is split at the thousand, the million and the thousand million; each routine also takes the
 * smaller numbers and hands its pieces on to the next one down, ending at a table of 0 to 100. The
 * public routines leave their target untouched out of range, and the local helpers start from an
 * empty string, which turns that into an empty part.
 */
#include "slipdesk/amountwords.h"

#include "platform/convert.h"

namespace {

// The index is the number itself, so the order must stay, and the last entry, 100, sets the limit
// in SmallNumberInWords.
const char* const kWords[101] = {
    "zero", "uno", "due", "tre", "quattro", "cinque", "sei", "sette", "otto", "nove",
    "dieci", "undici", "dodici", "tredici", "quattordici", "quindici", "sedici", "diciassette",
    "diciotto", "diciannove",
    "venti", "ventuno", "ventidue", "ventitre", "ventiquattro", "venticinque", "ventisei",
    "ventisette", "ventotto", "ventinove",
    "trenta", "trentuno", "trentadue", "trentatre", "trentaquattro", "trentacinque", "trentasei",
    "trentasette", "trentotto", "trentanove",
    "quaranta", "quarantuno", "quarantadue", "quarantatre", "quarantaquattro", "quarantacinque",
    "quarantasei", "quarantasette", "quarantotto", "quarantanove",
    "cinquanta", "cinquantuno", "cinquantadue", "cinquantatre", "cinquantaquattro",
    "cinquantacinque", "cinquantasei", "cinquantasette", "cinquantotto", "cinquantanove",
    "sessanta", "sessantuno", "sessantadue", "sessantatre", "sessantaquattro", "sessantacinque",
    "sessantasei", "sessantasette", "sessantotto", "sessantanove",
    "settanta", "settantuno", "settantadue", "settantatre", "settantaquattro", "settantacinque",
    "settantasei", "settantasette", "settantotto", "settantanove",
    "ottanta", "ottantuno", "ottantadue", "ottantatre", "ottantaquattro", "ottantacinque",
    "ottantasei", "ottantasette", "ottantotto", "ottantanove",
    "novanta", "novantuno", "novantadue", "novantatre", "novantaquattro", "novantacinque",
    "novantasei", "novantasette", "novantotto", "novantanove",
    "cento",
};

// Each part of a composition starts empty, so a part whose value is 0 (out of range) adds nothing.
std::string Hundreds(int32_t n)
{
    std::string s;
    HundredsInWords(n, s);
    return s;
}

std::string Thousands(int32_t n)
{
    std::string s;
    ThousandsInWords(n, s);
    return s;
}

std::string Millions(int32_t n)
{
    std::string s;
    MillionsInWords(n, s);
    return s;
}

std::string Small(int32_t n)
{
    std::string s;
    // The cast loses nothing, as HundredsInWords passes only 1 to 100. Unlike in the other
    // helpers, 0 would give "zero".
    SmallNumberInWords(uint8_t(n), s);
    return s;
}

} // namespace

void SmallNumberInWords(uint8_t n, std::string& out)
{
    if (n <= 100)
        out = kWords[n];
}

void HundredsInWords(int32_t n, std::string& out)
{
    // 100 comes from the table, so the next branch has a remainder of 1 to 99. 342 gives "tre",
    // "cento", "quarantadue"; 200 must skip its remainder, or "zero" would follow.
    if (n >= 1 && n <= 100)
        out = Small(n);
    else if (n >= 101 && n <= 199)
        out = "cento" + Small(n % 100);
    else if (n >= 200 && n <= 999)
        out = Small(n / 100) + "cento" + (n % 100 == 0 ? std::string() : Small(n % 100));
}

void ThousandsInWords(int32_t n, std::string& out)
{
    if (n >= 1 && n <= 999) {
        out = Hundreds(n);
    } else if (n >= 1000 && n <= 999999) {
        const int32_t q = n / 1000;
        const int32_t r = n % 1000;
        // 2345 gives "due", "mila", "trecentoquarantacinque"; for 2000 the last part is empty.
        out = (q == 1 ? std::string("Mille") : Hundreds(q) + "mila") + Hundreds(r);
    }
}

void MillionsInWords(int32_t n, std::string& out)
{
    if (n >= 1 && n <= 999999) {
        out = Thousands(n);
    } else if (n >= 1000000 && n <= 999999999) {
        const int32_t q = n / 1000000;
        const int32_t r = n % 1000000;
        out = (q == 1 ? std::string("Unmilione") : Thousands(q) + "milioni") + Thousands(r);
    }
}

std::string AmountInWords(int64_t v)
{
    if (v == 0)
        return "Zero ";
    // Checked before narrowing: a large negative value would otherwise wrap into range.
    if (v < 0)
        return {};
    if (v < 1000000000)
        return Millions(int32_t(v));
    // The quotient stays 64 bits wide until it is known to fit Thousands; the remainder is below
    // 10^9 and fits at once.
    const int64_t q = v / 1000000000;
    const int32_t r = int32_t(v % 1000000000);
    if (q == 1)
        return "  " + Hundreds(1) + "milliardo" + Millions(r);
    if (q <= 999999)
        return Thousands(int32_t(q)) + "milliardi" + Millions(r);
    return {};
}

std::string AmountInLettersText(std::string_view euros, std::string_view cents)
{
    // Tested before the conversion, so an empty field never reaches StrToInt64. 1250 and 30 give
    // "#Milleduecentocinquanta/30#".
    if (euros.empty() || cents.empty())
        return {};
    const std::string words = AmountInWords(StrToInt64(euros));
    std::string text = "#" + words + "/";
    text.append(cents);
    text += "#";
    return text;
}
