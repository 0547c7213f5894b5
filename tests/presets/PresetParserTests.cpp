/*
 * Tests PresetParser and PresetFormat by building plist text by hand or writing it from a
 * parameter state, parsing it into a document, and reading it back as a state, categories or pack
 * info. Each read starts from ParameterState::makeDefault, so any value that differs from its
 * default shows that its key was read. The hostile-document test also checks that every host
 * parameter stays finite and inside its range, whatever the input. The last test feeds raw bytes
 * through PresetFormat::readDocument instead of a juce::String.
 */
#include "PresetTestSupport.h"

#include <cmath>

namespace
{
// The returned document owns the tree, so callers use .get() within the same full expression that
// reads it, before the temporary is destroyed.
std::unique_ptr<juce::XmlDocument> documentOf (const juce::String& text)
{
    return PresetFormat::makeDocument (text);
}

juce::String presetText (const juce::String& pairs)
{
    // The pairs go straight inside the plist's dict, so they must alternate key and value
    // elements.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + pairs + "</dict></plist>";
}

double valueOf (const juce::ValueTree& state, const juce::String& id)
{
    // NaN is the fallback for an id missing from the state: NaN compares unequal to everything, so
    // any EXPECT_EQ on a missing id fails.
    return ParameterState::getValue (state, id, std::nan (""));
}

/** A value inside the parameter's range, away from its default, that six digits hold. */
float testValueFor (const Parameter& p)
{
    // The value lies 37% of the way through the range, e.g. 37 for 0..100 and -46.8 for -180..180.
    const auto raw = p.minValue + (p.maxValue - p.minValue) * 0.37f;
    // Integer, on/off and text-stored parameters hold whole values only; the others are rounded to
    // hundredths so that six significant digits write them exactly.
    const bool whole = p.type == ParameterType::integer || p.type == ParameterType::onOff || p.hasFlag (storedAsTextFlag);
    auto value = whole ? std::round (raw) : std::round (raw * 100.0f) / 100.0f;

    // A value equal to the default would pass even if its key were never read. For example, an
    // on/off parameter over 0..1 gives round (0.37) = 0; if its default is 0, the test uses 1
    // instead.
    if (value == p.defaultValue)
        value = whole ? p.maxValue : (p.maxValue + p.defaultValue) * 0.5f;

    return value;
}
} // namespace

TEST (PresetParser, EveryHostParameterRoundTrips)
{
    const PitchParameterList parameters;
    PresetParser parser;
    auto state = ParameterState::makeDefault (parameters);

    for (const auto* p : parameters.hostParameters)
        ParameterState::setValue (state, p->id, testValueFor (*p));

    // The state is written with no categories and turned into text.
    const auto written = PresetFormat::toText (*parser.writePreset (state, parameters, {}));
    // The read starts from a fresh default state rather than the changed one, so every checked
    // value must come from the text.
    const auto read = parser.readPreset (ParameterState::makeDefault (parameters), documentOf (written).get(), parameters).state;

    // ASSERT stops the test here, because the checks below would be meaningless if reading added
    // or dropped children.
    ASSERT_EQ (read.getNumChildren(), PitchParameterList::numHostParameters);

    // The read value is cast to float to match testValueFor; exact equality holds only because the
    // test values survive six-digit formatting.
    for (const auto* p : parameters.hostParameters)
        EXPECT_EQ (static_cast<float> (valueOf (read, p->id)), testValueFor (*p)) << p->id;

    // Written again, the state gives the same text.
    EXPECT_EQ (PresetFormat::toText (*parser.writePreset (read, parameters, {})), written);
}

TEST (PresetParser, NumbersAreWrittenWithSixSignificantDigits)
{
    // The expected texts drop trailing zeros and round to six significant digits (250.68299865
    // becomes 250.683). Very large and very small magnitudes switch to exponent form, e.g. 1234567
    // becomes 1.23457e+06.
    const std::vector<std::pair<double, juce::String>> cases{
        { 100.0, "100" }, { 0.5, "0.5" }, { 250.68299865, "250.683" }, { -180.0, "-180" }, { 0.0194672, "0.0194672" }, { 1234567.0, "1.23457e+06" }, { 0.0000001, "1e-07" }, { 0.0, "0" }
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (PresetFormat::formatNumber (value), text) << value;
}

TEST (PresetParser, CategoriesAreWrittenLowerCaseInOrderAndLeftOutWhenNone)
{
    const PitchParameterList parameters;
    PresetParser parser;
    const auto state = ParameterState::makeDefault (parameters);

    // The categories are given in mixed case and must come back lower-cased and in the given
    // order.
    const auto withCategories = PresetFormat::toText (*parser.writePreset (state, parameters, { "Tune", "Double" }));
    EXPECT_EQ (parser.readCategories (documentOf (withCategories).get()), (std::vector<juce::String>{ "tune", "double" }));
    EXPECT_TRUE (withCategories.contains ("<key>Categories</key>"));

    // With an empty list the Categories key is left out entirely, not written as an empty array.
    const auto without = PresetFormat::toText (*parser.writePreset (state, parameters, {}));
    EXPECT_FALSE (without.contains ("Categories"));
    EXPECT_TRUE (parser.readCategories (documentOf (without).get()).empty());
}

TEST (PresetParser, MissingKeysTakeTheDefaultNotTheCurrentValue)
{
    const PitchParameterList parameters;
    PresetParser parser;
    const auto defaults = ParameterState::makeDefault (parameters);

    // Only two keys are present; every other host parameter must take its default.
    const auto document = documentOf (presetText ("<key>DryWet</key><real>25</real><key>Voice1Pitch</key><integer>7</integer>"));
    const auto read = parser.readPreset (defaults, document.get(), parameters).state;

    EXPECT_EQ (valueOf (read, "DryWet"), 25.0);
    EXPECT_EQ (valueOf (read, "Voice1Pitch"), 7.0);
    // OutputGain has no key in the text, so it must read as its default of 0.
    EXPECT_EQ (valueOf (read, "OutputGain"), 0.0);
    EXPECT_EQ (read.getNumChildren(), PitchParameterList::numHostParameters);
    // The default state itself is left alone.
    EXPECT_EQ (valueOf (defaults, "DryWet"), 100.0);
}

TEST (PresetParser, TextValuesMatchExactlyAndNumbersForThemAreTakenAsTheyAre)
{
    const PitchParameterList parameters;
    PresetParser parser;
    const auto defaults = ParameterState::makeDefault (parameters);

    struct Case
    {
        juce::String pairs;
        juce::String id;
        double expected;
    };

    // String values are matched against the parameter's own value texts, e.g. "G#3" gives 56 for
    // Voice1Note. A real number given where text is usual, such as 4 for Scale, is taken as it is.
    const std::vector<Case> cases{
        { "<key>Voice1Note</key><string>G#3</string>", "Voice1Note", 56 },
        { "<key>Lfo1SyncRate</key><string>1/16</string>", "Lfo1SyncRate", 17 },
        { "<key>Scale</key><string>Harmonic Minor</string>", "Scale", 3 },
        { "<key>Scale</key><real>4</real>", "Scale", 4 },
        // A text in another case matches nothing: position 0, kept inside the range.
        { "<key>Scale</key><string>harmonic minor</string>", "Scale", 0 },
        { "<key>Voice1Note</key><string>c4</string>", "Voice1Note", 36 },
        // An empty string changes nothing.
        { "<key>Scale</key><string></string>", "Scale", 1 },
    };

    for (const auto& c : cases)
    {
        // Every case reads from the same defaults, which readPreset leaves untouched, so no case
        // sees another's value.
        const auto read = parser.readPreset (defaults, documentOf (presetText (c.pairs)).get(), parameters).state;
        EXPECT_EQ (valueOf (read, c.id), c.expected) << c.pairs;
    }
}

TEST (PresetParser, HostileDocumentsGiveDefaultsOrSafeValues)
{
    const PitchParameterList parameters;
    PresetParser parser;
    const auto defaults = ParameterState::makeDefault (parameters);

    struct Case
    {
        juce::String text;
        double expectedDryWet;
    };

    // 100000 opening dict tags that are never closed.
    const auto deep = juce::String::repeatedString ("<dict>", 100000);
    // Each case gives the DryWet value expected after reading. Non-finite values, trailing junk,
    // DOCTYPE and ENTITY declarations in any letter case, and text padded to 11 MiB all leave
    // DryWet at 100. Out-of-range values such as 250 and -3 give 100 and 0. A wrong root tag and a
    // comment are still read, giving 20.
    const std::vector<Case> cases{
        { "<plist><dict><key>DryWet</key><real>20", 100 },
        { "not xml at all", 100 },
        { presetText ("<key>DryWet</key><real>nan</real>"), 100 },
        { presetText ("<key>DryWet</key><real>inf</real>"), 100 },
        { presetText ("<key>DryWet</key><real>-inf</real>"), 100 },
        { presetText ("<key>DryWet</key><real>1e40</real>"), 100 },
        { presetText ("<key>DryWet</key><real>1e400</real>"), 100 },
        { presetText ("<key>DryWet</key><real>-1e40</real>"), 0 },
        { presetText ("<key>DryWet</key><real>12abc</real>"), 100 },
        { presetText ("<key>DryWet</key><real>250</real>"), 100 },
        { presetText ("<key>DryWet</key><real>-3</real>"), 0 },
        { presetText ("<real>20</real>"), 100 },
        { "<wrong><dict><key>DryWet</key><real>20</real></dict></wrong>", 20 },
        { "<plist/>", 100 },
        { deep, 100 },
        { "<!DOCTYPE plist [<!ENTITY a \"aaaa\">]><plist><dict><key>DryWet</key><real>20</real></dict></plist>", 100 },
        { "<!doctype plist><plist><dict><key>DryWet</key><real>20</real></dict></plist>", 100 },
        { presetText ("<key>DryWet</key><real>20</real><!EnTiTy a \"aaaa\">"), 100 },
        { presetText ("<!-- set by hand --><key>DryWet</key><real>20</real>"), 20 },
        { presetText ("<key>DryWet</key><real>20</real>") + juce::String::repeatedString (" ", 11 * 1024 * 1024), 100 },
    };

    for (const auto& c : cases)
    {
        const auto read = parser.readPreset (defaults, documentOf (c.text).get(), parameters).state;
        EXPECT_EQ (valueOf (read, "DryWet"), c.expectedDryWet) << c.text.substring (0, 120);

        // Whatever a case gives for DryWet, every host parameter must end finite and within its
        // min..max.
        for (const auto* p : parameters.hostParameters)
        {
            const auto v = valueOf (read, p->id);
            EXPECT_TRUE (std::isfinite (v) && v >= p->minValue && v <= p->maxValue) << p->id;
        }
    }

    // A null document gives no categories.
    EXPECT_TRUE (parser.readCategories (nullptr).empty());
    // The deep document gives an empty pack name.
    EXPECT_TRUE (parser.readPackInfo (documentOf (deep).get()).name.isEmpty());
}

TEST (PresetParser, PackDescriptionPrefersTheDesktopText)
{
    PresetParser parser;
    // Both description keys are present, with the desktop one written first; the desktop text must
    // be the one taken.
    const auto info = parser.readPackInfo (documentOf (presetText ("<key>PackName</key><string>Live</string>"
                                                                   "<key>PackDescription_desktop</key><string>Desktop</string>"
                                                                   "<key>PackDescription</key><string>Mobile</string>"
                                                                   "<key>WebURL</key><string>https://example.com/live</string>"))
                                               .get());
    EXPECT_EQ (info.type, packCollectionType);
    EXPECT_EQ (info.name, "Live");
    EXPECT_EQ (info.description, "Desktop");
    EXPECT_EQ (info.webURL.toString (false), "https://example.com/live");
}

TEST (PresetParser, TextThatIsNotStrictUtf8IsNotRead)
{
    const PitchParameterList parameters;
    PresetParser parser;
    const auto defaults = ParameterState::makeDefault (parameters);

    // The text is built as std::string bytes and read through a MemoryInputStream, so invalid byte
    // sequences reach readDocument unchanged.
    const auto documentOfBytes = [] (const std::string& pairs)
    {
        // DryWet 20 always comes before the tested pairs, so reading 20 afterwards proves the
        // whole document was accepted.
        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>DryWet</key><real>20</real>" + pairs + "</dict></plist>";
        juce::MemoryInputStream stream (text.data(), text.size(), false);
        return PresetFormat::readDocument (stream);
    };

    // Only the first case is valid UTF-8. Each of the others puts one malformed sequence into a
    // different part of the document.
    const struct
    {
        const char* what;
        std::string pairs;
        double expectedDryWet;
    } cases[] = {
        { "letters beyond ASCII in a category", "<key>Categories</key><array><string>ch\xc5\x93ur</string></array>", 20 },
        { "an overlong space in a category", "<key>Categories</key><array><string>a\xc0\xa0 b</string></array>", 100 },
        { "an overlong '<' in a key", "<key>Dry\xc0\xbc</key><real>1</real>", 100 },
        { "an overlong three-byte form in the description", "<key>Description</key><string>\xe0\x80\xbc</string>", 100 },
        { "a surrogate in a category", "<key>Categories</key><array><string>\xed\xa0\x80</string></array>", 100 },
        { "above U+10FFFF in a category", "<key>Categories</key><array><string>\xf4\x90\x80\x80</string></array>", 100 },
        { "a lone continuation byte in a value", "<key>OutputGain</key><real>1\x80</real>", 100 },
    };

    for (const auto& c : cases)
    {
        const auto document = documentOfBytes (c.pairs);
        // The document is non-null exactly when DryWet reads as 20. A single bad sequence
        // therefore refuses the whole document, not just the key that holds it.
        EXPECT_EQ (document != nullptr, c.expectedDryWet == 20) << c.what;
        EXPECT_EQ (valueOf (parser.readPreset (defaults, document.get(), parameters).state, "DryWet"), c.expectedDryWet) << c.what;
    }
}
