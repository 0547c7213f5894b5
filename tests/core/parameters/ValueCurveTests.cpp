/*
 * Checks the curves that map a parameter range to and from 0..1 in place over a float array,
 * together with the note and frequency conversions. Each ValueCurve takes the range's ends, a
 * pointer and a count, and overwrites the values. From-curves clamp their input to 0..1 and
 * to-curves clamp theirs to the range. An empty range gives its single value going out and 0
 * coming back. isConstant reports whether a block holds one value.
 */
#include "core/parameters/ParameterTypes.h"
#include "core/parameters/ValueCurves.h"
#include "core/processing/PitchConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct CurveCase
{
    const char* name;
    ValueCurve curve;
    float minValue;
    float maxValue;
    float input;
    float expected;
    float tolerance;
};

// Passes the address of its by-value argument with a count of 1, so the curve overwrites the local
// copy, which is then returned.
float convert (ValueCurve curve, float minValue, float maxValue, float value)
{
    curve (minValue, maxValue, &value, 1);
    return value;
}
} // namespace

TEST (ValueCurves, MapBetweenTheRangeAndZeroToOne)
{
    // The frequency halfway between 20 and 20000 in pitch, about 632.5 Hz.
    const float geometricMiddle = std::sqrt (20.0f * 20000.0f);

    // Worked numbers: the cubic curve on 0..200 maps 0.5 to 200·0.125 = 25, and the square curve
    // on -60..0 maps 0.5 to -60 + 60·0.25 = -45. The note-frequency curve maps 0.5 to the
    // geometric middle, and 1 Hz, below the 20 Hz bottom, clamps to 0.
    const std::vector<CurveCase> cases{
        { "cubic from", cubicFromNormalised, 0, 200, 0.5f, 25.0f, 1.0e-4f },
        { "cubic to", cubicToNormalised, 0, 200, 25.0f, 0.5f, 1.0e-6f },
        { "cubic from with an offset range", cubicFromNormalised, 2, 4000, 1.0f, 4000.0f, 1.0e-3f },
        { "cubic from clamps above", cubicFromNormalised, 0, 200, 1.5f, 200.0f, 1.0e-4f },
        { "cubic from clamps below", cubicFromNormalised, 0, 200, -1.0f, 0.0f, 0.0f },
        { "cubic to clamps above", cubicToNormalised, 0, 200, 300.0f, 1.0f, 1.0e-6f },
        { "cubic to clamps below", cubicToNormalised, 0, 200, -3.0f, 0.0f, 0.0f },
        { "square from", squareFromNormalised, -60, 0, 0.5f, -45.0f, 1.0e-4f },
        { "square to", squareToNormalised, -60, 0, -45.0f, 0.5f, 1.0e-6f },
        { "square to clamps", squareToNormalised, -60, 0, 10.0f, 1.0f, 0.0f },
        { "note frequency from the bottom", noteFrequencyFromNormalised, 20, 20000, 0.0f, 20.0f, 1.0e-3f },
        { "note frequency from the top", noteFrequencyFromNormalised, 20, 20000, 1.0f, 20000.0f, 1.0f },
        { "note frequency from the middle is the geometric middle", noteFrequencyFromNormalised, 20, 20000, 0.5f, geometricMiddle, 0.05f },
        { "note frequency to", noteFrequencyToNormalised, 20, 20000, geometricMiddle, 0.5f, 1.0e-5f },
        { "note frequency to clamps", noteFrequencyToNormalised, 20, 20000, 1.0f, 0.0f, 1.0e-5f },
        { "empty range going out", cubicFromNormalised, 3, 3, 0.7f, 3.0f, 0.0f },
        { "empty range coming back", cubicToNormalised, 3, 3, 3.0f, 0.0f, 0.0f },
        { "empty note range coming back", noteFrequencyToNormalised, 0, 0, 0.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto result = convert (c.curve, c.minValue, c.maxValue, c.input);
        EXPECT_TRUE (std::isfinite (result)) << c.name;
        EXPECT_NEAR (result, c.expected, c.tolerance) << c.name;
    }
}

// 4096 evenly spaced values from 0 to 1 go out to 20..2000 and back. The ends must land on the
// range's ends, and every value must come back within its pair's tolerance.
TEST (ValueCurves, RoundTripAWholeBlock)
{
    constexpr int count = 4096;
    std::vector<float> values (count);

    for (int i = 0; i < count; ++i)
        values[i] = static_cast<float> (i) / (count - 1);

    const auto original = values;

    struct Pair
    {
        ValueCurve from;
        ValueCurve to;
        float tolerance; // a cube root near 0 magnifies the float step of the range's start
    };

    for (const auto& [from, to, tolerance] : { Pair{ cubicFromNormalised, cubicToNormalised, 1.5e-3f },
                                               Pair{ squareFromNormalised, squareToNormalised, 2.0e-4f },
                                               Pair{ noteFrequencyFromNormalised, noteFrequencyToNormalised, 2.0e-4f } })
    {
        values = original;
        from (20.0f, 2000.0f, values.data(), count);
        EXPECT_NEAR (values.front(), 20.0f, 1.0e-3f);
        EXPECT_NEAR (values.back(), 2000.0f, 0.05f);
        to (20.0f, 2000.0f, values.data(), count);

        for (int i = 0; i < count; ++i)
            ASSERT_NEAR (values[i], original[i], tolerance) << i;
    }
}

// Note 69 is 440 Hz, so note 0 is 440·2^(-69/12) ≈ 8.1758 Hz. noNote and very low notes give 0 Hz,
// very high notes share one finite value (2000 gives the same as 1499), and frequencies at or
// below 0 give noNote.
TEST (PitchConversions, NotesAndFrequenciesConvertBothWays)
{
    EXPECT_NEAR (noteToFrequency (69.0f), 440.0f, 0.01f);
    EXPECT_NEAR (noteToFrequency (0.0f), 8.175799f, 1.0e-5f);
    EXPECT_NEAR (frequencyToNote (440.0f), 69.0f, 1.0e-4f);
    EXPECT_NEAR (frequencyToNote (noteToFrequency (37.25f)), 37.25f, 1.0e-4f);

    EXPECT_EQ (noteToFrequency (noNote), 0.0f);
    EXPECT_EQ (noteToFrequency (-2000.0f), 0.0f);
    EXPECT_EQ (noteToFrequency (2000.0f), noteToFrequency (1499.0f));
    EXPECT_TRUE (std::isfinite (noteToFrequency (1499.0f)));
    EXPECT_EQ (frequencyToNote (0.0f), noNote);
    EXPECT_EQ (frequencyToNote (-5.0f), noNote);
}

// The block forms convert in place and give exactly the floats of the single-value forms, and
// converting back restores every note to within 1e-4.
TEST (PitchConversions, BlockFormsMatchTheSingleValueForms)
{
    std::vector<float> notes{ 0.0f, 36.0f, 60.5f, 69.0f, 127.0f };
    auto values = notes;
    notesToFrequencies (values.data(), static_cast<int> (values.size()));

    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_FLOAT_EQ (values[i], noteToFrequency (notes[i]));

    frequenciesToNotes (values.data(), static_cast<int> (values.size()));

    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_NEAR (values[i], notes[i], 1.0e-4f);
}

// A single sample at 0.5001 among 0.5 makes the block non-constant, while blocks of one or zero
// samples count as constant.
TEST (ValueCurves, IsConstantComparesTheExtremes)
{
    const std::vector<float> same (64, 0.5f);
    auto oneDiffers = same;
    oneDiffers[40] = 0.5001f;

    EXPECT_TRUE (isConstant (same.data(), static_cast<int> (same.size())));
    EXPECT_FALSE (isConstant (oneDiffers.data(), static_cast<int> (oneDiffers.size())));
    EXPECT_TRUE (isConstant (same.data(), 1));
    EXPECT_TRUE (isConstant (same.data(), 0));
}
