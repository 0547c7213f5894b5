/*
 * Hosts a zoomable SampleWindow and passes zoom, range and linked values on to its waveforms and
 * cursor controls, with waveform changes flagged through markWaveforms. It also takes dropped
 * audio files. A drop opens the first dropped file through DroppedFile and tries the registered
 * formats in order. It hands a reader to fileDelegate only once acceptsReader agrees. Each refusal
 * leaves a one-line reason in dropMessage, drawn over the window until the next drag or click.
 */
#include "ui/framework/views/SampleView.h"

#include "ui/framework/look/UIMetrics.h"
#include "ui/framework/views/DroppedFile.h"

namespace
{
const juce::Colour highlightColour = juce::Colour (0xffeee2df).withAlpha (static_cast<juce::uint8> (0x0d));
const juce::Colour messageColour (0xffeee2df);
constexpr int messageLines = 3;
constexpr juce::int64 bytesPerMiB = 1024 * 1024;
constexpr float messageInsetMargins = 4.0f;

enum CursorIndex : size_t
{
    highlightStartCursor = 0,
    highlightEndCursor = 1,
    regionStartCursor = 2
};
} // namespace

SampleView::SampleView (SampleControlViewDelegate* delegate)
    : window (std::make_unique<SampleWindow> (delegate))
{
    content = window.get();
    addAndMakeVisible (*window);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    formatManager.registerBasicFormats();
}

SampleView::~SampleView()
{
    // window is destroyed after this body runs, so content is cleared first and does not outlive
    // it.
    content = nullptr;
}

void SampleView::zoomStarted()
{
    window->controlView->showAnchor = true;
    window->controlView->repaint();
}

void SampleView::zoomEnded()
{
    window->controlView->showAnchor = false;
    window->controlView->repaint();
}

void SampleView::visibleRangeChanged (float start, float end, float anchor)
{
    for (auto& waveform : window->waveforms)
    {
        waveform->rangeStart = start;
        waveform->rangeEnd = end;
    }

    markWaveforms (true);
    window->controlView->anchorPosition = anchor;
    window->controlView->repaint();
}

void SampleView::markWaveforms (bool rebuild)
{
    for (auto& waveform : window->waveforms)
    {
        if (rebuild)
        {
            // A rebuild updates the envelope at once and also flags it; every waveform is flagged
            // for repaint either way.
            waveform->rebuildEnvelope();
            waveform->rebuildPending = true;
        }

        waveform->repaintPending = true;
    }
}

juce::String SampleView::getAudioFileWildcard() const
{
    juce::String wildcard;

    for (int i = 0; i < formatManager.getNumKnownFormats(); ++i)
        for (const auto& extension : formatManager.getKnownFormat (i)->getFileExtensions())
            wildcard << "*" << extension << ",";

    // Extensions come with their dot, giving "*.wav," per extension. The last comma is dropped,
    // and with no formats the result is empty.
    return wildcard.dropLastCharacters (1);
}

void SampleView::applyLinkedValue0 (bool reversed)
{
    for (auto& waveform : window->waveforms)
        waveform->reversed = reversed;

    markWaveforms (true);
}

void SampleView::setCursor (size_t index, float position)
{
    auto& controls = *window->controlView;

    if (index < controls.cursors.size())
        controls.cursors[index]->position = position;

    // Lays out the cursors again even when the index is out of range and nothing moved.
    controls.resized();
}

void SampleView::applyLinkedValue2 (float v)
{
    setCursor (highlightStartCursor, v);

    for (auto& waveform : window->waveforms)
        waveform->highlightStart = v;

    markWaveforms (false);
}

void SampleView::applyLinkedValue3 (float v)
{
    setCursor (highlightEndCursor, v);
    window->controlView->repaint();

    for (auto& waveform : window->waveforms)
        waveform->highlightEnd = v;

    markWaveforms (false);
}

void SampleView::applyLinkedValue4 (float v)
{
    setCursor (regionStartCursor, v);
    window->controlView->repaint();
}

void SampleView::mouseDown (const juce::MouseEvent& event)
{
    clearMessage();
    // Any click first clears the refusal message, then goes on to the base's handling.
    ZoomAndPanView::mouseDown (event);
}

void SampleView::paint (juce::Graphics& g)
{
    if (dragHighlight)
        g.fillAll (highlightColour);
}

void SampleView::paintOverChildren (juce::Graphics& g)
{
    if (dropMessage.isEmpty() || getWidth() <= 0 || getHeight() <= 0)
        return;

    g.setColour (messageColour);
    g.setFont (getUIFont (*this));
    const auto inset = static_cast<int> (messageInsetMargins * scaledSmallMargin (*this));
    // Draws at most three lines, inset four small margins from each edge and centred over the
    // waveforms.
    g.drawFittedText (dropMessage, getLocalBounds().reduced (inset), juce::Justification::centred, messageLines);
}

void SampleView::clearMessage()
{
    if (dropMessage.isNotEmpty())
    {
        dropMessage.clear();
        repaint();
    }
}

void SampleView::refuse (const juce::File& file, const juce::String& reason)
{
    // For example, a file over the limit reads "name.wav is larger than 256 MiB".
    dropMessage = file.getFileName() + " " + reason;
    repaint();
}

bool SampleView::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Only the name counts here: opening every file dragged across the view could block
    // on a pipe or read a whole disk image just to answer a hover.
    if (fileDelegate == nullptr || files.isEmpty())
        return false;

    return formatManager.findFormatForFileExtension (juce::File (files[0]).getFileExtension()) != nullptr;
}

void SampleView::fileDragEnter (const juce::StringArray&, int, int)
{
    dropMessage.clear();
    dragHighlight = true;
    repaint();
}

void SampleView::fileDragExit (const juce::StringArray&)
{
    dragHighlight = false;
    repaint();
}

std::unique_ptr<juce::AudioFormatReader> SampleView::readerFor (const juce::File& file)
{
    for (int i = 0; i < formatManager.getNumKnownFormats(); ++i)
    {
        auto* format = formatManager.getKnownFormat (i);

        if (! format->canHandleFile (file))
            continue;

        // The file is opened again for each format that claims its extension; a refusal from
        // DroppedFile ends the search at once.
        auto opening = DroppedFile::open (file, maxDroppedFileBytes);

        switch (opening.outcome)
        {
            case DroppedFile::Outcome::opened:
                break;
            case DroppedFile::Outcome::notRegular:
                refuse (file, "is not a file");
                return nullptr;
            case DroppedFile::Outcome::tooLarge:
                refuse (file, "is larger than " + juce::String (maxDroppedFileBytes / bytesPerMiB) + " MiB");
                return nullptr;
            case DroppedFile::Outcome::unopenable:
                refuse (file, "cannot be opened");
                return nullptr;
        }

        // The reader takes the stream when it reads it; otherwise the stream stays ours.
        if (std::unique_ptr<juce::AudioFormatReader> reader{ format->createReaderFor (opening.stream.get(), false) })
        {
            // On success the reader owns the stream, so ownership is released. On failure, opening
            // still owns the stream and frees it before the next format is tried.
            opening.stream.release();
            return reader;
        }
    }

    // Reached when no format claims the extension, or when none of those that do can read the
    // file.
    refuse (file, "is not an audio file this view reads");
    return nullptr;
}

void SampleView::filesDropped (const juce::StringArray& files, int, int)
{
    // The highlight ends on every drop, even one that is then ignored.
    dragHighlight = false;
    repaint();

    if (fileDelegate == nullptr || files.isEmpty())
        return;

    const juce::File file (files[0]);
    auto reader = readerFor (file);

    if (reader == nullptr)
        return;

    // A refused reader is destroyed on return; an accepted one is moved to the delegate.
    if (! fileDelegate->acceptsReader (reader.get()))
    {
        refuse (file, "was not taken");
        return;
    }

    fileDelegate->readerDropped (std::move (reader));
}
