/*
 * Parses JSON text into a juce::var under limits on depth, members and names. The text is first
 * copied with its oversized numbers blanked out, then nlohmann's SAX parser feeds VarBuilder,
 * which keeps the open containers on a stack and attaches each one to its parent when it closes. A
 * callback that returns false ends the parse, and the caller's result is filled only when the
 * whole text was accepted.
 */
#include "processor/SafeJson.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <string>
#include <unordered_set>
#include <vector>

namespace velk
{
namespace SafeJson
{
namespace
{
using Json = nlohmann::json;

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

// True when the JSON number token lies beyond the range of a double. Its decimal exponent
// (digits before the point past leading zeros, plus the written exponent, which is read
// saturating) tells at once for all but the numbers near the limit, which are read exactly.
bool overflowsDouble (std::string_view token) noexcept
{
    // The token must not be empty. A magnitude of m means the value lies from 10^(m-1) up to 10^m:
    // "123.4e5" has 3 digits before the point plus 5, so 8, and "0.001" gets -2.
    size_t i = token[0] == '-' ? 1 : 0;
    long long magnitude = 0;
    bool seenNonZero = false;

    for (; i < token.size() && isDigit (token[i]); ++i)
    {
        seenNonZero = seenNonZero || token[i] != '0';

        if (seenNonZero)
            ++magnitude;
    }

    if (i < token.size() && token[i] == '.')
    {
        for (++i; i < token.size() && isDigit (token[i]); ++i)
        {
            if (seenNonZero)
                continue;

            if (token[i] == '0')
                --magnitude;
            else
                seenNonZero = true;
        }
    }

    // Zero stays zero whatever its exponent, so "0e999" doesn't count as too large.
    if (! seenNonZero)
        return false;

    if (i < token.size() && (token[i] == 'e' || token[i] == 'E'))
    {
        ++i;
        const bool negative = i < token.size() && token[i] == '-';

        if (i < token.size() && (token[i] == '-' || token[i] == '+'))
            ++i;

        long long exponent = 0;

        // The cap keeps a very long exponent from overflowing the integer.
        for (; i < token.size() && isDigit (token[i]); ++i)
            exponent = std::min (exponent * 10 + (token[i] - '0'), 1000000LL);

        magnitude += negative ? -exponent : exponent;
    }

    // The largest double is about 1.8e308, which has magnitude 309, so only 308 to 310 need an
    // exact reading: "1e308" fits and "2e308" doesn't.
    if (magnitude < 308)
        return false;

    if (magnitude > 310)
        return true;

    double value = 0.0;
    const auto result = std::from_chars (token.data(), token.data() + token.size(), value);
    // from_chars reports this error for values too close to zero as well, but those have left
    // through the magnitude test above.
    return result.ec == std::errc::result_out_of_range;
}

// The text with every number too large for a double written as null, padded to the same
// length; the parser would refuse the whole text for one such number.
std::string withHugeNumbersAsNull (const char* text, size_t numBytes)
{
    std::string copy (text, numBytes);
    bool inString = false;

    for (size_t i = 0; i < copy.size(); ++i)
    {
        const char c = copy[i];

        if (inString)
        {
            // Skips the escaped character, so that \" doesn't end the string. Digits inside
            // strings are thereby left as they are.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;

            continue;
        }

        if (c == '"')
        {
            inString = true;
            continue;
        }

        if (c != '-' && ! isDigit (c))
            continue;

        size_t end = i;

        while (end < copy.size() && (isDigit (copy[end]) || copy[end] == '-' || copy[end] == '+'
                                     || copy[end] == '.' || copy[end] == 'e' || copy[end] == 'E'))
            ++end;

        // Every number past the range has at least five characters ("2e308").
        if (end - i >= 4 && overflowsDouble (std::string_view (copy).substr (i, end - i)))
        {
            // Overwriting in place keeps i and end valid: "1e999" becomes "null" and one blank,
            // which the parser skips as whitespace.
            copy.replace (i, 4, "null");
            std::fill (copy.begin() + (std::ptrdiff_t) i + 4, copy.begin() + (std::ptrdiff_t) end, ' ');
        }

        // The loop's own increment then lands on end, the first character after the number.
        i = end - 1;
    }

    return copy;
}

class VarBuilder final : public nlohmann::json_sax<Json>
{
public:
    juce::var result;

    bool null() override { return add (juce::var()); }
    bool boolean (bool value) override { return add (value); }
    bool number_integer (number_integer_t value) override { return add ((juce::int64) value); }

    bool number_unsigned (number_unsigned_t value) override
    {
        // The var's integer is signed, so 9223372036854775808 and above are kept as doubles, with
        // less precision.
        if (value <= (number_unsigned_t) std::numeric_limits<juce::int64>::max())
            return add ((juce::int64) value);

        return add ((double) value);
    }

    bool number_float (number_float_t value, const string_t&) override { return add ((double) value); }
    bool string (string_t& value) override { return add (juce::String::fromUTF8 (value.data(), (int) value.size())); }
    bool binary (binary_t&) override { return false; }

    bool start_object (std::size_t) override
    {
        return open (juce::var (new juce::DynamicObject()));
    }

    bool key (string_t& name) override
    {
        auto& top = open_.back();

        // Counts each occurrence, so a repeated name uses up the object's allowance too, whereas
        // names below counts distinct names across the whole document.
        if (++top.members > maxMembersPerObject)
            return false;

        if (names.insert (name).second && (int) names.size() > maxMemberNames)
            return false;

        pendingKey = juce::String::fromUTF8 (name.data(), (int) name.size());
        return true;
    }

    bool end_object() override { return close(); }
    bool start_array (std::size_t) override { return open (juce::var (juce::Array<juce::var>())); }
    bool end_array() override { return close(); }

    bool parse_error (std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    struct Container
    {
        juce::var value;
        juce::String key;   // the member name the container will be stored under
        int members = 0;
    };

    // Sets the current member name aside with the container, because the members inside will
    // overwrite pendingKey.
    bool open (juce::var container)
    {
        if ((int) open_.size() >= maxDepth)
            return false;

        open_.push_back ({ std::move (container), pendingKey });
        pendingKey = {};
        return true;
    }

    // Takes the container off the stack first, so that add sees its parent on top. In
    // {"a":{"b":1}} the inner object closes, "a" becomes the pending key again, and the object is
    // stored under it in the outer one.
    bool close()
    {
        auto finished = std::move (open_.back());
        open_.pop_back();
        pendingKey = finished.key;
        return add (std::move (finished.value));
    }

    bool add (juce::var value)
    {
        // With no container open, the value is the document's root.
        if (open_.empty())
        {
            result = std::move (value);
            return true;
        }

        auto& top = open_.back().value;

        // getArray and getDynamicObject give access to the data inside the var on the stack, so
        // the container grows in place. A repeated member name replaces the earlier value.
        if (auto* array = top.getArray())
        {
            array->add (std::move (value));
        }
        else if (auto* object = top.getDynamicObject())
        {
            // A member without a name can't be looked up by one: left out.
            if (pendingKey.isNotEmpty())
                object->setProperty (juce::Identifier (pendingKey), std::move (value));
        }

        pendingKey = {};
        return true;
    }

    std::vector<Container> open_;
    std::unordered_set<std::string> names;
    juce::String pendingKey;
};
} // namespace

// On failure result is left void. The text "null" also gives a void result, so only the return
// value tells the two apart.
bool parse (const juce::String& text, juce::var& result)
{
    result = juce::var();
    const auto prepared = withHugeNumbersAsNull (text.toRawUTF8(), text.getNumBytesAsUTF8());

    VarBuilder builder;
    bool parsed = false;

    try
    {
        parsed = Json::sax_parse (prepared.begin(), prepared.end(), &builder);
    }
    catch (const std::exception&)
    {
        // An exception thrown during the parse, such as a failed allocation, is reported as a
        // failed parse.
        parsed = false;
    }

    if (parsed)
        result = std::move (builder.result);

    return parsed;
}
} // namespace SafeJson
} // namespace velk
