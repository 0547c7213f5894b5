#pragma once

#include <string>
#include <vector>

/** The texts of the product's choice parameters. Each function answers the text at a
    position (a ValueToText); a position outside the list answers the nearest end.
    The texts are constants made on first use. [any thread] */

/** Scale: "Chromatic", "Major", ... "Minor Pentatonic"; also the scale table's keys. */
std::string scaleName (int position);
/** Key: "C", "C#/Db", ... "B". */
std::string keyName (int position);
/** VoicenPitchShiftingMode: "Transpose", "Flatten". */
std::string pitchShiftingModeName (int position);
/** MidiPolyMode: "Mono", "Poly". */
std::string polyModeName (int position);
/** SlideMode: "Absolute", "Relative". */
std::string slideModeName (int position);
/** DispatchMode: "Diverge", "Converge", "Random". */
std::string divergeModeName (int position);
/** ArpSyncMode and the LFOs' SyncMode: "Free", "Sync", "Beat". */
std::string rateModeName (int position);
/** SequencerMotionMode: "Sync", "Beat", "Note Jump", "Note Reset". */
std::string clockModeName (int position);
/** SequencerStepsPerBeat: "Off", "4 bars", ... "1/128". */
std::string syncDivisionName (int position);

/** The names of the arpeggiator's play-mode patterns in position order: the labels of
    ArpPlayMode. */
std::vector<std::string> arpPatternNames();
