/*
 * Draws a phaser's stages as vertical bars over a logarithmic note grid, inside a frame whose top
 * and bottom edges bow inwards. Dragging horizontally sets the linked host parameter. The x scale
 * maps a frequency to its note number and places it between lowestNote and highestNote. makeBars
 * spreads stageCount bars around each of two centre notes, the first in the top half and the
 * second in the bottom half. mouseDown, mouseDrag and mouseUp must run in that order: the press
 * records where the drag starts and opens the host gesture, the drag moves the value, and the
 * release closes the gesture.
 */
#include "ui/framework/containers/PhaserViewContainer.h"

#include "core/parameters/Parameter.h"
#include "core/processing/PitchConversions.h"
#include "ui/framework/containers/ContainerBinding.h"
#include "ui/framework/look/UIMetrics.h"

#include <cmath>

namespace
{
constexpr juce::uint8 minorGridAlpha = 26;
constexpr juce::uint8 majorGridAlpha = 102;
constexpr juce::uint8 centreLineAlpha = 26;
constexpr float frameThicknessPerMargin = 3.0f;
constexpr float referenceFrequency = 440.0f;
constexpr float referenceNote = 69.0f;
constexpr float semitonesPerOctave = 12.0f;
// How far a stage's notch sits from the row's centre note, and how the level narrows it.
constexpr float stageSpread = 1.3f;
constexpr float levelOffset = 24.0f;
constexpr float levelScale = 0.05f * 0.8f;

struct GradientStop
{
    juce::uint32 colour;
    double position;
};

constexpr GradientStop barColours[]{ { 0xffff6759, 0.0 }, { 0xff00b8f8, 0.2 }, { 0xff54bd61, 0.4 }, { 0xffffcc00, 0.6 }, { 0xffffa600, 0.8 }, { 0xff977be4, 1.0 } };

// Clamps opacity to 0..1 before scaling, so 0.2 gives 51 and anything above 1 gives 255.
juce::uint8 alphaOf (float opacity) noexcept
{
    if (opacity <= 0.0f)
        return 0;

    if (opacity >= 1.0f)
        return 255;

    return static_cast<juce::uint8> (juce::roundToInt (opacity * 255.0f));
}
} // namespace

PhaserViewContainer::PhaserViewContainer (ParameterBase* parameterToShow, Parameter* linked, const std::string& title)
    : UIContainer (parameterToShow, title)
    , linkedParameter (linked)
{
}

PhaserViewContainer::~PhaserViewContainer() = default;

void PhaserViewContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    state = &tree;
    linkedHostParameter = ContainerBinding::hostParameterOf (tree, linkedParameter);
}

float PhaserViewContainer::frequencyToX (float frequency, float width) const noexcept
{
    // The note number of 440 Hz is 69, one octave up gives 81, and the result is clamped to the
    // display's edges.
    const auto note = semitonesPerOctave * std::log2 (frequency / referenceFrequency) + referenceNote;
    const auto span = static_cast<float> (highestNote - lowestNote);
    return width * juce::jlimit (0.0f, 1.0f, (note - static_cast<float> (lowestNote)) / span);
}

juce::Path PhaserViewContainer::makeBars (int w, int h) const
{
    juce::Path bars;

    if (centreNotes == nullptr || levels == nullptr || stageCount <= 0)
        return bars;

    const auto width = static_cast<float> (w);
    const auto half = barWidth * 0.5f * width * barWidthPerPixel;
    const auto span = static_cast<float> (highestNote - lowestNote);
    const auto stages = static_cast<float> (stageCount);

    for (int row = 0; row < 2; ++row)
    {
        const auto top = static_cast<float> (row == 0 ? 0 : h / 2);
        const auto bottom = static_cast<float> (row == 0 ? h / 2 : h);

        for (int k = 0; k < stageCount; ++k)
        {
            // The atanh argument stays strictly inside -1..1, because |k − (n − 1)/2| is at most
            // (n − 1)/2; with 4 stages, k = 0 gives atanh(−0.75) ≈ −0.97, and a single stage sits
            // on the centre note.
            const auto u = std::atanh ((static_cast<float> (k) - (stages - 1.0f) * 0.5f) * 2.0f / stages);
            // At level 24 the divisor is 1, so stages lie u × 1.3 semitones from the centre; at
            // level 49 it is 10, which pulls them ten times closer.
            const auto note = centreNotes[row] - u * stageSpread / std::pow (10.0f, (levels[row] - levelOffset) * levelScale);
            const auto position = (note - static_cast<float> (lowestNote)) / span;

            // Written as a negated range test so a NaN position is skipped as well as one off
            // either edge.
            if (! (position >= 0.0f && position <= 1.0f))
                continue;

            bars.addRectangle (width * position - half, top, 2.0f * half, bottom - top);
        }
    }

    return bars;
}

void PhaserViewContainer::resized()
{
    UIContainer::resized();
    // The frame depends on the size, so it is cleared here and rebuilt by the next paint.
    outline.clear();
}

void PhaserViewContainer::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto fw = static_cast<float> (w);
    const auto fh = static_cast<float> (h);

    if (outline.isEmpty())
    {
        outline.startNewSubPath (1.0f, 1.0f);
        outline.lineTo (1.0f, fh - 1.0f);
        // The control points at two thirds and one third of the height make the bottom and top
        // edges curve towards the middle.
        outline.quadraticTo (static_cast<float> (w / 2), static_cast<float> ((2 * h) / 3), fw - 1.0f, fh - 1.0f);
        outline.lineTo (fw - 1.0f, 1.0f);
        outline.quadraticTo (static_cast<float> (w / 2), static_cast<float> (h / 3), 1.0f, 1.0f);
        outline.closeSubPath();
    }

    juce::Graphics::ScopedSaveState inside (g);
    g.reduceClipRegion (outline);

    const auto s = scaledSmallMargin (*this);
    const auto white = juce::Colour (0xffffffff);
    const juce::PathStrokeType gridStroke (s, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    const auto drawGrid = [&] (const std::vector<int>& frequencies, juce::uint8 alpha)
    {
        juce::Path lines;

        for (const auto f : frequencies)
        {
            const auto x = frequencyToX (static_cast<float> (f), fw);
            lines.startNewSubPath (x, 0.0f);
            lines.lineTo (x, fh);
        }

        g.setColour (white.withAlpha (alpha));
        g.strokePath (lines, gridStroke);
    };

    drawGrid (minorGrid, minorGridAlpha);
    drawGrid (majorGrid, majorGridAlpha);

    juce::Path centreLine;
    const auto middle = static_cast<float> (h / 2);
    centreLine.startNewSubPath (0.0f, middle);
    centreLine.lineTo (fw, middle);
    g.setColour (white.withAlpha (centreLineAlpha));
    g.strokePath (centreLine, juce::PathStrokeType (s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto bars = makeBars (w, h);

    if (! bars.isEmpty())
    {
        juce::ColourGradient gradient;
        gradient.point1 = { 0.0f, 0.0f };
        gradient.point2 = { fw, 0.0f };
        gradient.isRadial = false;

        // The gradient runs across the width, and every stop takes the same alpha from opacity.
        for (const auto& stop : barColours)
            gradient.addColour (stop.position, juce::Colour (stop.colour).withAlpha (alphaOf (opacity)));

        g.setGradientFill (gradient);
        g.fillPath (bars);
    }

    // Clipped to the inside, so only the stroke's inner half shows.
    g.setColour (white);
    g.strokePath (outline, juce::PathStrokeType (frameThicknessPerMargin * s));
}

void PhaserViewContainer::mouseDown (const juce::MouseEvent& event)
{
    // Right clicks, an unbound parameter and an empty display start no drag.
    if (event.mods.isRightButtonDown() || linkedHostParameter == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;

    if (state != nullptr)
        ContainerBinding::beginUndoStep (*state);

    // The host records the drag as one touch of the parameter.
    if (! dragging)
        linkedHostParameter->beginChangeGesture();

    dragging = true;
    dragStartX = event.position.x;
    const auto v = ContainerBinding::plainValueOf (*linkedHostParameter);
    // The start note is taken from the host's present plain value; a value of zero or less falls
    // back to noNote.
    dragStartNote = v > 0.0f ? notesPerLogFrequency * std::log (v * inverseNoteZeroFrequency) : noNote;
}

void PhaserViewContainer::mouseDrag (const juce::MouseEvent& event)
{
    // A display without width has no scale for the drag, and takes no press to start one.
    if (! dragging || event.mods.isRightButtonDown() || linkedHostParameter == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;

    // A drag across the full width moves the note by semitonesPerWidth, measured from the press
    // point rather than the previous event.
    const auto note = (event.position.x - dragStartX) / static_cast<float> (getWidth()) * semitonesPerWidth + dragStartNote;
    const auto value = noteToFrequency (note);
    const auto current = ContainerBinding::plainValueOf (*linkedHostParameter);

    // An unchanged value sends nothing to the host.
    if (juce::approximatelyEqual (value, current))
        return;

    const auto& range = linkedHostParameter->getNormalisableRange();
    // The value is snapped to the range's legal values before normalising, so the host gets only
    // values the parameter can hold.
    linkedHostParameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
}

void PhaserViewContainer::mouseUp (const juce::MouseEvent&)
{
    // The gesture is ended only if a press opened one, keeping begin and end paired.
    if (dragging && linkedHostParameter != nullptr)
        linkedHostParameter->endChangeGesture();

    dragging = false;
}
