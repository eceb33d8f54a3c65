/*
 * Tests the single line of text made from a slip record, the status that keeps a record off the
 * list, and the key read back from a line. Record builds the input, FormatListLine joins the
 * fields with fixed separators, and ListLineKey cuts at the first blank. Lines are 8-bit strings,
 * so their sizes count bytes.
 */
#include "platform/ansi.h"
#include "slipdesk/listline.h"
#include "slipdesk/sliprecord.h"

// Qt includes
#include <QString>

// test includes
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace {

using F = TSlipField;

// A record with every field set, the given ones to their texts and the rest empty, over bytes
// that must not show through.
TSlipRecord Record(std::initializer_list<std::pair<F, std::string>> texts)
{
    TSlipRecord r;
    r.Bytes.fill('#');
    // Needs TSlipField to number its fields without gaps from Status to AmountWords. The given
    // texts are set after this, so a test can also replace the blank status.
    for (int f = int(F::Status); f <= int(F::AmountWords); ++f)
        r.SetText(F(f), "");
    r.SetText(F::Status, " ");
    for (const auto& [field, text] : texts)
        r.SetText(field, text);
    return r;
}

struct LineCase {
    const char* what;
    TSlipRecord rec;
    std::string line;
};

TEST(ListLine, FieldsJoinedByTheirSeparators)
{
    const TSlipRecord full = Record({
        {F::Number, "12"},          {F::Account, "12345678"},   {F::Holder1, "ENTE SRL"},
        {F::Holder2, "UFFICIO"},    {F::Reason1, "QUOTA"},      {F::Reason2, "ANNO 2024"},
        {F::Euros, "150"},          {F::Cents, "00"},           {F::Payer1, "ROSSI"},
        {F::Payer2, "MARIO"},       {F::Street, "VIA ROMA 1"},  {F::PostCode, "00100"},
        {F::Town, "ROMA"},          {F::AmountWords, "#centocinquanta/00#"},
    });
    TSlipRecord secondLinesEmpty = full;
    for (F f : {F::Holder2, F::Reason2, F::Payer2})
        secondLinesEmpty.SetText(f, "");
    TSlipRecord noAmount = full;
    noAmount.SetText(F::Euros, "");
    noAmount.SetText(F::Cents, "");
    TSlipRecord overLength = full;
    // The byte at a field's offset is its length. Cents holds two characters, so a length of 9
    // must be held to 2, or bytes behind the field would run into the line.
    overLength.Bytes[size_t(TSlipRecord::Offset(F::Cents))] = 9;

    // An empty field keeps its separators, so blanks add up: two before and two after an empty
    // Holder2 make four. In the 8-bit case seven blanks follow the holder, 2 + 2 + 2 + 1, for the
    // three empty fields up to the euros.
    const LineCase cases[] = {
        {"every field", full,
         "12 12345678  ENTE SRL  UFFICIO  QUOTA  ANNO 2024 150,00  ROSSI MARIO VIA ROMA 1  00100  ROMA  "
         "#centocinquanta/00#"},
        {"second lines empty: four, three and two blanks", secondLinesEmpty,
         "12 12345678  ENTE SRL    QUOTA   150,00  ROSSI  VIA ROMA 1  00100  ROMA  #centocinquanta/00#"},
        {"no euros and cents: the comma alone", noAmount,
         "12 12345678  ENTE SRL  UFFICIO  QUOTA  ANNO 2024 ,  ROSSI MARIO VIA ROMA 1  00100  ROMA  "
         "#centocinquanta/00#"},
        {"every field empty", Record({}), "          ,          "},
        {"blanks kept, 8-bit bytes as stored", Record({{F::Number, "3"}, {F::Holder1, " A\xE0 "}, {F::Euros, "00"}}),
         "3   " " A\xE0 " "       " "00," "          "},
        {"length byte past capacity", overLength,
         "12 12345678  ENTE SRL  UFFICIO  QUOTA  ANNO 2024 150,00  ROSSI MARIO VIA ROMA 1  00100  ROMA  "
         "#centocinquanta/00#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FormatListLine(c.rec), c.line);
    }
}

TEST(ListLine, EveryFieldAtCapacityGivesTheWhole337Characters)
{
    const std::string words(45, 'W');
    // The amount words come with three characters more than their capacity of 45, and SetText has
    // to drop "cut".
    const TSlipRecord rec = Record({
        {F::Number, "999999"},          {F::Account, std::string(8, 'A')},   {F::Holder1, std::string(34, 'H')},
        {F::Holder2, std::string(34, 'h')}, {F::Reason1, std::string(45, 'R')}, {F::Reason2, std::string(45, 'r')},
        {F::Euros, std::string(6, 'E')}, {F::Cents, "CC"},                     {F::Payer1, std::string(23, 'P')},
        {F::Payer2, std::string(23, 'p')}, {F::Street, std::string(23, 'S')},  {F::PostCode, "00000"},
        {F::Town, std::string(17, 'T')}, {F::AmountWords, words + "cut"},
    });
    const std::string line = FormatListLine(rec);
    // The capacities add up to 316 and the separators, comma included, to 21.
    EXPECT_EQ(line.size(), 337u);
    EXPECT_EQ(line.substr(0, 16), "999999 AAAAAAAA ");
    EXPECT_EQ(line.substr(line.size() - 47), "  " + words);
    EXPECT_EQ(FromAnsi(line).size(), 337);
}

TEST(ListLine, OnlyDeletedRecordsAreLeftOut)
{
    const struct {
        const char* status;
        bool listed;
    } cases[] = {{" ", true}, {"*", false}, {"", true}, {"x", true}};
    // Only "*" marks a record as deleted; an empty or unknown status still lists it.
    // FormatListLine gives a deleted record its line too, so leaving it out is up to the caller,
    // by asking Deleted().
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        TSlipRecord rec = Record({{F::Number, "4"}, {F::Account, "1"}});
        rec.SetText(F::Status, c.status);
        EXPECT_EQ(!rec.Deleted(), c.listed);
        EXPECT_EQ(FormatListLine(rec).substr(0, 5), "4 1  ");
    }
}

TEST(ListLine, KeyIsTheTextBeforeTheFirstBlank)
{
    const struct {
        std::string line;
        std::string key;
    } cases[] = {
        {"12 12345678  ROSSI", "12"}, {"0 ", "0"}, {"999999 x y", "999999"},
        {"  ,  ", ""},                 {"", ""},   {"nospace", "nospace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ListLineKey(c.line), c.key);
    }
    // The number opens the line with one blank behind it, so the key gives it back unchanged. A
    // record without a number has a line that starts with a blank, and so an empty key.
    for (const char* number : {"0", "12", "999999"}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(ListLineKey(FormatListLine(Record({{F::Number, number}}))), number);
    }
}

} // namespace
