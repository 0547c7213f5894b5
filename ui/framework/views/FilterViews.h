#pragma once

#include "ui/framework/containers/ButtonContainers.h"
#include "ui/framework/views/XYControlView.h"

#include <array>
#include <atomic>
#include <memory>

class Parameter;
struct BiquadCoefficients;

/** What the filter displays share: the axes they draw on and how a response becomes a
    path. Responses are evaluated at a fixed 44.1 kHz whatever the host runs at, so a
    display looks the same in every session. */
namespace FilterDisplay
{
/** The left end of the frequency axis in Hz and the octaves across the width. */
constexpr float minFrequency = 12.0f;
constexpr int octaves = 11;
/** dB above and below the middle line. */
constexpr float levelRange = 24.0f;
/** The highest frequency evaluated (200/201 of Nyquist at the display rate) and its
    single-precision comparison value. */
constexpr float maxFrequency = 21940.2985f;
constexpr float maxShownFrequency = 21940.299f;
constexpr float sampleRate = 44100.0f;

/** |H| of the section at w, where w = 1 is half the display rate. */
double magnitudeAt (const BiquadCoefficients& c, double w) noexcept;

/** The frequency of pixel column c of a view width pixels wide, limited to the
    evaluated range. */
float columnFrequency (int column, float width) noexcept;

/** The pixel row of a level in dB in a view height pixels high. */
float levelToY (float levelDb, float height) noexcept;

/** The pixel column of a frequency; 0 for a frequency at or below 0, which has no
    logarithm. */
float frequencyToX (float frequency, float width) noexcept;

/** Fixed notation with the given decimals: 1000.4 with 0 gives "1000". */
juce::String fixedText (float value, int decimals);

/** The accent's fill from the middle line down: full to 0x66, or 0x66 to 0x1a faint. */
juce::ColourGradient responseGradient (juce::Colour accent, float height, bool faint);
} // namespace FilterDisplay

/** A low-pass and a high-pass filter in series: their combined response, a handle per
    filter that drags cutoff (across) and resonance (up), an on/off switch and a read-out
    per filter, and, while modulation read-outs are bound, the response at the modulated
    values.

    Tree changes arrive through parameterValueChanged on any thread and are only stored;
    refreshFromModulation, on the editor's timer, applies them. [message thread, but for
    parameterValueChanged] */
class DoubleFilterView : public UIView
{
public:
    /** Frequency, resonance, gain (may be null) and on (may be null) of one filter. */
    using Group = std::array<Parameter*, 4>;
    enum Role : int
    {
        frequencyRole = 0,
        resonanceRole,
        gainRole,
        onRole,
        rolesPerFilter
    };
    static constexpr int slotCount = 2 * rolesPerFilter;
    static constexpr int modulationCount = 6;

    DoubleFilterView (const Group& first, const Group& second);
    ~DoubleFilterView() override;

    /** Stores a tree change of any of the eight parameters. [any thread] */
    void parameterValueChanged (const juce::String& id, float value);
    /** Applies stored changes and changed modulation read-outs; repaints when something
        changed. [message thread] */
    void refreshFromModulation();

    /** Writes proportion p of range to host: pitch-linear for a frequency, else linear. */
    virtual void writeParameter (float p, juce::RangedAudioParameter* host, const AxisBinding& range);
    virtual void toProportion (float value, float* out, const AxisBinding& range);

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The handle's growth while it is the active one. */
    static constexpr float activeHandleScale = 1.15f;
    /** A handle's diameter against the read-out label's height. */
    static constexpr float handleToLabel = 0.45f;

    /** For filter 1: frequency, resonance, gain, on; then filter 2 the same; null where no
        parameter was given. */
    std::array<std::unique_ptr<AxisBinding>, slotCount> ranges;
    /** The tree's parameters of the ranges' IDs; not owned. */
    std::array<juce::RangedAudioParameter*, slotCount> hostParameters{};
    juce::AudioProcessorValueTreeState* parameterTree = nullptr;
    std::array<Parameter*, slotCount> parameters{};
    bool on1 = false;
    bool on2 = false;
    float minFrequency = FilterDisplay::minFrequency;
    int octaves = FilterDisplay::octaves;
    float levelRange = FilterDisplay::levelRange;
    bool needsUpdate = false;
    std::unique_ptr<OnOffContainer> toggle1;
    juce::Label label1;
    std::unique_ptr<OnOffContainer> toggle2;
    juce::Label label2;
    bool dragging = false;
    bool draggingFirst = false;
    juce::Point<int> handle1, handle2;
    juce::Path responsePath;
    juce::Path handlePath1, handlePath2;
    juce::Path modulatedPath;
    /** Read-outs of frequency 1, resonance 1, gain 1, frequency 2, resonance 2, gain 2;
        not owned, may be null. */
    std::array<std::atomic<float>*, modulationCount> modulationSources{};
    /** Their last values, frequencies as note numbers. */
    std::array<float, modulationCount> modulatedValues{};
    bool hovered = false;
    juce::Point<int> mousePosition;
    bool activeFirst = true;
    juce::Colour handleColour1, handleColour2;
    int filterType1 = 0;
    int filterType2 = 1;

private:
    struct FilterSettings
    {
        float frequency = 0.0f, resonance = 0.0f, gain = 0.0f;
    };

    bool hasArea() const noexcept { return getWidth() > 0 && getHeight() > 0; }
    /** A filter is usable when the tree holds its frequency and resonance. */
    bool isUsable (int filter) const noexcept;
    bool isOn (int filter) const noexcept { return (filter == 0 ? on1 : on2) && isUsable (filter); }
    float hostValue (int slot, float fallback) const;
    void placeHandle (int slot, float value);
    void placeHandlesFromHost();
    void rebuild();
    void buildResponse (juce::Path& path, const FilterSettings& first, const FilterSettings& second);
    void showReadout (juce::Label& label, const FilterSettings& settings, bool isOn);
    float distanceSquared (juce::Point<int> handle) const noexcept;
    void applyPosition (juce::Point<int> position);
    void setGesture (bool starting);

    std::array<std::atomic<float>, slotCount> pendingValues{};
    std::array<std::atomic<bool>, slotCount> pendingFlags{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DoubleFilterView)
};

/** The pad under a single low-pass filter's response: across drives the cutoff (linear in
    pitch), up the resonance; the read-out line names both. The pad stays where released.
    [message thread, but for parameterValueChanged] */
class FilterView : public XYControlView
{
public:
    FilterView();
    ~FilterView() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Clears the curves when a modulation read-out moved or a host change came, then as
        the pad. */
    void refresh() override;
    /** The cutoff pitch-linear over its range, anything else linearly. */
    void sendNormalised (float n, juce::RangedAudioParameter* host, const AxisBinding& binding) override;

    /** The read-out's text for a frequency and resonance. */
    static juce::String readoutText (float frequency, float resonance);

    int filterType = 0;
    float minFrequency = FilterDisplay::minFrequency;
    int octaves = FilterDisplay::octaves;
    float levelRange = FilterDisplay::levelRange;
    juce::Label readout;
    juce::Path responsePath;
    juce::Path modulatedPath;
    /** The last modulation read-outs: cutoff as a note number, resonance in dB. */
    float modulatedFrequency = 0.0f;
    float modulatedResonance = 0.0f;

private:
    void buildCurve (juce::Path& path, float frequency, float resonance) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterView)
};
