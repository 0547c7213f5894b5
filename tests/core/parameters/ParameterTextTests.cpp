/*
 * Checks how a Parameter or SyncRateParameter turns a value into display text with getText, how
 * positionOfText reads text back into a position, and how quantiseToChoices snaps a value to a
 * position in a choice list. Parameters are built straight from a ParameterSpec, using helpers
 * that add labels, choices or a text function to a copy of the spec. getText uses labels, a text
 * function or choices ahead of the spec's type, and otherwise the type sets the number format and
 * unit. Non-finite input falls back to the parameter's default in every case shown.
 */
#include "core/parameters/ParameterConversions.h"
#include "core/parameters/SyncRateParameter.h"
#include "tests/core/TestParameterList.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// NaN and both infinities are fed in to show that getText and quantiseToChoices fall back to the
// default rather than format or index with them.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

struct TextCase
{
    const char* name;
    ParameterSpec spec;
    float value;
    const char* expected;
};

// Each helper takes the spec by value, so the base spec a test shares between cases stays
// unchanged while every variant gets its own field.
ParameterSpec withLabels (ParameterSpec spec, std::vector<std::string> labels)
{
    spec.labels = std::move (labels);
    return spec;
}

ParameterSpec withChoices (ParameterSpec spec, std::vector<float> choices)
{
    spec.choices = std::move (choices);
    return spec;
}

ParameterSpec withText (ParameterSpec spec, ValueToText text)
{
    spec.valueToText = text;
    return spec;
}

// Every parameter in these tests sits at index 0 with id Test, because none is put in a list; only
// the spec and the default vary.
Parameter makeParameter (const ParameterSpec& spec, float defaultValue = 0.0f)
{
    return Parameter (0, "Test", spec, defaultValue, 0);
}
} // namespace

// Worked cases follow. On/off rounds at the halfway point. Milliseconds switch to seconds with one
// decimal at 1000, so 2260 reads 2.3s. A rate without showsHertzFlag shows its period, so 4 gives
// 250ms and 0.5 gives 2.0s, while with the flag it shows hertz to two decimals. Frequency keeps
// one decimal at 5.5 but none at 440. The -0.98..0.98 curve range writes two decimals without a
// leading zero, even at 0, while the -1..1 pan range writes 0.5.
TEST (ParameterText, EachKindWritesItsNumberAndUnit)
{
    const auto onOff = makeSpec (ParameterType::onOff, 0, 1, immediateFlag);
    const auto percent = makeSpec (ParameterType::percent, 0, 100);
    const auto milliseconds = makeSpec (ParameterType::milliseconds, 0, 4000);
    const auto seconds = makeSpec (ParameterType::seconds, 0, 10);
    const auto period = makeSpec (ParameterType::rate, 0.015625f, 40);
    const auto hertz = makeSpec (ParameterType::rate, 0.015625f, 40, showsHertzFlag);
    const auto frequency = makeSpec (ParameterType::frequency, 1, 20000);
    const auto level = makeSpec (ParameterType::level, -60, 0);
    const auto angle = makeSpec (ParameterType::angle, -180, 180);
    const auto integer = makeSpec (ParameterType::integer, 0, 31);
    const auto plain = makeSpec (ParameterType::plain, 0, 1);
    const auto pan = makeSpec (ParameterType::plain, -1, 1);
    const auto curve = makeSpec (ParameterType::plain, -0.98f, 0.98f);
    // The cast gives a type value with no format of its own, so this case checks the fallback of
    // one decimal.
    const auto unknownKind = makeSpec (static_cast<ParameterType> (9), 0, 10);

    const std::vector<TextCase> cases{
        { "on/off rounds 0.6 to on", onOff, 0.6f, "On" },
        { "on/off rounds 0.4 to off", onOff, 0.4f, "Off" },
        { "on/off at 1", onOff, 1.0f, "On" },
        { "percent", percent, 37.6f, "38%" },
        { "milliseconds below a second", milliseconds, 999.0f, "999ms" },
        { "milliseconds at a second", milliseconds, 1000.0f, "1.0s" },
        { "milliseconds above a second", milliseconds, 2260.0f, "2.3s" },
        { "seconds", seconds, 2.5f, "2.5s" },
        { "rate as period below a second", period, 4.0f, "250ms" },
        { "rate as period of two seconds", period, 0.5f, "2.0s" },
        { "rate in hertz", hertz, 4.0f, "4.00Hz" },
        { "high frequency", frequency, 440.0f, "440Hz" },
        { "low frequency", frequency, 5.5f, "5.5Hz" },
        { "level", level, -6.0f, "-6dB" },
        { "angle", angle, 90.0f, "90\xc2\xb0" },
        { "integer", integer, 7.0f, "7" },
        { "plain", plain, 0.3f, "0.3" },
        { "pan keeps its zero", pan, 0.5f, "0.5" },
        { "curve drops its zero", curve, 0.5f, ".50" },
        { "negative curve drops its zero", curve, -0.25f, "-.25" },
        { "curve at zero", curve, 0.0f, ".00" },
        { "an unknown kind writes one decimal", unknownKind, 2.26f, "2.3" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (makeParameter (c.spec).getText (c.value), c.expected) << c.name;
}

// A position is rounded and then clamped into the label list: 1.6 rounds to 2, 7 clamps to the
// last label and -3 to the first. The noteName text is clamped to the spec's range 36..84, so 200
// reads as 84, C6. Choices print the choice value at the position with trailing zeros dropped, so
// 0.0625 keeps all its digits and 0 prints as 0.
TEST (ParameterText, LabelsTextFunctionsAndChoicesComeBeforeTheKind)
{
    const auto positions = makeSpec (ParameterType::integer, 0, 2);
    const auto labelled = withLabels (positions, { "Free", "Sync", "Beat" });
    const auto notes = withText (makeSpec (ParameterType::integer, 36, 84), noteName);
    const auto divisions = withChoices (makeSpec (ParameterType::integer, 0, 3), { 0.0f, 0.0625f, 0.125f, 0.25f });

    const std::vector<TextCase> cases{
        { "label at a position", labelled, 1.0f, "Sync" },
        { "label at a rounded position", labelled, 1.6f, "Beat" },
        { "label past the end is clamped", labelled, 7.0f, "Beat" },
        { "label before the start is clamped", labelled, -3.0f, "Free" },
        { "note name", notes, 60.0f, "C4" },
        { "sharp note name", notes, 63.0f, "D#4" },
        { "note outside the range is clamped", notes, 200.0f, "C6" },
        { "choice without trailing zeros", divisions, 1.0f, "0.0625" },
        { "choice of two decimals", divisions, 3.0f, "0.25" },
        { "choice of zero", divisions, 0.0f, "0" },
        { "choice past the end is clamped", divisions, 9.0f, "0.25" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (makeParameter (c.spec).getText (c.value), c.expected) << c.name;
}

// The label parameter's default of 1 reads B, and the percent parameter's default of 50 reads 50%,
// for NaN and for both infinities.
TEST (ParameterText, NonFiniteValuesReadAsTheDefault)
{
    const auto labelled = makeParameter (withLabels (makeSpec (ParameterType::integer, 0, 2), { "A", "B", "C" }), 1.0f);
    const auto percent = makeParameter (makeSpec (ParameterType::percent, 0, 100), 50.0f);

    for (const auto bad : { notANumber, infinity, -infinity })
    {
        EXPECT_EQ (labelled.getText (bad), "B");
        EXPECT_EQ (percent.getText (bad), "50%");
    }
}

// Octaves count from -1, so note 0 is C-1, 60 is C4, 69 is A4 and 127 is G9. A note far below 0
// still gets a pitch class rather than an empty string.
TEST (ParameterText, NoteNamesCarryTheirOctave)
{
    const std::vector<std::pair<int, const char*>> cases{
        { 36, "C2" }, { 84, "C6" }, { 63, "D#4" }, { 60, "C4" }, { 38, "D2" }, { 0, "C-1" }, { 127, "G9" }, { 69, "A4" }
    };

    for (const auto& [note, name] : cases)
        EXPECT_EQ (noteName (note), name) << note;

    EXPECT_FALSE (noteName (-1000).empty()) << "far negative notes still name a pitch class";
}

// A rate with denominator 1 reads as bars, plural past one, other rates read as a fraction, and a
// zero numerator reads Off. Positions past either end clamp, so 9 gives the last rate and -2 the
// first. NaN reads as the default {1, 16}, found at position 3.
TEST (ParameterText, SyncRatesReadAsBarsOrFractions)
{
    SyncRateSpec spec = makeSyncRateSpec ({ { 0, 1 }, { 1, 1 }, { 2, 1 }, { 1, 16 }, { 3, 16 }, { 128, 1 } }, false, {});
    const SyncRateParameter rate (0, "Rate", spec, { 1, 16 }, 0);

    const std::vector<std::pair<float, const char*>> cases{
        { 0.0f, "Off" }, { 1.0f, "1bar" }, { 2.0f, "2bars" }, { 3.0f, "1/16" }, { 4.0f, "3/16" }, { 5.0f, "128bars" }, { 9.0f, "128bars" }, { -2.0f, "Off" }
    };

    for (const auto& [position, text] : cases)
        EXPECT_EQ (rate.getText (position), text) << position;

    EXPECT_EQ (rate.getText (notANumber), "1/16") << "non-finite reads as the default";
}

// quantiseToChoices returns the position of the nearest choice, not the choice itself: 0.13 is
// nearest 0.125, at position 2. The tie 0.09375, halfway between 0.0625 and 0.125, goes to
// position 1. The hint never changes a correct answer: 2.9, 40 and NaN all still give 2, and a
// hint of 3 does not stop -5 from snapping to 0. Non-finite values give the default position 2,
// and a parameter with no choices gives 0.
TEST (ParameterText, QuantisingFindsTheNearestChoice)
{
    const auto p = makeParameter (withChoices (makeSpec (ParameterType::integer, 0, 3), { 0.0f, 0.0625f, 0.125f, 0.25f }), 2.0f);

    struct Case
    {
        float value;
        float hint;
        float expected;
    };

    const std::vector<Case> cases{
        { 0.13f, 0.0f, 2.0f },
        { 0.09375f, 0.0f, 1.0f }, // a tie goes to the earlier position
        { 0.25f, 0.0f, 3.0f },
        { 1.0f, 0.0f, 3.0f },
        { -5.0f, 3.0f, 0.0f },
        { 0.125f, 2.0f, 2.0f },  // the hint matches
        { 0.125f, 2.9f, 2.0f },  // the hint is truncated
        { 0.125f, 40.0f, 2.0f }, // a hint past the list is safe
        { 0.125f, notANumber, 2.0f },
        { notANumber, 0.0f, 2.0f }, // non-finite gives the default position
        { infinity, 0.0f, 2.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (quantiseToChoices (p, c.value, c.hint), c.expected) << c.value << " hint " << c.hint;

    EXPECT_EQ (quantiseToChoices (makeParameter (makeSpec (ParameterType::integer, 0, 3)), 2.0f, 0.0f), 0.0f) << "no choices";
}

// positionOfText inverts getText by returning the position whose text matches byte for byte, and 0
// when none does. So C7, outside 36..84, and lowercase beat both give 0. In the rate list {1,64},
// {1,16}, {1,1}, {4,1}, 4bars is position 3, and percent text reads back as its number.
TEST (ParameterText, TextsReadBackAsThePositionThatWritesThem)
{
    const auto notes = makeParameter (withText (makeSpec (ParameterType::integer, 36, 84, storedAsTextFlag), noteName));
    const auto labelled = makeParameter (withLabels (makeSpec (ParameterType::integer, 0, 2), { "Free", "Sync", "Beat" }));
    SyncRateSpec rateSpec = makeSyncRateSpec ({ { 1, 64 }, { 1, 16 }, { 1, 1 }, { 4, 1 } }, false, { storedAsTextFlag });
    const SyncRateParameter rate (0, "Rate", rateSpec, { 1, 16 }, 0);
    const auto percent = makeParameter (makeSpec (ParameterType::percent, 0, 100));

    struct Case
    {
        const Parameter& parameter;
        const char* text;
        int expected;
    };

    const std::vector<Case> cases{
        { notes, "C4", 60 },
        { notes, "D#4", 63 },
        { notes, "C2", 36 },
        { notes, "C6", 84 },
        { notes, "C7", 0 }, // outside the range: not found
        { labelled, "Beat", 2 },
        { labelled, "beat", 0 }, // byte for byte
        { rate, "1/16", 1 },
        { rate, "4bars", 3 },
        { rate, "1bar", 2 },
        { percent, "38%", 38 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.parameter.positionOfText (c.text), c.expected) << c.text;

    // Round-trips every note in the spec's range, so any text that two positions would share, or
    // that fails to parse, stops the test.
    for (int note = 36; note <= 84; ++note)
        ASSERT_EQ (notes.positionOfText (notes.getText (static_cast<float> (note))), note);
}
