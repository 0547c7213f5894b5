#pragma once

/** What control a design entry becomes; the builder makes the container of each kind,
    written ControlKind::Slider and so on.
    NoControl and every value outside Slider..SampleView make none. */
enum class ControlKind : int
{
    NoControl = -1,
    Slider = 0,
    DoubleSlider = 1,
    Knob = 2,
    WaveformKnob = 3,
    OnOff = 4,
    OnOffGroup = 5,
    BitFlagsGroup = 6,
    SimpleButton = 7,
    XYControl = 8,
    KestrumXYControl = 9,
    XYMidi = 10,
    Filter = 11,
    DoubleFilter = 12,
    Radio = 13,
    PeakMeter = 14,
    LED = 15,
    DropdownList = 16,
    MultiOscilloscope = 17,
    SpallatorView = 18,
    StepSequencer = 19,
    CurveSequencer = 20,
    WaveshaperView = 21,
    PhaserView = 22,
    Mutable = 23,
    ADSR = 24,
    LumivexView = 25,
    WavetableView = 26,
    TableWaveshaperView = 27,
    SimpleCurve = 28,
    CompressorView = 29,
    MultibandCompressor = 30,
    DoubleCompressorView = 31,
    SampleView = 32
};
