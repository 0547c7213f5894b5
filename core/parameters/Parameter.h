#pragma once

#include "core/parameters/ModulationDestination.h"
#include "core/parameters/ParameterBase.h"
#include "core/parameters/ParameterSmoother.h"
#include "core/parameters/ParameterSpec.h"
#include "core/parameters/ParameterTypes.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

/** A host parameter of the engine's own model: range and default in user units, kind,
    flags, the scale to engine units, an optional choice list and texts, value curves
    and the smoother that carries its value to the audio thread.

    Everything but the smoother, choiceIndex and quantiseHint is fixed at construction.
*/
class Parameter : public ParameterBase
{
public:
    /** Makes a parameter from a copy of spec. Targets are rounded to integers when the
        kind is integer and there is no choice list; it has a ramp unless immediate. */
    Parameter (int parameterIndex, std::string parameterId, const ParameterSpec& spec, float defaultUserValue, int numDisplayValues);
    ~Parameter() override;

    /** The text of a value in user units. [any thread] */
    virtual std::string getText (float value) const;

    /** The value a text stands for: the first integer from minValue (truncated) up to
        maxValue whose getText is that text, byte for byte; 0 when none is. This is how
        values stored as their text come back. [any thread] */
    int positionOfText (const std::string& text) const;

    /** value in fixed-point notation with that many decimals; a range inside (-1, 1)
        always gets 2 decimals without the zero before the point (.50, -.25). */
    std::string formatNumber (float value, int decimals) const;

    bool hasFlag (int flag) const noexcept { return (flags & flag) != 0; }
    bool isImmediate() const noexcept { return hasFlag (immediateFlag); }
    bool hasChoices() const noexcept { return ! choices.empty(); }
    /** A frequency parameter whose ramp and modulation run in notes. */
    bool rampsInNotes() const noexcept;

    /** The value itself when finite, else the default: non-finite values never reach a
        ramp, a text or a list index. */
    float sanitise (float value) const noexcept;

    /** A position rounded half away from zero and clamped to 0..count-1, for indexing a
        list of count entries (count > 0). Non-finite positions give the default's. */
    int listIndex (float position, size_t count) const noexcept;

    const float minValue;
    const float maxValue;
    const float defaultValue;
    const ParameterType type;
    /** Bits of ParameterFlags. */
    const int flags;
    /** Factor from user units to engine units. */
    const float scale;
    /** Engine values of the positions of an integer parameter; usually empty. */
    const std::vector<float> choices;
    /** Texts of the positions; usually empty. */
    const std::vector<std::string> labels;
    /** For a choice-list parameter, the position last set through the kernel. */
    std::atomic<float> choiceIndex{ 0.0f };
    /** Set only on modulation-destination selectors: the list their positions name. */
    const std::vector<ModulationDestination>* const destinations;
    const ValueCurve fromNormalised;
    const ValueCurve toNormalised;
    const ValueToText valueToText;
    /** Names a preset stores instead of the value (the value is the name's index); empty
        unless the table names some. */
    const std::vector<std::string> namedEntries;
    const std::unique_ptr<ParameterSmoother> smoother;
    /** Last position found for this parameter while modulating it. [audio thread] */
    float quantiseHint = 0.0f;

protected:
    /** For subclasses that decide for themselves whether ramp targets are rounded. */
    Parameter (int parameterIndex, std::string parameterId, const ParameterSpec& spec, float defaultUserValue, int numDisplayValues, bool roundsToInteger);

    /** formatNumber for values computed in double precision. */
    std::string formatNumberPrecise (double value, int decimals) const;

private:
    std::string getTextOfKind (float value) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Parameter)
};
