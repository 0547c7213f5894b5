/*
 * Turns the parameter list into JUCE host parameters and keeps host-side values within each
 * parameter's range. makeLayout walks hostParameters in order, and makeParameter picks a bool,
 * stepped int or float parameter by type. Int and float parameters convert text both ways through
 * textOf and valueFromText, and these capture the Parameter by reference, so every Parameter must
 * outlive the layout. Float ranges with both value curves round the normalised value to a fixed
 * step in both directions. sanitiseState repairs stored values before they are used.
 */
#include "core/plugin/HostParameters.h"

#include <algorithm>
#include <cmath>

namespace HostParameters
{
namespace
{
// Passed as the version of every ParameterID that this file makes.
constexpr int versionHint = 1;

float roundToStep (float normalised) noexcept
{
    // Half away from zero, in single precision, so at most 1001 positions exist.
    return std::round (normalised / normalisedStep) * normalisedStep;
}

float clampToRange (const Parameter& p, float value) noexcept
{
    // NaN or infinity falls back to the default rather than being clamped to one end.
    if (! std::isfinite (value))
        return p.defaultValue;

    return std::clamp (value, std::min (p.minValue, p.maxValue), std::max (p.minValue, p.maxValue));
}

/** The value of a number typed with the unit the parameter shows: rates are shown as
    their period, and long times in seconds. */
float numberIn (const Parameter& p, const juce::String& text)
{
    const auto number = text.getDoubleValue();
    const auto inMilliseconds = text.endsWithIgnoreCase ("ms");
    // The suffix ms also ends in s, so seconds are taken only when milliseconds are not.
    const auto inSeconds = ! inMilliseconds && text.endsWithIgnoreCase ("s");

    // A rate is shown as a period, so 250 means 250 ms and gives 4 Hz, and 2s gives 0.5 Hz; a zero
    // or negative period gives maxValue. A trailing Hz skips this and takes the number as Hz.
    if (p.type == ParameterType::rate && ! p.hasFlag (showsHertzFlag) && ! text.endsWithIgnoreCase ("hz"))
    {
        const auto periodSeconds = inSeconds ? number : number / 1000.0;
        return periodSeconds > 0.0 ? static_cast<float> (1.0 / periodSeconds) : p.maxValue;
    }

    // For a milliseconds parameter, 1.5s gives 1500.
    if (p.type == ParameterType::milliseconds && inSeconds)
        return static_cast<float> (number * 1000.0);

    return static_cast<float> (number);
}

/** An integer parameter that tells hosts it takes only whole steps, so that they offer
    its positions rather than a continuous control. */
class SteppedIntParameter final : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;

    bool isDiscrete() const override { return true; }
};

std::unique_ptr<juce::RangedAudioParameter> makeIntParameter (const Parameter& p)
{
    const auto attributes = juce::AudioParameterIntAttributes()
                                .withStringFromValueFunction ([&p] (int value, int)
                                                              {
                                                                  if (p.valueToText != nullptr)
                                                                      return juce::String::fromUTF8 (p.valueToText (value).c_str());

                                                                  return textOf (p, static_cast<float> (value)); })
                                .withValueFromStringFunction ([&p] (const juce::String& text)
                                                              { return static_cast<int> (valueFromText (p, text)); });

    // The range and the default are cast to int, which drops any fraction.
    return std::make_unique<SteppedIntParameter> (juce::ParameterID{ p.id, versionHint }, p.id, static_cast<int> (p.minValue), static_cast<int> (p.maxValue), static_cast<int> (p.defaultValue), attributes);
}

std::unique_ptr<juce::RangedAudioParameter> makeFloatParameter (const Parameter& p)
{
    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withStringFromValueFunction ([&p] (float value, int)
                                                              { return textOf (p, value); })
                                .withValueFromStringFunction ([&p] (const juce::String& text)
                                                              { return valueFromText (p, text); });

    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ p.id, versionHint }, p.id, makeFloatRange (p), p.defaultValue, attributes);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout makeLayout (const ParameterList& list)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto* p : list.hostParameters)
        layout.add (makeParameter (*p));

    return layout;
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const Parameter& p)
{
    switch (p.type)
    {
        case ParameterType::integer:
            return makeIntParameter (p);

        case ParameterType::onOff:
            return std::make_unique<juce::AudioParameterBool> (juce::ParameterID{ p.id, versionHint }, p.id, p.defaultValue != 0.0f);

        default:
            return makeFloatParameter (p);
    }
}

juce::NormalisableRange<float> makeFloatRange (const Parameter& p)
{
    // Without both curves the host gets a plain linear range.
    if (p.fromNormalised == nullptr || p.toNormalised == nullptr)
        return { p.minValue, p.maxValue };

    auto fromNormalised = [&p] (float, float, float normalised)
    {
        // Non-finite input maps to 0, and the step rounding happens before the curve, so the host
        // only reaches values at grid positions.
        auto value = roundToStep (std::isfinite (normalised) ? std::clamp (normalised, 0.0f, 1.0f) : 0.0f);
        p.fromNormalised (p.minValue, p.maxValue, &value, 1);
        return value;
    };

    auto toNormalised = [&p] (float, float, float plain)
    {
        auto value = clampToRange (p, plain);
        p.toNormalised (p.minValue, p.maxValue, &value, 1);
        // Rounding after the curve puts the result on the same grid that fromNormalised uses.
        return roundToStep (std::isfinite (value) ? value : 0.0f);
    };

    // Snapping only clamps to the range; no step is imposed in plain units.
    auto snap = [&p] (float, float, float plain)
    { return clampToRange (p, plain); };

    return { p.minValue, p.maxValue, std::move (fromNormalised), std::move (toNormalised), std::move (snap) };
}

float valueFromText (const Parameter& p, const juce::String& text)
{
    const auto trimmed = text.trim();

    for (auto position = static_cast<int> (p.minValue); static_cast<float> (position) <= p.maxValue; ++position)
    {
        // Only integer and stored-as-text parameters are matched by text; any other parameter
        // leaves the loop at once and is parsed as a number.
        if (p.type != ParameterType::integer && ! p.hasFlag (storedAsTextFlag))
            break;

        // The first position whose text equals the trimmed input wins, so shown labels can be
        // typed back.
        if (textOf (p, static_cast<float> (position)) == trimmed)
            return static_cast<float> (position);
    }

    // For a 0..100 range, 150 parses to 150 and is clamped to 100.
    return clampToRange (p, numberIn (p, trimmed));
}

juce::String textOf (const Parameter& p, float value)
{
    return juce::String::fromUTF8 (p.getText (value).c_str());
}

void sanitiseState (juce::ValueTree& state, const ParameterList& list)
{
    for (auto child : state)
    {
        // Children are matched to host parameters by their id property; children with no match or
        // no value are left untouched.
        const auto id = child.getProperty ("id").toString();
        const auto match = std::find_if (list.hostParameters.begin(), list.hostParameters.end(), [&id] (const Parameter* p)
                                         { return id == p->id.c_str(); });

        if (match == list.hostParameters.end() || ! child.hasProperty ("value"))
            continue;

        const auto stored = static_cast<double> (child.getProperty ("value"));
        // A non-finite stored value becomes the default; a finite one is clamped, so 1.7 in a 0..1
        // range becomes 1.
        const auto value = std::isfinite (stored) ? clampToRange (**match, static_cast<float> (stored)) : (*match)->defaultValue;

        // Only changed values are written back, so a state that is already in range stays as it
        // was.
        if (! std::isfinite (stored) || static_cast<double> (value) != stored)
            child.setProperty ("value", value, nullptr);
    }
}
} // namespace HostParameters
