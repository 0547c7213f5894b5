/*
 * Builds the editor window from a design and keeps it in step with the parameters and the preset
 * manager. The constructor makes one container per parameter that has a design entry, either built
 * by the builder or taken from the design, and hands each to the first section listing its index
 * on each page. It also registers as listener for every host parameter and opens the window at its
 * saved or initial size. Rule values travel from parameterChanged, on any thread, through atomic
 * mirrors in pendingValues; the timer copies them into the rules and applies the rules by dimming,
 * showing or hiding containers. Page and window size are written back into the processor, and the
 * header's preset requests are carried out with the preset manager, with the lists shown again
 * afterwards.
 */
#include "ui/editor/Editor.h"

#include "core/parameters/ParameterList.h"
#include "ui/framework/containers/DropdownListContainer.h"
#include "ui/framework/design/PageSection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int millisecondsPerSecond = 1000;

/** A value as the rules read it: truncated, or rounded, into an int; non-finite values
    and values beyond int's range are held at its ends (NaN as 0). */
int toRuleValue (float value, bool rounded) noexcept
{
    // NaN would pass through std::clamp unchanged, and converting it to int is undefined, so it is
    // settled first.
    if (std::isnan (value))
        return 0;

    // Worked in double, so both ends of int are exact. For example, 2.7 becomes 2 truncated or 3
    // rounded, and std::round takes -2.5 away from zero to -3.
    const auto v = rounded ? std::round (static_cast<double> (value)) : std::trunc (static_cast<double> (value));
    // Clamped before the cast because converting an out-of-range value to int is undefined: 1e12
    // gives int's maximum and -infinity gives int's lowest.
    return static_cast<int> (std::clamp (v, static_cast<double> (std::numeric_limits<int>::lowest()), static_cast<double> (std::numeric_limits<int>::max())));
}

bool listsIndex (const std::vector<int>& indices, int index)
{
    return std::find (indices.begin(), indices.end(), index) != indices.end();
}
} // namespace

Editor::Editor (PluginProcessor& p, std::unique_ptr<PluginDesign> d, std::unique_ptr<ContainerBuilder> b)
    : juce::AudioProcessorEditor (p)
    , processor (p)
    , design (std::move (d))
    , builder (std::move (b))
{
    controlEditorOverlay = std::make_unique<ControlEditorOverlay>();
    pageSelector = std::make_unique<PageSelector> (this);
    // Set while a window exists and cleared again in the destructor.
    processor.kernel->editorOpen.store (true);
    presetManager = processor.presetManager.get();
    // The design is initialised first because the header, the pages and the rules read below all
    // come from it.
    design->initialise (processor.productIdentifier);
    header = design->header.get();
    header->presetBrowser->categoriesSelector.setSelectedCategories (presetManager->categoryFilter);

    // Needs the builder, which is dropped right after, so containers can only be built during
    // construction.
    buildContainers();

    header->presetManager = presetManager;
    header->setPresetName (presetManager->currentPreset != nullptr ? presetManager->currentPreset->name : juce::String (noPresetName));
    header->delegate = this;
    builder.reset();

    // Section header rules come first and the design's dim rules after them; both lists refer to
    // rules the design owns.
    for (auto* page : design->pages)
        for (auto& placement : page->placements)
            if (placement.section != nullptr && placement.section->headerRule != nullptr)
                dimRules.push_back (placement.section->headerRule.get());

    for (auto* rule : design->getDimRules())
        dimRules.push_back (rule);

    // Mirrors of the tested values that the listener may write from any thread.
    for (auto* rule : dimRules)
    {
        PendingRule pending{ &rule->changed, {} };

        for (auto& condition : rule->conditions)
            pending.values.emplace_back (condition.parameterIndex, &pendingValues.emplace_back (&condition.currentValue));

        pendingDimRules.push_back (std::move (pending));
    }

    for (auto* rule : design->getSwitchRules())
        pendingSwitchRules.push_back ({ &rule->changed, { { rule->selectorIndex, &pendingValues.emplace_back (&rule->currentValue) } } });

    // The rate counts refreshes per second. For example, 30 gives a timer of 1000 / 30 = 33 ms by
    // integer division, and a rate below 1 leaves the timer stopped, so nothing refreshes.
    const auto rate = design->getRefreshRate();

    if (rate >= 1)
        startTimer (millisecondsPerSecond / rate);
    else
        stopTimer();

    addAndMakeVisible (*header);
    std::vector<std::string> names;

    for (auto* page : design->pages)
    {
        addAndMakeVisible (*page);
        names.push_back (page->name);
    }

    const auto pageCount = static_cast<int> (design->pages.size());

    // A page number from a design with more pages would show none.
    processor.editorPage = pageCount > 0 ? std::clamp (processor.editorPage, 0, pageCount - 1) : 0;

    // The selector exists only for two or more pages; resized places it under the same condition.
    if (pageCount >= 2)
    {
        pageSelector->setPages (names, processor.editorPage);
        addAndMakeVisible (*pageSelector);
    }

    showPage (processor.editorPage);

    // Above everything else, hidden until asked for.
    addChildComponent (*controlEditorOverlay);
    addChildComponent (*header->presetBrowser);
    addChildComponent (*header->overlaysManager->getAboutOverlay());

    std::vector<PresetDirectory*> collections;

    for (const auto& c : presetManager->collections)
        collections.push_back (c.get());

    header->presetBrowser->setCollections (collections);
    header->setPresetList (presetManager->getFilteredPresets());
    // Runs after the containers exist, so the rules act on them at once with the parameters'
    // present values.
    readRuleValues();

    // In JUCE's terms, the host may not resize the window, but a corner resizer is shown.
    setResizable (false, true);
    // Runs before constructed is set, so the resized calls that setSize triggers leave the saved
    // size to setWindowSize.
    setWindowSize();
    refreshPresetLists();
    constructed = true;
}

Editor::~Editor()
{
    // The parts deleted below move the keyboard focus among parts half gone.
    constructed = false;
    // Stopped first, so no tick reaches the parts freed below.
    stopTimer();
    processor.kernel->editorOpen.store (false);

    // Undoes the registration made in buildContainers, for the same set of ids that have a host
    // parameter.
    for (const auto& entry : processor.kernel->parameterList->parameters)
        if (entry != nullptr && processor.parameters.getParameter (entry->id) != nullptr)
            processor.parameters.removeParameterListener (entry->id, this);

    // Containers go before the design, because its sections were handed raw pointers to them; the
    // header belongs to the design and is only forgotten here.
    containers.clear();
    header = nullptr;
    design.reset();
    pageSelector.reset();
    controlEditorOverlay.reset();
}

void Editor::buildContainers()
{
    const auto& list = *processor.kernel->parameterList;
    std::vector<Parameter*> destinationLists;

    for (const auto& entry : list.parameters)
    {
        if (entry == nullptr)
            continue;

        const auto index = entry->index;

        // Every host parameter is listened to, even one without a control, so that rules can test
        // parameters that have no control.
        if (processor.parameters.getParameter (entry->id) != nullptr)
            processor.parameters.addParameterListener (entry->id, this);

        const auto found = design->controls.find (index);

        if (found == design->controls.end())
            continue;

        // A copy, so filling in labels below leaves the design's own entry unchanged.
        auto descriptor = found->second;

        // A NoControl entry is skipped unless the design supplied a ready-made container for it.
        if (descriptor.kind == ControlKind::NoControl && descriptor.container == nullptr)
            continue;

        std::vector<ParameterBase*> linked;

        for (const auto l : descriptor.linked)
        {
            // A link past the list is a fault of the design, not something to draw around.
            if (l < 0 || l >= list.size())
                throw std::out_of_range ("design links parameter index " + std::to_string (l) + " outside the list");

            linked.push_back (list.getEntry (l));
        }

        auto* asParameter = dynamic_cast<Parameter*> (entry.get());

        // A dropdown without labels of its own takes the parameter's labels. If the parameter also
        // has destinations, it is coloured after every section has its colour.
        if (descriptor.kind == ControlKind::DropdownList && descriptor.labels.empty() && asParameter != nullptr)
        {
            descriptor.labels = asParameter->labels;

            if (asParameter->destinations != nullptr)
                destinationLists.push_back (asParameter);
        }

        std::unique_ptr<UIContainer> container;

        if (descriptor.container != nullptr)
        {
            // The editor takes ownership of the container the design supplied and binds it to this
            // parameter.
            container.reset (descriptor.container);
            container->setParameter (entry.get());
        }
        else
        {
            container.reset (builder->build (entry.get(), descriptor.name, descriptor.kind, linked, descriptor.labels, descriptor.values));
        }

        // The builder may give no container for a kind; the parameter then keeps only its
        // listener.
        if (container == nullptr)
            continue;

        container->delegate = this;
        container->attach (processor.parameters);

        // Copies only as many title lines as both sides have.
        for (size_t side = 0; side < container->titleLines.size() && side < descriptor.titleLines.size(); ++side)
            container->titleLines[side] = descriptor.titleLines[side];

        // On each page, the first section listing the index takes the container and lends its
        // colour to the entry and its linked entries; break ends only that page's search.
        for (auto* page : design->pages)
            for (auto& placement : page->placements)
            {
                auto* section = placement.section;

                if (section == nullptr || ! listsIndex (section->getParameterIndices(), index))
                    continue;

                section->addContainer (index, container.get());
                design->controls[index].colour = section->colour;

                for (const auto l : descriptor.linked)
                    design->controls[l].colour = section->colour;

                break;
            }

        containers[index] = std::move (container);
    }

    // Applied once all containers are placed, so each section colours every container it got.
    for (auto* page : design->pages)
        for (auto& placement : page->placements)
            if (placement.section != nullptr)
                placement.section->applyColour();

    // Last, because destination colours read the section colours set above.
    colourDestinationLists (destinationLists);
}

void Editor::colourDestinationLists (const std::vector<Parameter*>& lists)
{
    const auto& list = *processor.kernel->parameterList;

    for (auto* parameter : lists)
    {
        // A parameter whose container is missing or is not a dropdown is left as it is.
        auto* dropdown = dynamic_cast<DropdownListContainer*> (containerAt (parameter->index));

        if (dropdown == nullptr)
            continue;

        std::vector<juce::uint32> colours;

        // A destination with a control of its own takes its section's colour.
        for (const auto& destination : *parameter->destinations)
        {
            // Destinations are matched by name against parameter ids, by a linear search of the
            // list.
            const auto named = std::find_if (list.parameters.begin(), list.parameters.end(), [&] (const auto& e)
                                             { return e != nullptr && e->id == destination.name; });

            if (named == list.parameters.end())
            {
                // A destination that names no parameter gets the design's colour for that name.
                colours.push_back (design->getColourForName (destination.name));
                continue;
            }

            const auto found = design->controls.find ((*named)->index);
            // A parameter without a design entry is shown in opaque black.
            colours.push_back (found != design->controls.end() ? found->second.colour : 0xff000000);
        }

        dropdown->setItemColours (std::move (colours));
    }
}

void Editor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void Editor::resized()
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    uiMetrics.currentHeight = h;
    // Everything scales with height against the height the window first opened at. For example,
    // opened at 600 and now 900 gives s = 1.5, so a 40-pixel header becomes 60.
    const auto s = h / uiMetrics.initialHeight;
    const auto hh = s * uiMetrics.headerHeight;
    const auto sh = s * uiMetrics.pageSelectorHeight;
    const auto ph = s * uiMetrics.performanceHeight;

    if (header != nullptr)
        header->setBounds (0, 0, getWidth(), static_cast<int> (hh));

    if (design != nullptr)
        for (auto* page : design->pages)
            page->setBounds (0, static_cast<int> (sh + hh), getWidth(), static_cast<int> (h - hh - sh - ph));

    if (pageSelector != nullptr && design != nullptr && design->pages.size() >= 2)
        pageSelector->setBounds (0, static_cast<int> (hh), getWidth(), static_cast<int> (sh));

    // The overlays cover everything from below the header down to the performance strip, page
    // selector included.
    const juce::Rectangle<int> overlayArea (0, juce::roundToInt (hh), juce::roundToInt (w), juce::roundToInt (h - hh - ph));

    if (controlEditorOverlay != nullptr)
        controlEditorOverlay->setBounds (overlayArea);

    if (header != nullptr)
    {
        header->presetBrowser->setBounds (overlayArea);
        header->overlaysManager->getAboutOverlay()->setBounds (overlayArea);
    }

    // Only after construction, so sizes set while building do not replace the saved size.
    if (constructed)
    {
        processor.savedEditorSize.width = w;
        processor.savedEditorSize.height = h;
    }
}

juce::Point<float> Editor::initialSize (int designWidth, int designHeight, std::optional<float> displayWidth)
{
    auto w = static_cast<float> (designWidth);

    if (displayWidth.has_value())
        w = std::min (w, maximumDisplayShare * *displayWidth);

    // The width is kept at most maximumDisplayShare of the display, and the height follows the
    // design's ratio. For example, a 1200×800 design on a 1280-wide display gives min(1200, 1024)
    // = 1024 wide and 800 × 1024 / 1200 ≈ 683 high.
    return { w, static_cast<float> (designHeight) * w / static_cast<float> (designWidth) };
}

void Editor::setWindowSize()
{
    std::optional<float> displayWidth;

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        displayWidth = static_cast<float> (display->userArea.getWidth());

    const auto size = initialSize (design->width, design->height, displayWidth);
    const auto wd = static_cast<float> (design->width);
    const auto hd = static_cast<float> (design->height);
    // Limits are the design's size times its minimum and maximum scale.
    setResizeLimits (static_cast<int> (wd * design->minScale), static_cast<int> (hd * design->minScale), static_cast<int> (wd * design->maxScale), static_cast<int> (hd * design->maxScale));
    // A NaN or negative ratio becomes 0, which JUCE's constrainer treats as no fixed ratio.
    getConstrainer()->setFixedAspectRatio (std::max (0.0, static_cast<double> (size.x / size.y)));

    const auto hasPageSelector = design->pages.size() >= 2;
    auto& saved = processor.savedEditorSize;

    // A reopened window takes back its saved size instead of the initial one.
    if (saved.valid)
    {
        // The metrics of the window this instance first opened, so a reopened window
        // scales as it did, whatever other instances opened since.
        uiMetrics = UIMetrics::forInitialHeight (saved.initialHeight > 0.0f ? saved.initialHeight : saved.height, hasPageSelector, processor.hasPerformanceView());
        uiMetrics.designHeight = hd;
        setSize (static_cast<int> (saved.width), static_cast<int> (saved.height));
        return;
    }

    // The first window of this instance records its size and initial height for later reopenings.
    uiMetrics = UIMetrics::forInitialHeight (size.y, hasPageSelector, processor.hasPerformanceView());
    uiMetrics.designHeight = hd;
    setSize (static_cast<int> (size.x), static_cast<int> (size.y));
    saved.valid = true;
    saved.width = size.x;
    saved.height = size.y;
    saved.initialHeight = size.y;
}

void Editor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // Truncated, so 2.9 becomes 2, whereas readRuleValues rounds.
    const auto value = toRuleValue (newValue, false);

    // The first test of each rule that reads this parameter takes the value.
    for (auto& rule : pendingDimRules)
        for (auto& [index, pending] : rule.values)
            if (processor.isParameterAtIndex (parameterID, index))
            {
                // The value is stored before the flag is released, so the timer's acquiring
                // exchange of the flag also sees the value.
                pending->value.store (value, std::memory_order_relaxed);
                pending->changed.store (true, std::memory_order_release);
                break;
            }

    for (auto& rule : pendingSwitchRules)
    {
        auto* pending = rule.values.front().second;

        if (processor.isParameterAtIndex (parameterID, rule.values.front().first))
        {
            pending->value.store (value, std::memory_order_relaxed);
            pending->changed.store (true, std::memory_order_release);
            break;
        }
    }
}

void Editor::takePendingRuleValues()
{
    // Runs on the message thread, the only writer of the rules' values. Clearing each flag while
    // copying means a value stored after the exchange is taken on the next tick.
    for (auto* rules : { &pendingDimRules, &pendingSwitchRules })
        for (auto& rule : *rules)
            for (auto& [index, pending] : rule.values)
                if (pending->changed.exchange (false, std::memory_order_acquire))
                {
                    *pending->ruleValue = pending->value.load (std::memory_order_relaxed);
                    *rule.changed = true;
                }
}

void Editor::timerCallback()
{
    // The flag is set elsewhere and cleared here only after the lists are shown again.
    if (presetManager->presetListChanged.load())
    {
        refreshPresetLists();
        presetManager->presetListChanged = false;
    }

    // The check's answers arrive on its own thread; the processor hands out copies.
    if (const auto latest = processor.getLatestVersion(); latest != header->latestVersion)
        header->latestVersion = latest;

    if (const auto link = processor.getUpdateLink(); link != header->helpUrl)
        header->helpUrl = link;

    header->updateHeader();

    auto& history = processor.undoManager;
    // Polled on every tick, so the buttons follow undo steps made from anywhere.
    header->undoButton.setEnabled (history.canUndo());
    header->redoButton.setEnabled (history.canRedo());

    // Only containers that flagged themselves are redrawn.
    for (auto& [index, container] : containers)
        if (container->needsRefresh)
            container->refresh();

    // Mirrors are taken first, so the rules are applied to this tick's values.
    takePendingRuleValues();
    applyRules();
}

int Editor::valueOf (int parameterIndex) const
{
    const auto* entry = processor.kernel->parameterList->getEntry (parameterIndex);

    // An index outside the list reads as 0.
    if (entry == nullptr)
        return 0;

    // The host parameter's own value: the tree's state may still lag behind it.
    if (const auto* raw = processor.parameters.getRawParameterValue (entry->id))
        return toRuleValue (raw->load(), true);

    // Used only when the tree has no raw value for the id.
    return toRuleValue (processor.getParameterValue (parameterIndex), true);
}

void Editor::readRuleValues()
{
    for (auto* rule : dimRules)
    {
        for (auto& condition : rule->conditions)
            condition.currentValue = valueOf (condition.parameterIndex);

        // Marking every rule changed makes applyRules act on all of them, not just the ones that
        // changed.
        rule->changed = true;
    }

    for (auto* rule : design->getSwitchRules())
    {
        rule->currentValue = valueOf (rule->selectorIndex);
        rule->changed = true;
    }

    applyRules();
}

void Editor::applyRules()
{
    for (auto* rule : dimRules)
        applyDimRule (*rule);

    for (auto* rule : design->getSwitchRules())
        applySwitchRule (*rule);
}

UIContainer* Editor::containerAt (int parameterIndex) const
{
    const auto found = containers.find (parameterIndex);
    return found != containers.end() ? found->second.get() : nullptr;
}

void Editor::applyDimRule (DimRule& rule)
{
    // Rules unchanged since they were last applied are skipped, so containers are not touched on
    // every tick.
    if (! rule.changed)
        return;

    // Targets are dimmed while the rule is not satisfied; targets without a container are ignored.
    const auto dimmed = ! rule.isSatisfied();

    for (const auto target : rule.targets)
        if (auto* c = containerAt (target))
            c->setDimmed (dimmed);

    rule.changed = false;
}

void Editor::applySwitchRule (SwitchRule& rule)
{
    if (! rule.changed)
        return;

    // Every container of every group is hidden first, so one listed in the chosen group ends up
    // shown even if another group lists it too.
    for (const auto& group : rule.groups)
        for (const auto index : group)
            if (auto* c = containerAt (index))
                c->setVisible (false);

    // A selector outside the groups leaves them all hidden. For example, value 1 with three groups
    // shows groups[1], while -1 or 3 shows none.
    if (rule.currentValue >= 0 && static_cast<size_t> (rule.currentValue) < rule.groups.size())
        for (const auto index : rule.groups[static_cast<size_t> (rule.currentValue)])
            if (auto* c = containerAt (index))
                c->setVisible (true);

    rule.changed = false;
}

void Editor::showPage (int pageIndex)
{
    for (size_t i = 0; i < design->pages.size(); ++i)
    {
        auto* page = design->pages[i];

        // Sections shared by several pages move to the one shown.
        if (static_cast<int> (i) != pageIndex)
            continue;

        for (auto& placement : page->placements)
            if (placement.section != nullptr)
                page->addAndMakeVisible (*placement.section);

        // Lays out the sections just moved into the page.
        page->resized();
    }

    for (size_t i = 0; i < design->pages.size(); ++i)
        design->pages[i]->setVisible (static_cast<int> (i) == pageIndex);
}

void Editor::pageSelected (int pageIndex)
{
    showPage (pageIndex);
    // Stored so a reopened window opens on this page.
    processor.editorPage = pageIndex;
}

void Editor::showControlEditor (std::vector<ControlEditorEntry> entries)
{
    std::vector<ControlEditorParameter::Entry> pairs;

    for (auto& entry : entries)
    {
        if (entry.parameter == nullptr)
            continue;

        // Entries whose parameter has no host parameter are dropped.
        if (auto* hostParameter = processor.parameters.getParameter (entry.parameter->id))
            pairs.emplace_back (hostParameter, std::move (entry));
    }

    // Two rows are all the panel has.
    if (pairs.size() > controlEditorOverlay->rows.size())
        pairs.erase (pairs.begin() + static_cast<std::ptrdiff_t> (controlEditorOverlay->rows.size()), pairs.end());

    if (pairs.empty())
        return;

    auto& overlay = *controlEditorOverlay;
    overlay.entries = pairs;

    // Only rows with an entry are filled and shown; the loop below hides the rest.
    for (auto j = pairs.size(); j-- > 0;)
    {
        overlay.rows[j]->setParameter (pairs[j]);
        overlay.rows[j]->setVisible (true);
    }

    for (auto j = pairs.size(); j < overlay.rows.size(); ++j)
        overlay.rows[j]->setVisible (false);

    overlay.resized();
    overlay.setVisible (true);
    overlay.toFront (true);
    // The first row's field gets the keyboard with its text selected, so typing replaces the
    // value.
    giveKeyboardTo (overlay.rows.front()->valueEditor);
    overlay.rows.front()->valueEditor.selectAll();
}

void Editor::giveKeyboardTo (juce::Component& part)
{
    embeddedKeyboardFocus.grab (part);
}

void Editor::focusOfChildComponentChanged (FocusChangeType)
{
    // Told at once, before the keys that came behind a focus change are handed on.
    if (constructed)
        embeddedKeyboardFocus.focusMoved();
}

void Editor::refreshPresetLists()
{
    header->setPresetList (presetManager->getFilteredPresets());

    // Keeps the selection visible after the list is rebuilt.
    if (presetManager->selectedPreset != nullptr)
        header->presetBrowser->selectPreset (presetManager->selectedPreset);
}

void Editor::collectionSelected (PresetDirectory* collection)
{
    // The collection becomes the manager's filter before the lists are rebuilt from it.
    presetManager->selectedCollection = collection;
    refreshPresetLists();
}

void Editor::presetSelected (Preset* preset)
{
    if (presetManager->loadPreset (preset))
    {
        // On success the browser selects the preset the manager now reports as selected.
        if (presetManager->selectedPreset != nullptr)
            header->presetBrowser->selectPreset (presetManager->selectedPreset);

        return;
    }

    // Taken before the list is put back: selecting the old row reports it again.
    const auto failure = presetManager->lastError;

    // A failure with no message shows nothing.
    if (failure.isEmpty())
        return;

    // The list shows the preset that stays loaded and selected, not the one that failed.
    header->presetBrowser->selectPreset (presetManager->selectedPreset);
    header->presetBrowser->showFailure (failure);
}

bool Editor::savePreset (Preset* preset)
{
    // The browser asked before overwriting. A user preset is saved over its own file.
    if (preset == nullptr)
        return false;

    if (preset->origin != userFileOrigin)
        return savePresetAs (preset->name, preset->categories, true);

    if (! presetManager->savePresetOver (preset, preset->categories))
        return false;

    selectSavedPreset();
    return true;
}

bool Editor::savePresetAs (juce::String name, std::vector<juce::String> categories, bool replaceExisting)
{
    // replaceExisting chooses whether a file of the same name is overwritten or kept.
    if (! presetManager->savePreset (name, categories, replaceExisting ? PresetManager::ExistingFile::replace : PresetManager::ExistingFile::keep))
        return false;

    selectSavedPreset();
    return true;
}

void Editor::selectSavedPreset()
{
    header->setPresetList (presetManager->getFilteredPresets());

    // The file just written, not a factory or default preset that shares its name, nor a
    // user preset whose file name differs from it only in case.
    if (auto* saved = presetManager->findUserPresetByPath (presetManager->lastSavedPath))
    {
        // Loading the current preset only selects it: the saved state is no longer a
        // change to it.
        if (! presetManager->loadPreset (saved) && saved == presetManager->currentPreset)
        {
            presetManager->presetModified = false;
            presetManager->presetNameChanged = true;
        }

        if (presetManager->selectedPreset != nullptr)
            header->presetBrowser->selectPreset (presetManager->selectedPreset);
    }
}

bool Editor::deletePreset (Preset* preset)
{
    if (! presetManager->deletePreset (preset))
        return false;

    // Only a successful deletion lists the presets again.
    header->setPresetList (presetManager->getFilteredPresets());
    return true;
}

void Editor::categoriesChanged (std::vector<juce::String> categories)
{
    presetManager->categoryFilter = std::move (categories);
    refreshPresetLists();
}

void Editor::searchTextChanged (juce::String text)
{
    presetManager->searchText = std::move (text);
    refreshPresetLists();
}

void Editor::favouritesChanged()
{
    refreshPresetLists();
    // The lists are rebuilt first, then the favourites are written.
    presetManager->saveFavourites();
}

void Editor::randomiseParameters()
{
    processor.randomiseParameters();
}

void Editor::undo()
{
    // Guarded, so a click with nothing to undo does nothing.
    if (processor.undoManager.canUndo())
        processor.undoManager.undo();
}

void Editor::redo()
{
    if (processor.undoManager.canRedo())
        processor.undoManager.redo();
}

void Editor::overlayHidden()
{
    // Favourites go back to what the processor holds, and the lists are shown again with them.
    processor.restoreFavourites();
    refreshPresetLists();
}
