// The editor's value texts and what typed text reads back as, in every language.

#include "editor/ValueTexts.h"

#include <gtest/gtest.h>

namespace
{

using namespace sibrel::editor;
using juce::String;

// fromUTF8 is needed because a plain const char* is not read as UTF-8 by String, and the Chinese
// and Japanese words would come out wrong.
String utf8 (const char* text) { return String::fromUTF8 (text); }

TEST (ValueTexts, ValuesBecomeTheirTexts)
{
    struct Case
    {
        String shown, expected;
    };
    // Rounding comes before the unit is chosen, so 999.6 reads "1000 Hz". Bandwidth percent maps
    // to a multiple: 100 % is 1x, 150 % is 32x (2⁵), 50 % is 0.354x. The ends become words: 0 % or
    // less reads "Narrow", and 200 % reads "Open", in the language given by the second argument.
    const Case cases[] = {
        { formatHz (140), "140 Hz" },
        { formatHz (999.6), "1000 Hz" },
        { formatHz (8000), "8.00k Hz" },
        { formatHz (12000), "12.0k Hz" },
        { formatHz (384000), "384.0k Hz" },
        { formatBandwidth (0.1, 0), "0.125x" },
        { formatBandwidth (50, 0), "0.354x" },
        { formatBandwidth (100, 0), "1.00x" },
        { formatBandwidth (150, 0), "32.00x" },
        { formatBandwidth (199.9, 0), "1016.93x" },
        { formatBandwidth (0, 0), "Narrow" },
        { formatBandwidth (0, 1), utf8 ("最窄") },
        { formatBandwidth (-5, 2), utf8 ("最狭") },
        { formatBandwidth (200, 0), "Open" },
        { formatBandwidth (200, 1), utf8 ("全开") },
        { formatBandwidth (200, 2), utf8 ("全開") },
        { formatBandGain (-60), "-inf" },
        { formatBandGain (-60.5), "-inf" },
        { formatBandGain (-12.34), "-12.3" },
        { formatBandGain (0), "0.0" },
        { formatLowDelay (0, 0), "Auto" },
        { formatLowDelay (0, 1), utf8 ("自动") },
        { formatLowDelay (0, 2), utf8 ("自動") },
        { formatLowDelay (12.34, 0), "12.3 ms" },
        { formatBitDepth (4.1), "4.1 bit" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.shown, c.expected);
}

TEST (ValueTexts, TypedTextReadsBack)
{
    struct Case
    {
        const char* what;
        double read, expected;
    };
    // Parsing ignores case and the "k" suffix. Text with no number reads as 0. Words in either
    // script read back as the end values. "0.125x" reads back to 0 %, and "-INF" reads back to −60
    // dB.
    const Case cases[] = {
        { "8.00k Hz", parseHz ("8.00k Hz"), 8000 },
        { "8.00K", parseHz ("8.00K"), 8000 },
        { "440", parseHz ("440"), 440 },
        { "nonsense Hz", parseHz ("Hz"), 0 },
        { "narrow", parseBandwidth ("narrow"), 0 },
        { "NARROW", parseBandwidth ("NARROW"), 0 },
        { "Chinese narrow", parseBandwidth (utf8 ("最窄")), 0 },
        { "Japanese narrow", parseBandwidth (utf8 ("最狭")), 0 },
        { "Open", parseBandwidth ("Open"), 200 },
        { "1.00x", parseBandwidth ("1.00x"), 100 },
        { "32x", parseBandwidth ("32x"), 150 },
        { "0.125x", parseBandwidth ("0.125x"), 0.0 },
        { "-INF", parseBandGain ("-INF"), -60 },
        { "-12.3", parseBandGain ("-12.3"), -12.3 },
        { "Auto as a number", leadingNumber ("Auto"), 0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.read, c.expected, 1e-9) << c.what;
}

/** What a control shows reads back as the value it came from, to the text's precision. */
TEST (ValueTexts, ShownTextsReadBackToTheirValues)
{
    for (double hz : { 20.0, 140.0, 999.0, 1234.0, 8000.0, 19999.0 })
        EXPECT_NEAR (parseHz (formatHz (hz)), hz, hz >= 10000.0 ? 50.0 : 5.0) << hz;
    for (double percent : { 0.0, 0.1, 20.0, 50.0, 86.2, 100.0, 120.0, 150.0, 199.9, 200.0 })
        // Three decimals of a multiple near 0.2 are a quarter of a percent of width.
        EXPECT_NEAR (parseBandwidth (formatBandwidth (percent, 0)), percent, 0.3) << percent;
    // −60 dB shows as "-inf", which reads back as exactly −60.
    for (double db : { -60.0, -59.9, -3.0, 0.0, 12.0 })
        EXPECT_NEAR (parseBandGain (formatBandGain (db)), db, 0.05) << db;
}

} // namespace
