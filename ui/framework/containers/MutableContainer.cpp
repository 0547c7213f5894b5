/*
 * Lays out, row by row, the controls chosen by the rows list, and shows in each slider row its
 * parameter's value converted by the current mode's record. The constructor makes a slider and a
 * knob for each of the three linked slots, plus a radio and a switch for the second slot. Attach
 * binds all of these and listens to each linked parameter the tree has. Listener calls on any
 * thread only store the newest value per slot. Refresh, on the message thread, then turns those
 * values into row texts and dimming through the records that configuration lists under modeName.
 */
#include "ui/framework/containers/MutableContainer.h"

#include "core/parameters/Parameter.h"
#include "ui/framework/containers/ContainerBinding.h"

namespace
{
Parameter* asParameter (ParameterBase* entry)
{
    return dynamic_cast<Parameter*> (entry);
}

std::string numbered (size_t i)
{
    return std::to_string (i + 1);
}
} // namespace

MutableContainer::MutableContainer (std::vector<ParameterBase*> linked, const std::string& title)
    : UIContainer (linked.empty() ? nullptr : linked.front(), title)
{
    hideTitle();
    // Host changes wait in their slots for the editor's tick.
    needsRefresh = true;

    // Slots beyond the given list stay null because the array is value-initialised.
    for (size_t i = 0; i < numLinked && i < linked.size(); ++i)
        linkedParameters[i] = linked[i];

    for (size_t i = 0; i < numLinked; ++i)
    {
        sliders[i] = std::make_unique<SliderContainer> (asParameter (linkedParameters[i]), numbered (i), std::vector<std::string>{});
        knobs[i] = std::make_unique<KnobContainer> (asParameter (linkedParameters[i]), numbered (i), std::vector<std::string>{});
    }

    // Both the radio and the switch edit the second linked parameter.
    radio = std::make_unique<RadioContainer> (asParameter (linkedParameters[1]), "", std::vector<std::string>{ "Chrom", "Major", "Minor" });
    radio->normalised = true;
    onOffSwitch = std::make_unique<OnOffContainer> (asParameter (linkedParameters[1]), "", std::vector<std::string>{ "ON", "OFF" });

    for (auto& s : sliders)
        children.push_back (s.get());

    for (auto& k : knobs)
        children.push_back (k.get());

    children.push_back (radio.get());

    for (auto* c : children)
    {
        // Added hidden; layoutRows makes a control visible only once a row names it.
        addChildComponent (*c);
        c->setAccentColour (accentColour);
    }
}

MutableContainer::~MutableContainer()
{
    // Only slots that attach bound to a host parameter added a listener, so only those are
    // stopped.
    for (size_t i = 0; i < numLinked; ++i)
        if (hostParameters[i] != nullptr)
            ContainerBinding::stopListening (state, linkedParameters[i], *this);
}

void MutableContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    if (state != nullptr)
        return;

    state = &tree;

    for (auto& s : sliders)
        s->attach (tree);

    for (auto& k : knobs)
        k->attach (tree);

    onOffSwitch->attach (tree);
    radio->attach (tree);

    // A linked parameter the tree lacks is neither heard nor read.
    for (size_t i = 0; i < numLinked; ++i)
    {
        hostParameters[i] = ContainerBinding::hostParameterOf (tree, linkedParameters[i]);

        if (hostParameters[i] != nullptr)
            tree.addParameterListener (juce::String (linkedParameters[i]->id), this);
    }
}

void MutableContainer::setAccentColour (juce::uint32 argb)
{
    UIContainer::setAccentColour (argb);

    for (auto* c : children)
        c->setAccentColour (argb);
}

void MutableContainer::parameterChanged (const juce::String& parameterID, float newValue)
{
    for (size_t i = 0; i < numLinked; ++i)
    {
        // The first slot with a matching ID takes the value, so a parameter linked twice fills
        // only its lower slot.
        if (linkedParameters[i] != nullptr && parameterID == linkedParameters[i]->id.c_str())
        {
            ContainerBinding::publish (pendingValues[i], pending[i], newValue);
            return;
        }
    }
}

const std::vector<MutableRowRecord>* MutableContainer::currentRecords() const
{
    if (configuration == nullptr)
        return nullptr;

    // An unknown modeName yields null, and refresh then only clears the stored flags without
    // changing any text.
    const auto mode = configuration->find (modeName);
    return mode != configuration->end() ? &mode->second : nullptr;
}

void MutableContainer::refresh()
{
    // Each slot holds its parameter's newest value; applying it alone gives what applying
    // every change in turn would, since the dimming reads the host's present value.
    const auto* records = currentRecords();

    for (size_t i = 0; i < numLinked; ++i)
    {
        // The flag is taken before the row and record checks, so a change for a slot with no row
        // or record is dropped rather than kept for later.
        if (! ContainerBinding::take (pending[i]))
            continue;

        if (i < rows.size() && records != nullptr && i < records->size())
            applyChange (i, pendingValues[i].load (std::memory_order_relaxed), *records);
    }

    for (auto& row : rows)
        if (row.control != nullptr)
            row.control->refresh();
}

void MutableContainer::applyChange (size_t i, float value, const std::vector<MutableRowRecord>& records)
{
    const auto& record = records[i];
    auto shown = value;

    // For example, with minimum 20, maximum 200 and a value of 0.5, the linear path shows 20 + 180
    // × 0.5 = 110.
    if (record.fromNormalised != nullptr)
        record.fromNormalised (record.minimum, record.maximum, &shown, 1);
    else
        shown = record.minimum + (record.maximum - record.minimum) * value;

    if (record.dimmedRow >= 0 && static_cast<size_t> (record.dimmedRow) < rows.size() && hostParameters[i] != nullptr)
    {
        // The dimming follows the host's present plain value, not the value passed in, and dims
        // only when it is exactly zero.
        if (auto* target = rows[static_cast<size_t> (record.dimmedRow)].control)
            target->setDimmed (ContainerBinding::plainValueOf (*hostParameters[i]) == 0.0f);
    }

    if (auto* slider = dynamic_cast<SliderContainer*> (rows[i].control))
    {
        // Always one decimal place, so 110 with unit "Hz" reads "110.0Hz"; rows whose control is
        // not a slider get only the dimming.
        slider->lookAndFeel.fixedText = juce::String (shown, 1) + juce::String::fromUTF8 (record.unit.c_str());
        slider->repaint();
    }
}

juce::Rectangle<int> MutableContainer::rowBounds (size_t i) const
{
    float total = 0.0f;
    float before = 0.0f;

    // With weights 1, 2, 1 and a height of 100, row 1 gets y 25 and height 50.
    for (size_t k = 0; k < rows.size(); ++k)
    {
        if (k < i)
            before += rows[k].weight;

        total += rows[k].weight;
    }

    // A row past the end, or rows whose weights sum to zero or less, get an empty rectangle.
    if (i >= rows.size() || total <= 0.0f)
        return {};

    const auto w = static_cast<float> (juce::jmax (getWidth(), 0));
    const auto h = static_cast<float> (getHeight());
    return { 0, static_cast<int> (h * before / total), static_cast<int> (w), static_cast<int> (juce::jmax (h * rows[i].weight / total, 0.0f)) };
}

void MutableContainer::layoutRows()
{
    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (auto* control = rows[i].control)
        {
            control->setBounds (rowBounds (i));
            control->setVisible (true);
        }
    }
}

void MutableContainer::paint (juce::Graphics&)
{
    // Laying out on each paint means changes to rows show on the next repaint, without waiting for
    // a resize.
    layoutRows();
}

void MutableContainer::resized()
{
    UIContainer::resized();
    layoutRows();
}

void MutableContainer::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown() || delegate == nullptr)
        return;

    const auto* records = currentRecords();

    if (records == nullptr)
        return;

    float total = 0.0f;

    for (const auto& row : rows)
        total += row.weight;

    const auto h = static_cast<float> (getHeight());
    float cumulative = 0.0f;

    for (size_t i = 0; i < rows.size(); ++i)
    {
        cumulative += rows[i].weight;

        // Picks the first row whose bottom edge lies below the mouse; with weights 1, 2, 1, height
        // 100 and y 60, row 0 ends at 25 and is skipped, and row 1 ends at 75 and is chosen.
        if (total <= 0.0f || h * cumulative / total <= event.position.y)
            continue;

        // The row under the mouse: only a row of a linked parameter the mode lists.
        if (i >= records->size() || i >= numLinked)
            return;

        const auto& record = (*records)[i];
        ControlEditorEntry entry (juce::String::fromUTF8 (record.name.c_str()), asParameter (linkedParameters[i]));
        entry.useCustomRange = true;
        entry.rangeStart = record.minimum;
        entry.rangeEnd = record.maximum;
        entry.unit = juce::String::fromUTF8 (record.unit.c_str());
        entry.fromNormalised = record.fromNormalised;
        delegate->showControlEditor ({ entry });
        return;
    }
}
