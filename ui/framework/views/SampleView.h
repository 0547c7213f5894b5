#pragma once

#include "ui/framework/views/SampleViews.h"
#include "ui/framework/views/ZoomAndPanView.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Who takes the audio files dropped on a sample view. */
class SampleFileDelegate
{
public:
    virtual ~SampleFileDelegate() = default;

    /** Asked on drop, with the reader of the dropped file; the reader stays the view's. */
    virtual bool acceptsReader (juce::AudioFormatReader* reader) = 0;
    /** The dropped file's reader, once accepted; the delegate owns it from here. */
    virtual void readerDropped (std::unique_ptr<juce::AudioFormatReader> reader) = 0;
};

/** The zoomable view of a sample: its window of waveforms and cursors, and a target for
    audio files. While a file is dragged over it the view answers from the file's name
    alone; on drop it opens only a regular file within the size limit and hands its reader
    to the file delegate, or says in a short message why it did not. [message thread] */
class SampleView final : public ZoomAndPanView, public juce::FileDragAndDropTarget
{
public:
    explicit SampleView (SampleControlViewDelegate* delegate);
    ~SampleView() override;

    void zoomStarted() override;
    void zoomEnded() override;
    void visibleRangeChanged (float start, float end, float anchor) override;

    /** The file patterns of every registered format, as "*.wav,*.bwf,...". */
    juce::String getAudioFileWildcard() const;

    /** The waveforms shown backwards or forwards. */
    void applyLinkedValue0 (bool reversed);
    /** Cursor 0 and the highlight's start, 0..1. */
    void applyLinkedValue2 (float v);
    /** Cursor 1 and the highlight's end, 0..1. */
    void applyLinkedValue3 (float v);
    /** Cursor 2, 0..1. */
    void applyLinkedValue4 (float v);

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** The largest file a drop opens. */
    static constexpr juce::int64 maxDroppedFileBytes = 256 * 1024 * 1024;

    /** Not owned; without one no file is wanted. */
    SampleFileDelegate* fileDelegate = nullptr;
    std::unique_ptr<SampleWindow> window;
    juce::AudioFormatManager formatManager;
    bool dragHighlight = false;
    bool resetZoomPending = false;
    /** Why the last drop was refused, naming the file; empty after the next drag or
        click. */
    juce::String dropMessage;

private:
    /** The reader of file from the first registered format of its extension that reads
        it; null, with the reason in dropMessage, when none does. */
    std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::File& file);
    void refuse (const juce::File& file, const juce::String& reason);
    void clearMessage();
    void setCursor (size_t index, float position);
    void markWaveforms (bool rebuild);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleView)
};
