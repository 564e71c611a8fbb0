/*
 * Checks bytes from outside and turns them into text, and reads numbers from such text. decode()
 * picks its path by the byte-order mark: UTF-16 is re-encoded by decodeUtf16(), anything else is
 * checked in place by scanUtf8(), and only then is a juce::String made. Numbers take a separate
 * path: readNumber() narrows the text to plain decimal characters before std::from_chars sees it,
 * and readInteger() narrows that result to an int. No state is kept between calls.
 */
#include "processor/OutsideText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace velk
{
namespace OutsideText
{
namespace
{
enum class Scan
{
    valid,
    cutShort,   // the last sequence lacks bytes that would follow
    invalid
};

bool isContinuation (unsigned char c) noexcept { return (c & 0xC0) == 0x80; }

// Checks the bytes [0, numBytes); `validLength` is where the checked text ends: all of it,
// or the start of a last sequence cut short.
Scan scanUtf8 (const unsigned char* p, size_t numBytes, size_t& validLength) noexcept
{
    size_t i = 0;

    while (i < numBytes)
    {
        const unsigned char c = p[i];

        if (c < 0x80)
        {
            ++i;
            continue;
        }

        size_t length = 0;
        // Only the second byte's range depends on the lead byte; the exceptions below tighten it,
        // and later bytes use the full continuation range.
        unsigned char secondLow = 0x80, secondHigh = 0xBF;

        // C0 and C1 could only start overlong forms, and F5 upwards would lie above U+10FFFF, so
        // they end in the last branch together with stray continuation bytes.
        if (c >= 0xC2 && c <= 0xDF)
            length = 2;
        else if (c >= 0xE0 && c <= 0xEF)
        {
            length = 3;
            if (c == 0xE0) secondLow = 0xA0;    // overlong
            if (c == 0xED) secondHigh = 0x9F;   // surrogates
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            length = 4;
            if (c == 0xF0) secondLow = 0x90;    // overlong
            if (c == 0xF4) secondHigh = 0x8F;   // above U+10FFFF
        }
        else
        {
            validLength = i;
            return Scan::invalid;
        }

        for (size_t k = 1; k < length; ++k)
        {
            // Tested byte by byte, so a wrong byte before the end outweighs a missing one: a final
            // E2 82 is cut short, but a final E0 80 is invalid, as no third byte could complete
            // it.
            if (i + k >= numBytes)
            {
                validLength = i;
                return Scan::cutShort;
            }

            const unsigned char next = p[i + k];
            const bool fits = k == 1 ? (next >= secondLow && next <= secondHigh) : isContinuation (next);

            if (! fits)
            {
                validLength = i;
                return Scan::invalid;
            }
        }

        i += length;
    }

    validLength = numBytes;
    return Scan::valid;
}

void appendUtf8 (std::string& out, std::uint32_t c)
{
    if (c < 0x80)
        out += (char) c;
    else if (c < 0x800)
    {
        out += (char) (0xC0 | (c >> 6));
        out += (char) (0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += (char) (0xE0 | (c >> 12));
        out += (char) (0x80 | ((c >> 6) & 0x3F));
        out += (char) (0x80 | (c & 0x3F));
    }
    else
    {
        out += (char) (0xF0 | (c >> 18));
        out += (char) (0x80 | ((c >> 12) & 0x3F));
        out += (char) (0x80 | ((c >> 6) & 0x3F));
        out += (char) (0x80 | (c & 0x3F));
    }
}

std::optional<juce::String> decodeUtf16 (const unsigned char* p, size_t numBytes, bool bigEndian, Ending ending)
{
    const auto unitAt = [p, bigEndian] (size_t i) -> std::uint32_t
    {
        return bigEndian ? (std::uint32_t) ((p[i] << 8) | p[i + 1]) : (std::uint32_t) ((p[i + 1] << 8) | p[i]);
    };

    // An odd count leaves half a unit over. For a text that may be cut, the division below drops
    // that byte.
    if (numBytes % 2 != 0 && ending == Ending::whole)
        return std::nullopt;

    const size_t units = numBytes / 2;
    std::string utf8;
    utf8.reserve (numBytes);

    for (size_t u = 0; u < units; ++u)
    {
        std::uint32_t c = unitAt (u * 2);

        if (c == 0)
            break;

        // A low surrogate is consumed together with its high one below, so one met here has no
        // partner.
        if (c >= 0xDC00 && c <= 0xDFFF)
            return std::nullopt;

        if (c >= 0xD800 && c <= 0xDBFF)
        {
            if (u + 1 >= units)
            {
                if (ending == Ending::mayBeCut)
                    break;

                return std::nullopt;
            }

            const std::uint32_t low = unitAt ((u + 1) * 2);

            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;

            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra step of u skips the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++u;
        }

        appendUtf8 (utf8, c);
    }

    return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
}

// The characters a number may hold; anything else ends it.
bool isNumberCharacter (char c) noexcept
{
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}
} // namespace

bool isValidUtf8 (const char* data, size_t numBytes) noexcept
{
    size_t validLength = 0;
    return scanUtf8 (reinterpret_cast<const unsigned char*> (data), numBytes, validLength) == Scan::valid;
}

std::optional<juce::String> decode (const void* data, size_t numBytes, Ending ending)
{
    if (data == nullptr || numBytes == 0)
        return juce::String();

    auto* p = static_cast<const unsigned char*> (data);

    // A text handed on in one int-sized string: anything longer is no text of ours.
    if (numBytes > (size_t) std::numeric_limits<int>::max())
        return std::nullopt;

    // FE and FF occur nowhere in well-formed UTF-8, so testing for these marks first can't mistake
    // a UTF-8 text for UTF-16.
    if (numBytes >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF)))
        return decodeUtf16 (p + 2, numBytes - 2, p[0] == 0xFE, ending);

    if (numBytes >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
    {
        p += 3;
        numBytes -= 3;
    }

    // The text ends at the first zero byte; what follows it is not read.
    if (auto* zero = std::memchr (p, 0, numBytes))
    {
        numBytes = (size_t) (static_cast<const unsigned char*> (zero) - p);
        // A zero byte proves that the end of the text is present, so a sequence broken off just
        // before it is an error even when the buffer may be cut.
        ending = Ending::whole;
    }

    size_t validLength = 0;
    const auto scan = scanUtf8 (p, numBytes, validLength);

    if (scan == Scan::invalid || (scan == Scan::cutShort && ending == Ending::whole))
        return std::nullopt;

    // validLength is below numBytes only when a cut sequence was allowed; the incomplete bytes are
    // left out here.
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (p), (int) validLength);
}

juce::String decodeOrEmpty (const void* data, size_t numBytes, Ending ending)
{
    return decode (data, numBytes, ending).value_or (juce::String());
}

double readNumber (const juce::String& text, double fallback) noexcept
{
    const char* p = text.toRawUTF8();
    const char* const end = p + std::strlen (p);

    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v'))
        ++p;

    bool negative = false;

    // std::from_chars accepts no leading plus, so the sign is taken here and a minus is applied to
    // the result at the end.
    if (p < end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';

    // Without this, from_chars would take a second minus itself and "--5" would read as 5 instead
    // of 0.
    if (p < end && (*p == '-' || *p == '+'))
        return 0.0;

    // "inf" and "nan", as the framework reads them: no finite number.
    const auto startsWithWord = [p, end] (const char* word)
    {
        // Setting bit 0x20 turns capitals into small letters, so "INF" and "Infinity" match too,
        // and "-inf" does as its sign is already consumed.
        for (size_t i = 0; word[i] != 0; ++i)
            if (p + i >= end || (p[i] | 0x20) != word[i])
                return false;

        return true;
    };

    if (startsWithWord ("inf") || startsWithWord ("nan"))
        return fallback;

    // Only digits, point and exponent: the reader of the standard library would also take
    // hexadecimal forms, which are no numbers of ours.
    const char* numberEnd = p;

    while (numberEnd < end && isNumberCharacter (*numberEnd))
        ++numberEnd;

    double value = 0.0;
    // Takes the longest number at the start and ignores the rest: "1.5-2" gives 1.5 and "12e"
    // gives 12.
    const auto result = std::from_chars (p, numberEnd, value, std::chars_format::general);

    if (result.ec == std::errc::invalid_argument)
        return 0.0;

    // For "1e999" from_chars reports a range error and leaves value at 0, so the error code has to
    // be tested as well as the value.
    if (result.ec != std::errc() || ! std::isfinite (value))
        return fallback;

    return negative ? -value : value;
}

int readInteger (const juce::String& text, int fallback) noexcept
{
    // NaN serves as the marker for a failed read, since readNumber() returns no NaN of its own. A
    // text without a number still gives 0, not the fallback.
    const double value = readNumber (text, std::numeric_limits<double>::quiet_NaN());

    // The limits are those of the truncated result, tested before the cast because converting an
    // out-of-range double to int is undefined: 2147483647.9 passes and becomes 2147483647, while
    // 2147483648 gives the fallback.
    if (! std::isfinite (value) || value >= 2147483648.0 || value <= -2147483649.0)
        return fallback;

    return (int) std::trunc (value);
}
} // namespace OutsideText
} // namespace velk
