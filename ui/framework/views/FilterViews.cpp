/*
 * Draws biquad filter responses. FilterDisplay holds the mapping between frequency, level and
 * pixels: x is logarithmic in frequency over a fixed number of octaves, and y is linear in dB
 * across plus or minus levelRange. magnitudeAt evaluates one design at one frequency.
 * DoubleFilterView multiplies two filters into one curve, with a draggable handle per filter that
 * writes frequency and resonance to the host. parameterValueChanged stores incoming values in
 * pending slots, and refreshFromModulation takes them on the message thread. FilterView draws a
 * single filter on top of XYControlView. Both views cache their paths, clear them when inputs or
 * size change, and rebuild them in paint once they are empty.
 */
#include "ui/framework/views/FilterViews.h"

#include "ui/framework/views/DoubleSliderView.h"

#include "core/parameters/Parameter.h"
#include "core/processing/PitchConversions.h"
#include "engine/filters/BiquadCoefficients.h"
#include "ui/framework/containers/ContainerBinding.h"
#include "ui/framework/look/UIMetrics.h"

#include <cmath>
#include <complex>
#include <iomanip>
#include <sstream>

namespace
{
constexpr juce::uint32 white = 0xffffffff;
constexpr juce::uint32 grey = 0xff808080;
constexpr juce::uint8 faintAlpha = 0x66;
constexpr juce::uint8 faintestAlpha = 0x1a;
constexpr juce::uint8 modulatedStrokeAlpha = 0x80;
constexpr float modulatedFillShade = 0.5f;
constexpr float outlinePerMargin = 0.5f;
// Column frequencies are divided by this to give the 0 to 1 fraction of Nyquist that magnitudeAt
// expects.
constexpr float nyquist = FilterDisplay::sampleRate * 0.5f;
/** The lowest level a single-filter curve keeps, far below the view: a zero magnitude has
    no logarithm. */
constexpr float floorLevel = -400.0f;
/** Read-out sizes against the UI font's height. */
constexpr float readoutFontScale = 0.8f;
constexpr float toggleWidthPerFont = 2.5f;
constexpr float pointFontOffset = 1.0f / 3.0f;
constexpr int frequencyDecimals = 0;
constexpr int doubleResonanceDecimals = 1;
constexpr int singleResonanceDecimals = 2;

// Scales red, green and blue by factor and keeps alpha; at 0.5, a channel of 0xff becomes 0x7f.
juce::Colour shaded (juce::Colour c, float factor)
{
    return juce::Colour (static_cast<juce::uint8> (c.getRed() * factor), static_cast<juce::uint8> (c.getGreen() * factor), static_cast<juce::uint8> (c.getBlue() * factor), c.getAlpha());
}

// Every curve is designed at FilterDisplay::sampleRate, so the picture does not depend on the
// engine's rate.
BiquadCoefficients designFor (float frequency, float resonance, float gain, int type)
{
    BiquadCoefficients c;
    c.sampleRate = FilterDisplay::sampleRate;
    computeBiquadCoefficients (c, frequency, resonance, gain, static_cast<uint32_t> (type));
    return c;
}

/** Steps shared by both displays: the modulated fill, the response's gradient, the
    modulated outline and the response's outline, then the frame. Handles go between the
    curves and the frame. */
void drawCurves (juce::Graphics& g, const juce::Component& view, const juce::Path& response, const juce::Path& modulated, juce::Colour accent, bool faint, bool showModulation)
{
    const auto h = static_cast<float> (view.getHeight());
    const auto stroke = juce::PathStrokeType (scaledSmallMargin (view));

    // The modulated fill comes first, so the response's gradient is drawn over it.
    if (showModulation)
    {
        g.setColour (shaded (accent, modulatedFillShade).withAlpha (faintAlpha));
        g.fillPath (modulated);
    }

    g.setGradientFill (FilterDisplay::responseGradient (accent, h, faint));
    g.fillPath (response);

    if (showModulation)
    {
        g.setColour (juce::Colour (white).withAlpha (modulatedStrokeAlpha));
        g.strokePath (modulated, stroke);
    }

    g.setColour (juce::Colour (white));
    g.strokePath (response, stroke);
}

void drawFrame (juce::Graphics& g, const juce::Component& view)
{
    g.setColour (juce::Colour (white));
    g.drawRect (view.getLocalBounds().toFloat(), outlinePerMargin * scaledSmallMargin (view));
}
} // namespace

namespace FilterDisplay
{
// w is the frequency as a fraction of Nyquist, so pi times w is the angle of z on the unit circle.
// Numerator and denominator are the biquad's polynomials multiplied through by z squared, with the
// leading denominator coefficient taken as 1; the magnitude does not change. At w 0 this gives the
// DC gain, the absolute value of b0 + b1 + b2 over that of 1 + a1 + a2. A zero denominator yields
// 0.
double magnitudeAt (const BiquadCoefficients& c, double w) noexcept
{
    const auto pi = juce::MathConstants<double>::pi;
    const std::complex<double> z1 (std::cos (pi * w), std::sin (pi * w));
    const std::complex<double> z2 (std::cos (2.0 * pi * w), std::sin (2.0 * pi * w));
    const auto numerator = static_cast<double> (c.b0) * z2 + static_cast<double> (c.b1) * z1 + static_cast<double> (c.b2);
    const auto denominator = z2 + static_cast<double> (c.a1) * z1 + static_cast<double> (c.a2);
    const auto d = std::abs (denominator);
    return d > 0.0 ? std::abs (numerator) / d : 0.0;
}

// The view has width/octaves pixels per octave, starting at minFrequency. Example: with width 500
// and 10 octaves, column 100 is two octaves up, at minFrequency times 4. The result is clamped to
// the shown range.
float columnFrequency (int column, float width) noexcept
{
    const auto f = minFrequency * std::pow (2.0f, static_cast<float> (column) / (width / static_cast<float> (octaves)));
    return juce::jlimit (minFrequency, maxFrequency, f);
}

// Maps -levelRange to the bottom edge, +levelRange to the top and 0 dB to the middle; at height
// 200, 0 dB lands at y 100.
float levelToY (float levelDb, float height) noexcept
{
    return height - height / (2.0f * levelRange) * (levelDb + levelRange);
}

// Inverse of columnFrequency, without clamping. Non-positive frequencies go to the left edge
// instead of taking the log of zero or less.
float frequencyToX (float frequency, float width) noexcept
{
    if (frequency <= 0.0f)
        return 0.0f;

    return std::log2 (frequency / minFrequency) * width / static_cast<float> (octaves);
}

// Fixed notation always prints exactly decimals digits: 1.5 with 2 gives "1.50", and 0 decimals
// rounds to a whole number with no point.
juce::String fixedText (float value, int decimals)
{
    std::ostringstream stream;
    stream << std::fixed << std::setprecision (decimals) << value;
    return juce::String (stream.str());
}

// The gradient runs from the vertical middle down to the bottom, so the upper half is flat. faint
// lowers the alpha at both ends.
juce::ColourGradient responseGradient (juce::Colour accent, float height, bool faint)
{
    const auto top = faint ? accent.withAlpha (faintAlpha) : accent;
    const auto bottom = accent.withAlpha (faint ? faintestAlpha : faintAlpha);
    return juce::ColourGradient (top, 0.0f, height * 0.5f, bottom, 0.0f, height, false);
}
} // namespace FilterDisplay

//==============================================================================
DoubleFilterView::DoubleFilterView (const Group& first, const Group& second)
{
    // Slot = filter * rolesPerFilter + role: the first filter fills the low slots and the second
    // the ones after. Every slot lookup below depends on this layout.
    for (int role = 0; role < rolesPerFilter; ++role)
    {
        parameters[static_cast<size_t> (role)] = first[static_cast<size_t> (role)];
        parameters[static_cast<size_t> (rolesPerFilter + role)] = second[static_cast<size_t> (role)];
    }

    // Slots without a parameter keep a null range, and parameterValueChanged skips them.
    for (size_t slot = 0; slot < ranges.size(); ++slot)
        if (parameters[slot] != nullptr)
            ranges[slot] = AxisBinding::from (parameters[slot]);

    const auto makeToggle = [this] (Parameter* on, const std::string& text)
    {
        auto toggle = std::make_unique<OnOffContainer> (on, "", std::vector<std::string>{ text, text });
        // The toggles fill their bounds with no insets and no title; resized is called so the new
        // settings take effect at once.
        toggle->insetLeft = toggle->insetRight = toggle->insetTop = toggle->insetBottom = false;
        toggle->hideTitle();
        toggle->lookAndFeel.squareShape = false;
        toggle->resized();
        addAndMakeVisible (*toggle);
        return toggle;
    };

    // The first filter's toggle reads LP and the second's HP.
    if (first[onRole] != nullptr)
        toggle1 = makeToggle (first[onRole], "LP");

    if (second[onRole] != nullptr)
        toggle2 = makeToggle (second[onRole], "HP");

    for (auto* label : { &label1, &label2 })
    {
        label->setInterceptsMouseClicks (false, false);
        label->setBorderSize ({});
        addAndMakeVisible (*label);
    }

    label1.setJustificationType (juce::Justification::centredRight);
    label2.setJustificationType (juce::Justification::centredLeft);
}

DoubleFilterView::~DoubleFilterView() = default;

// A filter counts as usable only when both its frequency and resonance host parameters are bound.
bool DoubleFilterView::isUsable (int filter) const noexcept
{
    const auto base = static_cast<size_t> (filter * rolesPerFilter);
    return hostParameters[base + frequencyRole] != nullptr && hostParameters[base + resonanceRole] != nullptr;
}

float DoubleFilterView::hostValue (int slot, float fallback) const
{
    const auto* host = hostParameters[static_cast<size_t> (slot)];
    return host != nullptr ? ContainerBinding::plainValueOf (*host) : fallback;
}

// The first slot whose range id matches takes the value; ids that match no slot are dropped. The
// value waits in the pending slot until refreshFromModulation.
void DoubleFilterView::parameterValueChanged (const juce::String& id, float value)
{
    for (size_t slot = 0; slot < ranges.size(); ++slot)
    {
        if (ranges[slot] != nullptr && id == ranges[slot]->id.c_str())
        {
            ContainerBinding::publish (pendingValues[slot], pendingFlags[slot], value);
            return;
        }
    }
}

// The slot's filter picks the handle. A frequency role sets x through frequencyToX, and any other
// role sets y through levelToY.
void DoubleFilterView::placeHandle (int slot, float value)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    auto& handle = slot < rolesPerFilter ? handle1 : handle2;

    if (slot % rolesPerFilter == frequencyRole)
        handle.x = static_cast<int> (FilterDisplay::frequencyToX (value, w));
    else
        handle.y = static_cast<int> (FilterDisplay::levelToY (value, h));
}

void DoubleFilterView::placeHandlesFromHost()
{
    // Visits the first two roles of each filter.
    for (const auto slot : { 0, 1, int{ rolesPerFilter }, int{ rolesPerFilter } + 1 })
        if (hostParameters[static_cast<size_t> (slot)] != nullptr)
            placeHandle (slot, hostValue (slot, 0.0f));
}

void DoubleFilterView::refreshFromModulation()
{
    for (int slot = 0; slot < slotCount; ++slot)
    {
        // take clears the flag, so each published value is applied once; slots with nothing new
        // are skipped.
        if (! ContainerBinding::take (pendingFlags[static_cast<size_t> (slot)]))
            continue;

        const auto value = pendingValues[static_cast<size_t> (slot)].load (std::memory_order_relaxed);
        const auto role = slot % rolesPerFilter;

        if (role == frequencyRole || role == resonanceRole)
            placeHandle (slot, value);
        else if (role == onRole && ranges[onRole] != nullptr)
            (slot < rolesPerFilter ? on1 : on2) = value != 0.0f;

        needsUpdate = true;
    }

    // Any change in a modulation source clears both paths so they are rebuilt with the new value.
    for (size_t i = 0; i < modulationSources.size(); ++i)
    {
        if (modulationSources[i] == nullptr)
            continue;

        const auto value = modulationSources[i]->load (std::memory_order_relaxed);

        if (value != modulatedValues[i])
        {
            needsUpdate = true;
            responsePath.clear();
            modulatedPath.clear();
            modulatedValues[i] = value;
        }
    }

    // needsUpdate also collects the hover changes made by the mouse handlers. Clearing
    // responsePath makes the next paint rebuild, and the flag is cleared after the repaint is
    // asked for.
    if (needsUpdate)
    {
        responsePath.clear();
        repaint();
        needsUpdate = false;
    }
}

void DoubleFilterView::writeParameter (float p, juce::RangedAudioParameter* host, const AxisBinding& range)
{
    if (host == nullptr)
        return;

    // Frequency is recognised by comparing the range object itself with the two frequency ranges.
    // It is mapped through pitch, while every other role maps linearly.
    const auto isFrequency = &range == ranges[frequencyRole].get() || &range == ranges[rolesPerFilter + frequencyRole].get();
    const auto value = isFrequency ? DoubleSliderView::proportionToFrequency (p, range) : range.minValue + p * (range.maxValue - range.minValue);
    host->setValueNotifyingHost (host->convertTo0to1 (value));
}

// Linear share of the range, for example 12 in -24 to 24 gives 0.75. A zero span gives 0.
void DoubleFilterView::toProportion (float value, float* out, const AxisBinding& range)
{
    const auto span = range.maxValue - range.minValue;
    *out = span != 0.0f ? (value - range.minValue) / span : 0.0f;
}

//==============================================================================
void DoubleFilterView::showReadout (juce::Label& label, const FilterSettings& settings, bool isOn)
{
    // Two lines: the frequency in whole Hz, then the resonance with one decimal in dB.
    label.setText (FilterDisplay::fixedText (settings.frequency, frequencyDecimals) + " Hz\n" + FilterDisplay::fixedText (settings.resonance, doubleResonanceDecimals) + " dB", juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, juce::Colour (isOn ? white : grey));
}

// Clamps each filter's settings, updates that filter's read-out and designs it. The curve then
// follows from the designs.
void DoubleFilterView::buildResponse (juce::Path& path, const FilterSettings& first, const FilterSettings& second)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    std::array<BiquadCoefficients, 2> designs;
    const std::array<FilterSettings, 2> settings{ first, second };
    const std::array<int, 2> types{ filterType1, filterType2 };

    for (size_t filter = 0; filter < 2; ++filter)
    {
        FilterSettings s = settings[filter];
        s.frequency = juce::jlimit (FilterDisplay::minFrequency, FilterDisplay::maxFrequency, s.frequency);
        s.resonance = juce::jlimit (-FilterDisplay::levelRange, FilterDisplay::levelRange, s.resonance);
        showReadout (filter == 0 ? label1 : label2, s, isOn (static_cast<int> (filter)));
        designs[filter] = designFor (s.frequency, s.resonance, s.gain, types[filter]);
    }

    path.clear();
    path.startNewSubPath (0.0f, h);

    // One point per pixel column. The magnitudes of the filters that are on are multiplied, which
    // adds their dB; with both off, m stays 1 and the curve is flat at 0 dB.
    for (int c = 0; c < getWidth(); ++c)
    {
        const auto frequency = static_cast<double> (FilterDisplay::columnFrequency (c, w));
        const auto normalised = frequency / static_cast<double> (nyquist);
        double m = 1.0;

        for (int filter = 0; filter < 2; ++filter)
            if (isOn (filter))
                m *= FilterDisplay::magnitudeAt (designs[static_cast<size_t> (filter)], normalised);

        // The level is clamped to the view, and a zero magnitude goes to the bottom edge.
        const auto level = m > 0.0 ? juce::jlimit (-FilterDisplay::levelRange, FilterDisplay::levelRange, static_cast<float> (20.0 * std::log10 (m))) : -FilterDisplay::levelRange;
        path.lineTo (static_cast<float> (c), FilterDisplay::levelToY (level, h));
    }

    // Running down to the bottom-right corner and closing the path gives a fillable area under the
    // curve.
    path.lineTo (w, h);
    path.closeSubPath();
}

void DoubleFilterView::rebuild()
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    std::array<FilterSettings, 2> host;

    for (int filter = 0; filter < 2; ++filter)
    {
        const auto base = filter * rolesPerFilter;
        auto& s = host[static_cast<size_t> (filter)];
        // The host frequency is clamped to maxShownFrequency here, and buildResponse clamps it
        // again to maxFrequency.
        s.frequency = juce::jlimit (FilterDisplay::minFrequency, FilterDisplay::maxShownFrequency, hostValue (base + frequencyRole, FilterDisplay::minFrequency));
        s.resonance = hostValue (base + resonanceRole, 0.0f);
        s.gain = hostValue (base + gainRole, 0.0f);
    }

    handlePath1.clear();
    handlePath2.clear();
    // The handle diameter scales with the label height, so handles grow with the font.
    const auto d = handleToLabel * static_cast<float> (label1.getHeight());
    const auto bothOn = isOn (0) && isOn (1);

    for (int filter = 0; filter < 2; ++filter)
    {
        if (! isOn (filter))
            continue;

        const auto& s = host[static_cast<size_t> (filter)];
        // While hovered, the handle nearest the mouse, or the only one, grows.
        const auto isActive = hovered && (! bothOn || activeFirst == (filter == 0));
        const auto size = isActive ? activeHandleScale * d : d;
        const juce::Point<float> centre (FilterDisplay::frequencyToX (s.frequency, w), FilterDisplay::levelToY (s.resonance, h));
        (filter == 0 ? handlePath1 : handlePath2).addEllipse (centre.x - size * 0.5f, centre.y - size * 0.5f, size, size);
    }

    buildResponse (responsePath, host[0], host[1]);

    // The modulated curve is drawn only when not dimmed and a first source exists. modulatedValues
    // 0 to 2 belong to the first filter and 3 to 5 to the second, each frequency converted from a
    // note.
    if (! dimmed && modulationSources[0] != nullptr)
    {
        const auto modulated = [this] (size_t first)
        {
            return FilterSettings{ noteToFrequency (modulatedValues[first]), modulatedValues[first + 1], modulatedValues[first + 2] };
        };
        buildResponse (modulatedPath, modulated (0), modulated (3));
    }
}

void DoubleFilterView::paint (juce::Graphics& g)
{
    if (! hasArea())
        return;

    // Everything that changes the curve clears responsePath, and this is where it gets rebuilt.
    if (responsePath.isEmpty())
        rebuild();

    const auto showModulation = ! dimmed && modulationSources[0] != nullptr;
    // The curves are drawn faint when the view is dimmed or both filters are off.
    drawCurves (g, *this, responsePath, modulatedPath, colour, dimmed || ! (isOn (0) || isOn (1)), showModulation);

    const auto stroke = juce::PathStrokeType (scaledSmallMargin (*this));
    g.setColour (handleColour1);
    g.fillPath (handlePath1);
    g.setColour (handleColour2);
    g.fillPath (handlePath2);
    g.setColour (juce::Colour (white));
    g.strokePath (handlePath1, stroke);
    g.strokePath (handlePath2, stroke);

    drawFrame (g, *this);
}

void DoubleFilterView::resized()
{
    // Clearing the path makes the next paint rebuild it at the new size.
    responsePath.clear();
    const auto a = getUIFont (*this).getHeight();
    const auto b = toggleWidthPerFont * a;
    const auto t = scaledDoubleInset (*this);
    const auto w = static_cast<float> (getWidth());

    // A lone toggle 1 keeps its place from the two-toggle layout; the read-outs take two
    // lines wherever they go.
    if (toggle2 != nullptr)
        setBoundsTruncated (*toggle2, t, t, b, a);

    if (toggle1 != nullptr)
        setBoundsTruncated (*toggle1, w - b - t, t, b, a);

    // The read-outs sit below the toggle row when either toggle exists.
    const auto labelTop = toggle2 != nullptr || toggle1 != nullptr ? t + a : t;
    setBoundsTruncated (label2, t, labelTop, 2.0f * b, 2.0f * a);
    setBoundsTruncated (label1, w - 2.0f * b - t, labelTop, 2.0f * b, 2.0f * a);

    for (auto* label : { &label1, &label2 })
        label->setFont (getUIFont (*this).withHeight (readoutFontScale * a));

    // The handles are placed again from the host values at the new size.
    placeHandlesFromHost();
}

//==============================================================================
float DoubleFilterView::distanceSquared (juce::Point<int> handle) const noexcept
{
    const auto dx = static_cast<float> (mousePosition.x - handle.x);
    const auto dy = static_cast<float> (mousePosition.y - handle.y);
    return dx * dx + dy * dy;
}

// Picks the handle nearer the mouse, with ties going to the second. needsUpdate is raised only
// when that choice flips.
void DoubleFilterView::mouseMove (const juce::MouseEvent& event)
{
    mousePosition = event.getPosition();
    const auto d1 = distanceSquared (handle1);
    const auto d2 = distanceSquared (handle2);
    const auto wasFirst = activeFirst;

    if (activeFirst && d1 >= d2)
        activeFirst = false;
    else if (! activeFirst && d1 < d2)
        activeFirst = true;

    if (wasFirst != activeFirst)
        needsUpdate = true;
}

void DoubleFilterView::mouseEnter (const juce::MouseEvent& event)
{
    hovered = true;
    mousePosition = event.getPosition();
    needsUpdate = true;
}

void DoubleFilterView::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    needsUpdate = true;
}

void DoubleFilterView::mouseDown (const juce::MouseEvent& event)
{
    // Only left presses on the view itself, not on a child such as a toggle, start a drag.
    if (event.mods.isRightButtonDown() || event.eventComponent != this || ! hasArea())
        return;

    dragging = true;

    if (parameterTree != nullptr)
        ContainerBinding::beginUndoStep (*parameterTree);

    mousePosition = event.getPosition();

    // With both filters on, the nearer handle is dragged, and a tie goes to the second. With
    // neither on, no drag starts.
    if (isOn (0) && isOn (1))
        draggingFirst = distanceSquared (handle2) > distanceSquared (handle1);
    else if (isOn (0) || isOn (1))
        draggingFirst = isOn (0);
    else
    {
        dragging = false;
        return;
    }

    // The gesture begins before the first write, so the host sees all the writes inside it.
    setGesture (true);
    applyPosition (event.getPosition());
}

void DoubleFilterView::mouseDrag (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown() && dragging && hasArea())
        applyPosition (event.getPosition());
}

void DoubleFilterView::mouseUp (const juce::MouseEvent&)
{
    // A gesture is ended only when mouseDown began one.
    if (dragging)
        setGesture (false);

    dragging = false;
}

// draggingFirst is fixed for the whole drag, so the begin and the end reach the same two
// parameters.
void DoubleFilterView::setGesture (bool starting)
{
    const auto base = static_cast<size_t> (draggingFirst ? 0 : rolesPerFilter);

    for (const auto slot : { base + frequencyRole, base + resonanceRole })
    {
        if (auto* host = hostParameters[slot])
        {
            if (starting)
                host->beginChangeGesture();
            else
                host->endChangeGesture();
        }
    }
}

void DoubleFilterView::applyPosition (juce::Point<int> position)
{
    // x maps left to right onto 0 to 1, and y is flipped so the top gives 1; at height 200, y 50
    // gives q 0.75.
    const auto p = juce::jlimit (0.0f, 1.0f, static_cast<float> (position.x) / static_cast<float> (getWidth()));
    const auto q = juce::jlimit (0.0f, 1.0f, 1.0f - static_cast<float> (position.y) / static_cast<float> (getHeight()));
    const auto base = static_cast<size_t> (draggingFirst ? 0 : rolesPerFilter);
    writeParameter (p, hostParameters[base + frequencyRole], *ranges[base + frequencyRole]);
    writeParameter (q, hostParameters[base + resonanceRole], *ranges[base + resonanceRole]);
    (draggingFirst ? handle1 : handle2) = position;
    responsePath.clear();
    repaint();
}

//==============================================================================
FilterView::FilterView()
{
    hold = true;
    readout.setInterceptsMouseClicks (false, false);
    readout.setJustificationType (juce::Justification::centredLeft);
    readout.setColour (juce::Label::textColourId, juce::Colour (white));
    addAndMakeVisible (readout);
}

FilterView::~FilterView() = default;

// Example: 440 and 1.5 give "F: 440Hz / Q: 1.50dB".
juce::String FilterView::readoutText (float frequency, float resonance)
{
    return "F: " + FilterDisplay::fixedText (frequency, frequencyDecimals) + "Hz / Q: " + FilterDisplay::fixedText (resonance, singleResonanceDecimals) + "dB";
}

void FilterView::buildCurve (juce::Path& path, float frequency, float resonance) const
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    // The single filter is designed with gain 0.
    const auto design = designFor (juce::jlimit (FilterDisplay::minFrequency, FilterDisplay::maxFrequency, frequency), juce::jlimit (-FilterDisplay::levelRange, FilterDisplay::levelRange, resonance), 0.0f, filterType);

    path.clear();
    path.startNewSubPath (0.0f, h);

    for (int c = 0; c < getWidth(); ++c)
    {
        const auto normalised = static_cast<double> (FilterDisplay::columnFrequency (c, w)) / static_cast<double> (nyquist);
        const auto m = FilterDisplay::magnitudeAt (design, normalised);
        // Uses floorLevel instead of -levelRange, so deep notches run on below the view instead of
        // being cut off at its bottom edge.
        const auto level = m > 0.0 ? juce::jlimit (floorLevel, FilterDisplay::levelRange, static_cast<float> (20.0 * std::log10 (m))) : floorLevel;
        path.lineTo (static_cast<float> (c), FilterDisplay::levelToY (level, h));
    }

    path.lineTo (w, h);
    path.closeSubPath();
}

void FilterView::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto showModulation = ! dimmed && xReadout != nullptr;

    // The curve is rebuilt only when both host parameters are bound; otherwise the paths stay
    // empty and nothing visible is filled.
    if (responsePath.isEmpty() && xHostParameter != nullptr && yHostParameter != nullptr)
    {
        const auto f = juce::jlimit (FilterDisplay::minFrequency, FilterDisplay::maxShownFrequency, ContainerBinding::plainValueOf (*xHostParameter));
        const auto r = juce::jlimit (-FilterDisplay::levelRange, FilterDisplay::levelRange, ContainerBinding::plainValueOf (*yHostParameter));
        readout.setText (readoutText (f, r), juce::dontSendNotification);
        buildCurve (responsePath, f, r);

        if (showModulation)
            buildCurve (modulatedPath, noteToFrequency (modulatedFrequency), modulatedResonance);
    }

    drawCurves (g, *this, responsePath, modulatedPath, colour, dimmed, showModulation);
    drawFrame (g, *this);
}

void FilterView::resized()
{
    responsePath.clear();
    const auto a = getUIFont (*this).getHeight();
    // The read-out sits a third of a font height below the top.
    readout.setBounds (0, static_cast<int> (a * pointFontOffset), getWidth(), static_cast<int> (a));
    readout.setFont (getUIFont (*this).withHeight (readoutFontScale * a));
}

void FilterView::refresh()
{
    // Compares each source with the last value seen. A change raises needsRepaint and clears both
    // paths.
    const auto check = [this] (std::atomic<float>* source, float& stored)
    {
        if (source == nullptr)
            return;

        const auto value = source->load (std::memory_order_relaxed);

        if (value != stored)
        {
            needsRepaint = true;
            responsePath.clear();
            modulatedPath.clear();
            stored = value;
        }
    };

    check (xReadout, modulatedFrequency);
    check (yReadout, modulatedResonance);

    // Clears the paths whenever a repaint is pending, so the next paint rebuilds them.
    if (needsRepaint)
    {
        responsePath.clear();
        modulatedPath.clear();
    }

    XYControlView::refresh();
}

void FilterView::sendNormalised (float n, juce::RangedAudioParameter* host, const AxisBinding& binding)
{
    if (host == nullptr)
        return;

    // The x binding is mapped through pitch and every other binding linearly; for example n 0.25
    // in -24 to 24 gives -12.
    const auto value = &binding == xBinding.get() ? DoubleSliderView::proportionToFrequency (n, binding) : binding.minValue + n * (binding.maxValue - binding.minValue);
    host->setValueNotifyingHost (host->convertTo0to1 (value));
}
