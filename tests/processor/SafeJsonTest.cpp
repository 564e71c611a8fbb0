/*
 * Feeds JSON text to SafeJson::parse and checks three things: the juce::var tree it builds, the
 * texts it refuses, and its limits on depth, members and number size. Small builders generate the
 * large inputs, so that a limit can be met exactly and then passed by one. A refusal returns false
 * and leaves the result void, while a number too large for a double is no refusal and only turns
 * into a null in its place.
 */
#include "processor/SafeJson.h"

#include <gtest/gtest.h>

using namespace velk;

namespace
{
// A depth of 3 gives "[[[]]]", so the depth equals the number of open arrays at the middle.
juce::String nestedArrays (int depth)
{
    return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
}

// Uses EXPECT because the fatal assertions need a function returning void. After a failure the
// caller still gets the result and its own checks go on.
juce::var parsed (const juce::String& text)
{
    juce::var result;
    EXPECT_TRUE (SafeJson::parse (text, result)) << text;
    return result;
}
} // namespace

TEST (SafeJson, BuildsTheFrameworksValues)
{
    // The accented letter reaches the parser as a JSON escape, the emoji as raw UTF-8 bytes, so
    // both ways of writing non-ASCII text are covered.
    const auto value = parsed (juce::String::fromUTF8 (
        "{ \"name\": \"Caf\\u00e9 \xF0\x9F\x8E\xB9\", \"list\": [1, -2, 0.5, 1e3, true, false, null],"
        " \"big\": 18446744073709551615, \"nested\": { \"x\": [[\"deep\"]] } }"));

    EXPECT_EQ (value["name"].toString(), juce::String::fromUTF8 ("Caf\xC3\xA9 \xF0\x9F\x8E\xB9"));

    const auto* list = value["list"].getArray();
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->size(), 7);
    EXPECT_TRUE ((*list)[0].isInt64() || (*list)[0].isInt());
    EXPECT_EQ ((int) (*list)[1], -2);
    EXPECT_DOUBLE_EQ ((double) (*list)[2], 0.5);
    EXPECT_DOUBLE_EQ ((double) (*list)[3], 1000.0);
    // The type is checked first because a number 1 would also convert to true.
    EXPECT_TRUE ((*list)[4].isBool() && (bool) (*list)[4]);
    EXPECT_TRUE ((*list)[6].isVoid());

    // This is 2^64 - 1, too large for a signed 64-bit integer, so it has to arrive as a double.
    EXPECT_DOUBLE_EQ ((double) value["big"], 18446744073709551615.0);
    EXPECT_EQ (value["nested"]["x"][0][0].toString(), "deep");

    // A name given twice: the last one counts, as with the framework's parser.
    EXPECT_EQ ((int) parsed ("{\"a\": 1, \"a\": 2}")["a"], 2);
}

TEST (SafeJson, RefusesWhatIsNoJson)
{
    for (auto text : { "", "   ", "{", "[1, 2", "[1,]", "{\"a\" 1}", "{'a': 1}", "[1] [2]", "// c\n[1]",
                       "[01]", "[1.]", "[NaN]", "[Infinity]", "\"\\x41\"", "[\"\\ud800\"]", "{\"a\":1}}" })
    {
        // Starts out with a text so that the void check proves a failed parse clears the result.
        juce::var result ("kept?");
        EXPECT_FALSE (SafeJson::parse (text, result)) << text;
        EXPECT_TRUE (result.isVoid()) << text;
    }
}

TEST (SafeJson, DeepNestingIsRefusedWithoutRecursion)
{
    juce::var result;
    EXPECT_TRUE (SafeJson::parse (nestedArrays (SafeJson::maxDepth), result));
    EXPECT_FALSE (SafeJson::parse (nestedArrays (SafeJson::maxDepth + 1), result));

    // Far deeper than any thread's stack would take in a recursive parser.
    EXPECT_FALSE (SafeJson::parse (nestedArrays (200000), result));
    // Objects nest through their member values, a different path from arrays, and must meet the
    // same depth limit.
    EXPECT_FALSE (SafeJson::parse (juce::String::repeatedString ("{\"a\":", 200000) + "1"
                                       + juce::String::repeatedString ("}", 200000), result));
    EXPECT_FALSE (SafeJson::parse (juce::String::repeatedString ("[", 200000), result));
}

TEST (SafeJson, NumbersTooLargeForADoubleReadAsNull)
{
    // 2e308 lies just above the largest double, about 1.798e308, which itself must still be read.
    // The tiny 1e-99999999999 underflows to 0 instead of becoming null.
    const auto value = parsed ("[1e99999999999, -1e400, 2e308, 1.7976931348623157e308, 99999999999999999999,"
                               " 1e-99999999999, " + juce::String::repeatedString ("9", 400) + ", \"1e99999\", 5]");
    const auto* list = value.getArray();
    ASSERT_NE (list, nullptr);
    // All nine entries count: a number read as null keeps its place, so later indexes do not
    // shift.
    ASSERT_EQ (list->size(), 9);

    EXPECT_TRUE ((*list)[0].isVoid());
    EXPECT_TRUE ((*list)[1].isVoid());
    EXPECT_TRUE ((*list)[2].isVoid());
    EXPECT_DOUBLE_EQ ((double) (*list)[3], 1.7976931348623157e308);
    EXPECT_DOUBLE_EQ ((double) (*list)[4], 1e20);
    EXPECT_DOUBLE_EQ ((double) (*list)[5], 0.0);
    EXPECT_TRUE ((*list)[6].isVoid());
    EXPECT_EQ ((*list)[7].toString(), "1e99999") << "a number inside a string stays text";
    EXPECT_EQ ((int) (*list)[8], 5);
}

TEST (SafeJson, RefusesObjectsOverTheMemberLimits)
{
    // Two members with prefix "k" give {"k0": 0,"k1": 1}; names within one object never repeat.
    const auto object = [] (int members, const juce::String& prefix)
    {
        juce::StringArray parts;
        for (int i = 0; i < members; ++i)
            parts.add ("\"" + prefix + juce::String (i) + "\": " + juce::String (i));
        return "{" + parts.joinIntoString (",") + "}";
    };

    juce::var result;
    EXPECT_TRUE (SafeJson::parse (object (SafeJson::maxMembersPerObject, "k"), result));
    EXPECT_FALSE (SafeJson::parse (object (SafeJson::maxMembersPerObject + 1, "k"), result));

    // Distinct names over all objects together.
    juce::StringArray objects;
    // The division rounds down and the added one makes up for it, so the names always exceed the
    // limit. Each object holds 1000 members, a size the last check below shows to be accepted.
    for (int i = 0; i < SafeJson::maxMemberNames / 1000 + 1; ++i)
        objects.add (object (1000, "o" + juce::String (i) + "_"));
    EXPECT_FALSE (SafeJson::parse ("[" + objects.joinIntoString (",") + "]", result));

    // The same names again and again are one name each.
    juce::StringArray repeated;
    // 50 objects of 1000 members make 50000 members but only 1000 distinct names.
    for (int i = 0; i < 50; ++i)
        repeated.add (object (1000, "same"));
    EXPECT_TRUE (SafeJson::parse ("[" + repeated.joinIntoString (",") + "]", result));
}
