/*
 * Tests the spelling of whole numbers in Italian words and the amount text built around it. One
 * table sends each value through Call to one of four routines with growing ranges; the other
 * passes euros and cents as text to AmountInLettersText. A null expected text means refusal, which
 * differs by level: the number routines leave their output as it was, while AmountInLettersText
 * throws EConvertError.
 */
#include "slipdesk/amountwords.h"

#include "platform/errors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

enum class Routine { Small, Hundreds, Thousands, Millions };

struct WordsCase {
    Routine routine;
    int64_t value;
    const char* expected;  // nullptr: the output keeps its earlier text
};

// The casts cut the value to the width each routine is called with, so a Small row must stay
// within 0 to 255 and the others within 32 bits. A Small row of 256 would arrive as 0 and test
// "zero" instead.
void Call(Routine routine, int64_t value, std::string& out)
{
    switch (routine) {
    case Routine::Small: SmallNumberInWords(uint8_t(value), out); break;
    case Routine::Hundreds: HundredsInWords(int32_t(value), out); break;
    case Routine::Thousands: ThousandsInWords(int32_t(value), out); break;
    case Routine::Millions: MillionsInWords(int32_t(value), out); break;
    }
}

TEST(AmountWords, RoutinesGiveTheirWordsOrLeaveTheOutput)
{
    using R = Routine;
    // The rows stand at the edges of each range: Small ends at 100, the others at 999, 999999 and
    // 999999999, and only Small has a word for 0. Words are joined without dropping a vowel, as in
    // 108, "centootto". One thousand and one million have forms of their own, so 1001000 gives
    // "Unmilione" and "Mille" run together.
    const WordsCase cases[] = {
        {R::Small, 0, "zero"},
        {R::Small, 36, "trentasei"},
        {R::Small, 37, "trentasette"},
        {R::Small, 65, "sessantacinque"},
        {R::Small, 100, "cento"},
        {R::Small, 101, nullptr},
        {R::Small, 255, nullptr},

        {R::Hundreds, 1, "uno"},
        {R::Hundreds, 100, "cento"},
        {R::Hundreds, 101, "centouno"},
        {R::Hundreds, 108, "centootto"},
        {R::Hundreds, 180, "centoottanta"},
        {R::Hundreds, 199, "centonovantanove"},
        {R::Hundreds, 200, "duecento"},
        {R::Hundreds, 308, "trecentootto"},
        {R::Hundreds, 365, "trecentosessantacinque"},
        {R::Hundreds, 700, "settecento"},
        {R::Hundreds, 900, "novecento"},
        {R::Hundreds, 999, "novecentonovantanove"},
        {R::Hundreds, 0, nullptr},
        {R::Hundreds, -1, nullptr},
        {R::Hundreds, 1000, nullptr},

        {R::Thousands, 1, "uno"},
        {R::Thousands, 999, "novecentonovantanove"},
        {R::Thousands, 1000, "Mille"},
        {R::Thousands, 1001, "Milleuno"},
        {R::Thousands, 1100, "Millecento"},
        {R::Thousands, 1999, "Millenovecentonovantanove"},
        {R::Thousands, 2000, "duemila"},
        {R::Thousands, 2001, "duemilauno"},
        {R::Thousands, 10000, "diecimila"},
        {R::Thousands, 21000, "ventunomila"},
        {R::Thousands, 36000, "trentaseimila"},
        {R::Thousands, 37037, "trentasettemilatrentasette"},
        {R::Thousands, 40000, "quarantamila"},
        {R::Thousands, 100000, "centomila"},
        {R::Thousands, 101000, "centounomila"},
        {R::Thousands, 999999, "novecentonovantanovemilanovecentonovantanove"},
        {R::Thousands, 0, nullptr},
        {R::Thousands, -5, nullptr},
        {R::Thousands, 1000000, nullptr},

        {R::Millions, 1, "uno"},
        {R::Millions, 999, "novecentonovantanove"},
        {R::Millions, 1000, "Mille"},
        {R::Millions, 999999, "novecentonovantanovemilanovecentonovantanove"},
        {R::Millions, 1000000, "Unmilione"},
        {R::Millions, 1000001, "Unmilioneuno"},
        {R::Millions, 1001000, "UnmilioneMille"},
        {R::Millions, 2001000, "duemilioniMille"},
        {R::Millions, 2500000, "duemilionicinquecentomila"},
        {R::Millions, 3000000, "tremilioni"},
        {R::Millions, 65000000, "sessantacinquemilioni"},
        {R::Millions, 999999999,
         "novecentonovantanovemilioninovecentonovantanovemilanovecentonovantanove"},
        {R::Millions, 0, nullptr},
        {R::Millions, INT32_MIN, nullptr},
        {R::Millions, 1000000000, nullptr},
        {R::Millions, INT32_MAX, nullptr},
    };
    for (const WordsCase& c : cases) {
        // A text already in the output shows both outcomes: a refused value leaves it whole, and
        // an accepted one replaces it instead of adding to it.
        const std::string before = "testo di prima";
        std::string out = before;
        Call(c.routine, c.value, out);
        EXPECT_EQ(out, c.expected ? c.expected : before)
            << "routine " << int(c.routine) << ", value " << c.value;
    }
}

struct LettersCase {
    const char* euros;
    const char* cents;
    const char* expected;  // nullptr: EConvertError
};

TEST(AmountWords, AmountInLettersText)
{
    // Cents are copied as given, so "5" stays one digit. Euros may start with blanks, a plus sign
    // or zeros, but a trailing blank throws. An empty text on either side gives an empty result.
    // Negative values and 1000000000000000 lose the words but keep the frame, "#/00#". The low 32
    // bits of -4294967295 are 1, so narrowing it too early would give "uno". Above 999999999 the
    // milliards come first: 1002000000 is one milliard, with two blanks before it, then
    // "duemilioni".
    const LettersCase cases[] = {
        {"150", "00", "#centocinquanta/00#"},
        {"00", "00", "#Zero /00#"},
        {"0", "5", "#Zero /5#"},
        {"007", "50", "#sette/50#"},
        {"1000", "00", "#Mille/00#"},
        {"2001", "10", "#duemilauno/10#"},
        {"12345", "67", "#dodicimilatrecentoquarantacinque/67#"},
        {"99999", "99", "#novantanovemilanovecentonovantanove/99#"},
        {"54454", "00", "#cinquantaquattromilaquattrocentocinquantaquattro/00#"},
        {"36000", "00", "#trentaseimila/00#"},
        {"12", "00", "#dodici/00#"},
        {"13", "00", "#tredici/00#"},
        {"  +42", "x \xC3\xA9", "#quarantadue/x \xC3\xA9#"},
        {"-5", "00", "#/00#"},
        {"-4294967295", "00", "#/00#"},
        {"", "00", ""},
        {"12", "", ""},
        {"", "", ""},
        {"12a", "00", nullptr},
        {"12 ", "00", nullptr},
        {"99999999999999999999", "00", nullptr},
        {"999999999", "00",
         "#novecentonovantanovemilioninovecentonovantanovemilanovecentonovantanove/00#"},
        {"1000000000", "00", "#  unomilliardo/00#"},
        {"1000001000", "00", "#  unomilliardoMille/00#"},
        {"1002000000", "00", "#  unomilliardoduemilioni/00#"},
        {"2000000000", "00", "#duemilliardi/00#"},
        {"999000000001", "00", "#novecentonovantanovemilliardiuno/00#"},
        {"1000000000000", "00", "#Millemilliardi/00#"},
        {"999999999999999", "00",
         "#novecentonovantanovemilanovecentonovantanovemilliardi"
         "novecentonovantanovemilioninovecentonovantanovemilanovecentonovantanove/00#"},
        {"1000000000000000", "00", "#/00#"},
    };
    for (const LettersCase& c : cases) {
        if (c.expected)
            EXPECT_EQ(AmountInLettersText(c.euros, c.cents), c.expected)
                << "euros '" << c.euros << "', cents '" << c.cents << "'";
        else
            EXPECT_THROW(AmountInLettersText(c.euros, c.cents), EConvertError)
                << "euros '" << c.euros << "'";
    }
}

} // namespace
