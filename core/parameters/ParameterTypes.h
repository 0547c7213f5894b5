#pragma once

#include <string>

/** What kind of value a parameter holds: it decides the host parameter's kind and how a
    value without labels, text function or choice list is written as text. */
enum class ParameterType : int
{
    plain = 0,        // float, 1 decimal
    integer = 1,      // integer or choice position, 0 decimals
    onOff = 2,        // boolean, "On" / "Off"
    percent = 3,      // 0 decimals and "%"
    seconds = 4,      // 1 decimal and "s"
    milliseconds = 5, // "ms" below a second, else seconds with 1 decimal
    angle = 6,        // 0 decimals and "°"
    rate = 7,         // Hz, shown as its period unless flagged showsHertz
    frequency = 8,    // Hz; ramped in notes unless flagged linearFrequency
    level = 10        // dB, 0 decimals
};

/** Bits of a parameter's flag set. */
enum ParameterFlags : int
{
    noParameterFlags = 0,
    /** No ramp: a change is stored at once and the kernel reacts to it. */
    immediateFlag = 2,
    /** A frequency parameter that ramps and is modulated in Hz rather than in notes. */
    linearFrequencyFlag = 4,
    /** Set on every modulation-destination selector. */
    destinationSelectorFlag = 8,
    /** A rate parameter shows Hz rather than its period. */
    showsHertzFlag = 16,
    /** Preset files store the value as its text rather than as a number. */
    storedAsTextFlag = 32,
    /** Read-outs of the modulated value are published unnormalised. */
    unnormalisedReadOutFlag = 128,
    /** The modulated flag is set whenever the read-out is published. */
    alwaysModulatedFlag = 256
};

/** Converts count values in place between 0..1 and minValue..maxValue. */
using ValueCurve = void (*) (float minValue, float maxValue, float* values, int count);

/** The text of an integer position of a parameter. */
using ValueToText = std::string (*) (int position);

/** A musical length of numerator / denominator bars. */
struct SyncRate
{
    int numerator = 0;
    int denominator = 1;

    bool operator== (const SyncRate& other) const noexcept
    {
        return numerator == other.numerator && denominator == other.denominator;
    }
};
