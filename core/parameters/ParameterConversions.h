#pragma once

#include <string>

class Parameter;

/** The pitch-class name and octave of a MIDI note: 60 is "C4", 63 "D#4", 38 "D2". */
std::string noteName (int note);

/** The position of p's choice list nearest to value, as a float. When the choice at
    hint already equals value, hint itself; otherwise the list is scanned from the start
    until the distance stops shrinking (the lists are monotonic), the earlier position
    winning a tie. A non-finite value gives p's default position. [any thread] */
float quantiseToChoices (const Parameter& p, float value, float hint) noexcept;
