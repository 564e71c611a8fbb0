/*
 * Checks the parameter table and the lookups built on it. One test walks the rows and holds each
 * to the rules of its kind, another goes from enum constants to rows and back again by name and by
 * identifier, and a third turns normalised choice defaults into text indices. The table is only
 * read, so the tests share no changing state and can run in any order.
 */
#include "processor/ParameterTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using velk::ParameterClass;
using velk::parameterTable;

namespace
{
// Gives the identifier a row must have: its name with just the spaces dropped. Letter case and
// other characters stay, so "VCF Frequency" becomes "VCFFrequency".
std::string withoutBlanks (std::string text)
{
    std::string out;
    for (char c : text)
        if (c != ' ')
            out += c;
    return out;
}
} // namespace

// Rules that hold for every row; a typo in one row of the table breaks one of them.
TEST (ParameterTable, EveryRowIsConsistent)
{
    std::set<std::string> identifiers;
    int floats = 0, switches = 0, choices = 0;

    for (int i = 0; i < velk::parameterCount; ++i)
    {
        const auto& row = parameterTable[(size_t) i];
        // Adds the row name to any failure in this pass; the bare comparisons below would not say
        // which row broke.
        SCOPED_TRACE (row.name);

        EXPECT_EQ (row.index, i);
        EXPECT_EQ (std::string (row.identifier), withoutBlanks (row.name));
        EXPECT_TRUE (identifiers.insert (row.identifier).second) << "identifier used twice";

        const std::string name (row.name);
        // With a start position of 0, rfind can match only at the front, so this is a prefix test.
        // The space in each prefix keeps out a name that merely begins with the same letters.
        const bool secondVersion = name.rfind ("Drive ", 0) == 0 || name.rfind ("Phaser ", 0) == 0;
        EXPECT_EQ (row.versionHint, secondVersion ? 2 : 1);

        switch (row.kind)
        {
            case ParameterClass::Float:
                ++floats;
                EXPECT_GE (row.defaultValue, 0.0f);
                EXPECT_LE (row.defaultValue, 1.0f);
                EXPECT_LT (row.rangeStart, row.rangeEnd);
                EXPECT_TRUE (row.unitType == velk::ownTextConversion
                             || (row.unitType >= 0 && row.unitType <= 11));
                EXPECT_EQ (row.choices, nullptr);
                break;
            case ParameterClass::Bool:
                ++switches;
                EXPECT_TRUE (row.defaultValue == 0.0f || row.defaultValue == 1.0f);
                // ASSERT rather than EXPECT, because the string comparison below needs real
                // labels. A failure leaves the whole test, so later rows and the totals go
                // unchecked.
                ASSERT_NE (row.offLabel, nullptr);
                ASSERT_NE (row.onLabel, nullptr);
                EXPECT_STRNE (row.offLabel, row.onLabel);
                break;
            case ParameterClass::Choice:
                ++choices;
                ASSERT_NE (row.choices, nullptr);
                EXPECT_GE (row.numChoices, 3);
                // Choices run from 0 to numChoices - 1, so a row with three texts must end its
                // range at 2.
                EXPECT_EQ (row.rangeEnd, float (row.numChoices - 1));
                {
                    // Holding std::string makes the set compare the characters; two equal texts at
                    // different addresses still count as a repeat.
                    std::set<std::string> texts;
                    for (int c = 0; c < row.numChoices; ++c)
                        EXPECT_TRUE (texts.insert (row.choices[c]).second) << row.choices[c];
                }
                break;
        }
    }

    // Together the counts make 83 rows. Adding a row, or changing the kind of one, means updating
    // the matching total here.
    EXPECT_EQ (floats, 47);
    EXPECT_EQ (switches, 25);
    EXPECT_EQ (choices, 11);
}

// The enum that code uses to name rows must land on the row of that name.
TEST (ParameterTable, IndexNamesPointAtTheirRows)
{
    struct Case { int index; const char* name; };
    const Case cases[] = {
        { velk::param::LfoRate, "LFO Rate" },
        { velk::param::DcoSuboscillatorOctave, "DCO Suboscillator Octave" },
        { velk::param::VcfFrequency, "VCF Frequency" },
        { velk::param::ChorusModel, "Chorus Model" },
        { velk::param::DriveAmount, "Drive Amount" },
        { velk::param::SpringEnable, "Spring Enable" },
        { velk::param::PhaserRate, "Phaser Rate" },
        { velk::param::ArpeggiatorVelocity, "Arpeggiator Velocity" },
        { velk::param::Tune, "Tune" },
        { velk::param::Voices, "Voices" },
        { velk::param::UnisonAmount, "Unison Amount" },
        { velk::param::Bypass, "Bypass" },
    };

    for (const auto& c : cases)
    {
        // Goes from constant to row, then from that row's name and identifier back to the same
        // index, so a shifted enum or a wrong search shows up.
        EXPECT_STREQ (parameterTable[(size_t) c.index].name, c.name);
        EXPECT_EQ (velk::findParameterByName (c.name), c.index);
        EXPECT_EQ (velk::findParameterByIdentifier (parameterTable[(size_t) c.index].identifier), c.index);
    }

    EXPECT_EQ (velk::findParameterByName ("VCFFrequency"), -1); // identifier is not a name
    EXPECT_EQ (velk::findParameterByIdentifier ("VCF Frequency"), -1);
    EXPECT_EQ (velk::findParameterByName (nullptr), -1);
}

// Choice defaults are normalised values; the index they give is what hosts and presets see.
TEST (ParameterTable, ChoiceDefaultsLandOnTheirTexts)
{
    struct Case { int index; const char* text; };
    const Case cases[] = {
        { velk::param::LfoWave, "SINE" },
        { velk::param::LfoTriggerMode, "MOD WHEEL" },
        { velk::param::DcoModulation, "LFO" },
        { velk::param::DcoSuboscillatorOctave, "-12" },
        { velk::param::ArpeggiatorMode, "UP" },
        { velk::param::ArpeggiatorRange, "1 OCT" },
        { velk::param::ArpeggiatorBarReset, "OFF" },
        { velk::param::ArpeggiatorNoteOrder, "CHORD" },
        { velk::param::Octave, "DOWN" },
        { velk::param::Voices, "6" },
        { velk::param::UnisonAmount, "1" },
    };

    for (const auto& c : cases)
    {
        const auto& row = parameterTable[(size_t) c.index];
        EXPECT_STREQ (row.choices[velk::defaultChoiceIndex (row)], c.text) << row.name;
    }

    // Ties go to the even index (three choices: 0.25 is 0.5 of a step, 0.75 is 1.5 steps).
    velk::ParameterRow tie = parameterTable[velk::param::ArpeggiatorNoteOrder];
    // The row was copied, so changing its default leaves the table alone. Rounding halves upwards
    // would give 1 here instead of 0.
    tie.defaultValue = 0.25f;
    EXPECT_EQ (velk::defaultChoiceIndex (tie), 0);
    tie.defaultValue = 0.75f;
    EXPECT_EQ (velk::defaultChoiceIndex (tie), 2);
}
