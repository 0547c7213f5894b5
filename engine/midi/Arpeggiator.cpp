/*
 * Builds and plays arpeggios from the held notes. regenerate copies the held notes (sorted,
 * shuffled or in pressed order), builds a pass with its octave copies, reorders it by the
 * pattern's kind through the StepWriter helpers, then reverses and bounces it if asked.
 * processTriggers turns each clock trigger that passes the chance draw into a step, and ages the
 * sounding notes so each is released after the gate length. ArpStage passes parameter changes from
 * any thread through atomics and a bit mask, applies them at the start of a block, and regenerates
 * only when a setting that shapes the sequence changed.
 */
#include "engine/midi/Arpeggiator.h"

#include "core/parameters/ParameterIndex.h"
#include "core/processing/TimeUnits.h"
#include "engine/midi/ChanceDraw.h"
#include "engine/midi/SafeConversions.h"

#include <algorithm>
#include <cmath>

namespace
{
using TimeUnits::millisecondsPerSecond;
using TimeUnits::secondsPerMinute;
constexpr int semitonesPerOctave = 12;
constexpr int lowestVelocity = 1;
constexpr int highestVelocity = 127;
// The floor of the gate fraction, so a note always lasts at least 1% of a step.
constexpr double shortestGate = 0.01;
constexpr double percent = 100.0;

/** The sequence rules that need their own handling. */
enum Kind : int
{
    // Kind 1 and every value not listed here fall to the default in reorder, which plays the pass
    // in order; every kind but pressedOrder sorts the notes first.
    pressedOrder = 0,
    converge = 2,
    walk = 3,
    climb = 4,
    pinky = 5,
    thumb = 6,
    tranceGroups = 7,
    tranceClimb = 8,
    tessaly = 9,
    brondel = 10,
    continueKind = 11,
    ovalle = 12,
    gratitude = 13,
    quintavo = 14,
    randomStep = 15,
    randomOther = 16,
    randomOnce = 17
};

// These two kinds shuffle the sorted notes at generation time; randomStep keeps the sorted order
// and instead picks a random step each time a new step is played.
bool isShuffled (int kind) noexcept
{
    return kind == randomOther || kind == randomOnce;
}

/** Appends steps of the pass by index, refusing once the sequence is full. */
class StepWriter
{
public:
    // Holds references only, so it must not outlive the pass or the sequence it writes.
    StepWriter (const std::vector<VarnokDSP::ArpStep>& source, std::vector<VarnokDSP::ArpStep>& destination) noexcept
        : pass (source)
        , steps (destination)
    {
    }

    /** false when the sequence is full, which ends any rule. */
    bool take (int index) noexcept
    {
        // Every rule stops as soon as this returns false, so maxSteps is where any sequence is
        // cut.
        if (steps.size() >= static_cast<size_t> (VarnokDSP::Arpeggiator::maxSteps))
            return false;

        steps.push_back (pass[static_cast<size_t> (index)]);
        return true;
    }

    int size() const noexcept { return static_cast<int> (pass.size()); }

private:
    const std::vector<VarnokDSP::ArpStep>& pass;
    std::vector<VarnokDSP::ArpStep>& steps;
};

/** Indices from a start by a repeating cycle of moves while they stay inside 0..n-1. */
template <size_t cycleLength>
void walkCycle (StepWriter& w, int start, const std::array<int, cycleLength>& moves) noexcept
{
    const int n = w.size();
    size_t move = 0;

    // Example for quintavo with n = 5: 0, 1, 4, 3, 2, 4, 1, 2, then +3 gives 5 and the walk ends.
    for (int t = start; t >= 0 && t <= n - 1; t += moves[move], move = (move + 1) % cycleLength)
        if (! w.take (t))
            return;
}

/** Indices from 0 by a repeating cycle of moves; ends right after n-1 is taken or before an index ≥ n. */
template <size_t cycleLength>
void climbCycle (StepWriter& w, const std::array<int, cycleLength>& moves) noexcept
{
    const int n = w.size();
    size_t move = 0;

    // Example for walk ({2, -1}) with n = 5: 0, 2, 1, 3, 2, 4, ending on 4; continueKind ({2, 2,
    // -3}) with n = 6 gives 0, 2, 4, 1, 3, 5.
    for (int t = 0; t >= 0 && t < n; t += moves[move], move = (move + 1) % cycleLength)
        if (! w.take (t) || t == n - 1)
            return;
}

void convergeSteps (StepWriter& w) noexcept
{
    // Example with n = 5: 0, 4, 1, 3, 2; the check against high skips taking the middle index a
    // second time.
    for (int low = 0, high = w.size() - 1; low <= high; ++low, --high)
        if (! w.take (low) || (high != low && ! w.take (high)))
            return;
}

void climbGroups (StepWriter& w) noexcept
{
    const int n = w.size();

    // Runs of three starting at each index in turn: with n = 4 it gives 0, 1, 2, 1, 2, 3 and stops
    // on the last index.
    for (int groupStart = 0;; ++groupStart)
        for (int t = groupStart; t < groupStart + 3; ++t)
            if (t >= n || ! w.take (t) || t == n - 1)
                return;
}

// Pairs the fixed index with each index from first to last; pinky with n = 4 gives 0, 3, 1, 3, 2,
// 3, and thumb gives 0, 1, 0, 2, 0, 3.
void alternateWith (StepWriter& w, int fixed, int first, int last, bool fixedFirst) noexcept
{
    for (int k = first; k <= last; ++k)
    {
        const int a = fixedFirst ? fixed : k;
        const int b = fixedFirst ? k : fixed;

        if (! w.take (a) || ! w.take (b))
            return;
    }
}

// Before each step from v up, replays steps 0..v-1: with v = 2 and n = 5 it gives 0, 1, 2, 0, 1,
// 3, 0, 1, 4.
void tranceSteps (StepWriter& w, int v) noexcept
{
    for (int k = v; k < w.size(); ++k)
    {
        for (int g = 0; g < v; ++g)
            if (! w.take (g))
                return;

        if (! w.take (k))
            return;
    }
}

void tranceClimbSteps (StepWriter& w, int v) noexcept
{
    // Group sizes below 2 would walk in place for ever; the sequence's capacity and i ≥ 0 end them.
    for (int i = v, j = 0; i >= 0 && i < w.size(); j = (j + 1) % (v + 1))
    {
        // Each group starts on step 0, which also moves i back by one. With v = 2 and n = 5 the
        // trace is 0, 1, 2, 0, 2, 3, 0, 3, 4, after which i reaches 5 and the loop ends.
        if (! w.take (j == 0 ? 0 : i))
            return;

        i += j == 0 ? -1 : 1;
    }
}

void tessalySteps (StepWriter& w) noexcept
{
    const int n = w.size();
    const std::array<int, 4> offsets{ 2, 3, 1, 0 };

    for (int p = 0;; ++p)
    {
        bool tookLast = false;

        for (const auto offset : offsets)
        {
            // The clamp keeps small passes in range: with n = 2 the first group is 1, 1, 1, 0 and,
            // having reached the last index, it ends there.
            const int t = std::min (offset + p, n - 1);
            tookLast = tookLast || t == n - 1;

            if (! w.take (t))
                return;
        }

        // The sequence ends after the whole group that reached the last index: with n = 5 it is 2,
        // 3, 1, 0, 3, 4, 2, 1.
        if (tookLast)
            return;
    }
}

void brondelSteps (StepWriter& w) noexcept
{
    const int n = w.size();
    constexpr int lastLeadIn = 3;
    int k = 0;

    // The lead-in alternates steps 0 and 1 until k reaches 3 or the last index. With n = 6 it is
    // 0, 1, 0, 1, and the walk from 3 then adds 3, 1, 4, 2, 5, 3.
    for (;; ++k)
    {
        if (! w.take (k % 2))
            return;

        if (k == n - 1 || k == lastLeadIn)
            break;
    }

    walkCycle<2> (w, k, { -2, 3 });
}

void ovalleSteps (StepWriter& w) noexcept
{
    const int top = w.size() - 1;
    const int m = top;
    const std::array<int, 2> moves{ 2, -1 };
    size_t move = 0;

    // Each visited step is followed by the top step: with n = 4 it gives 0, 3, 2, 3, 1, 3. reorder
    // only calls this when n is at least 2.
    for (int v = 0; v >= 0 && v <= m - 1; v += moves[move], move = (move + 1) % moves.size())
        if (! w.take (v) || ! w.take (top))
            return;
}
} // namespace

namespace VarnokDSP
{
// The reserved sizes match the limits checked before each push_back: maxSteps in StepWriter::take,
// maxInputNotes in copySortedInput, and maxPlayedNotes in advanceStep.
Arpeggiator::Arpeggiator (std::vector<ArpPattern> patternTable)
    : patterns (std::move (patternTable))
{
    steps.reserve (static_cast<size_t> (maxSteps));
    currentStepNotes.reserve (static_cast<size_t> (maxPlayedNotes));
    soundingNotes.reserve (static_cast<size_t> (maxPlayedNotes));
    inputNotes.reserve (static_cast<size_t> (maxInputNotes));
    stepNotes.reserve (static_cast<size_t> (maxPassNotes));
    passSteps.reserve (static_cast<size_t> (maxPassNotes));
}

uint32_t Arpeggiator::shuffleSeed() noexcept
{
    // Two draws fill the generator's seed beyond the source's fifteen bits.
    const auto high = static_cast<uint32_t> (random->next());
    return (high << 15) ^ static_cast<uint32_t> (random->next());
}

const ArpPattern* Arpeggiator::currentPattern() const noexcept
{
    if (patterns.empty())
        return nullptr;

    // An index outside the table picks the nearest end of it, so -3 picks the first pattern and 99
    // the last.
    return &patterns[static_cast<size_t> (std::clamp (patternIndex, 0, static_cast<int> (patterns.size()) - 1))];
}

void Arpeggiator::regenerate() noexcept
{
    // Cleared first, so with no input, no held notes or an empty table the sequence stays empty
    // and advanceStep plays nothing.
    steps.clear();
    const auto* pattern = currentPattern();

    if (input == nullptr || input->notes.empty() || pattern == nullptr)
        return;

    // The pattern's flag and the user's toggle are ORed, so setting both does not cancel them out.
    const bool descending = (pattern->flags & ArpPattern::descendingFlag) != 0 || reverse;
    const bool bounces = (pattern->flags & ArpPattern::bounceFlag) != 0 || forwardBackward;

    copySortedInput (pattern->kind);
    buildPass();
    reorder (pattern->kind, pattern->variant);

    // Reversing comes before bouncing, so the bounce mirrors the reversed order.
    if (descending)
        std::reverse (steps.begin(), steps.end());

    if (bounces)
        bounce();
}

void Arpeggiator::copySortedInput (int kind) noexcept
{
    inputNotes.clear();

    for (const auto& note : input->notes)
    {
        // Past 128, the notes later in the input are left out.
        if (inputNotes.size() >= static_cast<size_t> (maxInputNotes))
            break;

        inputNotes.push_back (note);
    }

    if (kind != pressedOrder)
    {
        // Insertion sort: stable, so equal note numbers keep their pressed order, and it never allocates.
        for (size_t i = 1; i < inputNotes.size(); ++i)
            for (size_t j = i; j > 0 && inputNotes[j - 1].note > inputNotes[j].note; --j)
                std::swap (inputNotes[j - 1], inputNotes[j]);
    }

    // The shuffle starts from the sorted order, so the same seed and the same held notes give the
    // same shuffle.
    if (isShuffled (kind))
    {
        std::mt19937 generator (shuffleSeed());
        std::shuffle (inputNotes.begin(), inputNotes.end(), generator);
    }
}

void Arpeggiator::buildPass() noexcept
{
    stepNotes.clear();
    passSteps.clear();

    const auto passSize = static_cast<int> (inputNotes.size());
    // The range is clamped to 0..maxOctaveRange, giving octaves + 1 copies; 3 notes with a range
    // of 2 make 9 notes.
    const auto octaves = static_cast<int> (std::clamp<int64_t> (octaveRange, 0, maxOctaveRange));

    for (int k = 0; k <= octaves; ++k)
    {
        const auto firstNote = static_cast<int> (stepNotes.size());

        for (auto note : inputNotes)
        {
            // Only the transposed copies reset offset, order and released; the k = 0 copy keeps
            // the held notes' values.
            if (k > 0)
            {
                note.note += static_cast<unsigned> (semitonesPerOctave * k);
                note.offset = 0;
                note.order = 0;
                note.released = false;
            }

            stepNotes.push_back (note);
        }

        // Chord mode makes one step per octave covering the whole pass, so 3 notes with a range of
        // 1 give 2 steps of 3 notes each; the reordering then works on those 2 steps.
        if (chordMode)
            passSteps.push_back ({ firstNote, passSize });
        else
            for (int i = 0; i < passSize; ++i)
                passSteps.push_back ({ firstNote + i, 1 });
    }
}

void Arpeggiator::reorder (int kind, int variant) noexcept
{
    StepWriter w (passSteps, steps);
    // n counts the steps of the pass, which is not the number of notes when chord mode is on.
    const int n = w.size();
    const auto allSteps = [&w, n]
    {
        for (int i = 0; i < n; ++i)
            if (! w.take (i))
                return;
    };

    switch (kind)
    {
        case converge: convergeSteps (w); break;
        case walk: climbCycle<2> (w, { 2, -1 }); break;
        case climb: climbGroups (w); break;
        case pinky:
            // With a single step alternateWith would take nothing, so the plain order keeps the
            // sequence from being empty.
            if (n >= 2)
                alternateWith (w, n - 1, 0, n - 2, false);
            else
                allSteps();
            break;
        case thumb:
            if (n >= 2)
                alternateWith (w, 0, 1, n - 1, true);
            else
                allSteps();
            break;
        case tranceGroups:
            // The variant must lie in 0..n-1; any other value plays the pass in order.
            if (n > variant && variant >= 0)
                tranceSteps (w, variant);
            else
                allSteps();
            break;
        case tranceClimb:
            if (n > variant && variant >= 0)
                tranceClimbSteps (w, variant);
            else
                allSteps();
            break;
        case tessaly: tessalySteps (w); break;
        case brondel: brondelSteps (w); break;
        case continueKind: climbCycle<3> (w, { 2, 2, -3 }); break;
        case ovalle:
            if (n >= 2)
                ovalleSteps (w);
            else
                allSteps();
            break;
        case gratitude:
            // Starting at 1 would take nothing with a single step, so that case plays the pass in
            // order instead.
            if (n >= 2)
                walkCycle<6> (w, 1, { 2, 1, -3, 1, -2, 2 });
            else
                allSteps();
            break;
        case quintavo: walkCycle<6> (w, 0, { 1, 3, -1, -1, 2, -3 }); break;
        default: allSteps(); break;
    }
}

void Arpeggiator::bounce() noexcept
{
    const auto count = static_cast<int> (steps.size());

    // Appends from the second-last step back to the second, so the turning points are not
    // repeated: 0, 1, 2, 3 becomes 0, 1, 2, 3, 2, 1. Sequences of one or two steps are left as
    // they are.
    for (int i = count - 2; i >= 1 && steps.size() < static_cast<size_t> (maxSteps); --i)
        steps.push_back (steps[static_cast<size_t> (i)]);
}

void Arpeggiator::updateStepLength() noexcept
{
    using SafeConversions::isUsablePositive;

    // A tempo, rate or steps-per-beat that cannot be used keeps the last usable length.
    if (synced)
    {
        // Example: 120 BPM at 48000 Hz with 4 steps per beat gives 60 / 120 * 48000 / 4 = 6000
        // samples.
        if (isUsablePositive (tempo) && isUsablePositive (stepsPerBeat) && isUsablePositive (sampleRate))
            stepLength = SafeConversions::floorSaturated<uint64_t> (secondsPerMinute / tempo * sampleRate / stepsPerBeat);
    }
    else if (isUsablePositive (periodMs) && isUsablePositive (sampleRate))
    {
        // Example: 250 ms at 48000 Hz gives 12000 samples.
        stepLength = SafeConversions::truncateSaturated<uint64_t> (static_cast<double> (periodMs) / millisecondsPerSecond * sampleRate);
    }
}

bool Arpeggiator::passesChance() noexcept
{
    return passesChanceDraw (chance, *random);
}

void Arpeggiator::processTriggers (float* triggers, int count) noexcept
{
    updateStepLength();
    // Example: a 6000-sample step with a gate of 0.5 releases notes after 3000 samples; a gate set
    // directly below 0.01 still counts as 0.01 here.
    const double gateLength = static_cast<double> (stepLength) * std::max (gate, shortestGate);

    for (int i = 0; i < count; ++i)
    {
        // A trigger that fails the chance draw is zeroed, so the buffer ends up holding only the
        // triggers that played a step.
        if (triggers[i] > 0.0f)
        {
            if (passesChance())
                advanceStep (i);
            else
                triggers[i] = 0.0f;
        }

        for (auto& played : soundingNotes)
        {
            if (! played.active)
                continue;

            // Aging runs after the trigger on the same sample, so a note started at sample 0 with
            // a gate of 3000 samples is released at sample 2999.
            ++played.age;

            if (static_cast<double> (played.age) >= gateLength)
                releaseNote (played, i);
        }
    }

    // Released notes are only marked inactive inside the loop and removed once here, so the loop
    // never erases from the vector it walks.
    soundingNotes.erase (std::remove_if (soundingNotes.begin(), soundingNotes.end(), [] (const PlayedNote& p)
                                         { return ! p.active; }),
                         soundingNotes.end());
}

void Arpeggiator::advanceStep (int sampleIndex) noexcept
{
    if (input == nullptr || input->notes.empty())
        return;

    // The current step's notes are replayed until repeatCount triggers have used them; with a
    // repeat of 2 the steps go 0, 0, 1, 1.
    if (repeatCounter >= repeatCount)
    {
        repeatCounter = 0;
        const auto n = static_cast<int> (steps.size());
        // The sequence may have shrunk since the last step, so position is wrapped into 0..n-1: 7
        // with n = 5 becomes 2, and a negative value also wraps.
        position = n > 0 ? ((position % n) + n) % n : 0;

        currentStepNotes.clear();
        const auto* pattern = currentPattern();
        const int kind = pattern != nullptr ? pattern->kind : pressedOrder;

        if (n > 0)
        {
            int stepIndex = position;

            if (kind == randomStep)
                stepIndex = n >= 2 ? random->next() % n : 0;

            const auto& step = steps[static_cast<size_t> (stepIndex)];
            const auto* notes = notesOf (step);

            for (int k = 0; k < step.noteCount && currentStepNotes.size() < static_cast<size_t> (maxPlayedNotes); ++k)
                currentStepNotes.push_back ({ notes[k], 0, true });
        }

        // When the step just chosen is the last of the sequence, the notes are reshuffled for the
        // next cycle. The chosen notes were already copied into currentStepNotes, so regenerating
        // does not change what plays now.
        if (kind == randomOther && position + 1 >= n)
            regenerate();

        ++position;
    }

    // Velocities are clamped to 1..127, so a step never sends a velocity of 0.
    for (const auto& played : currentStepNotes)
        output.addNote (played.source.note,
                        std::clamp (played.source.velocity, lowestVelocity, highestVelocity),
                        played.source.channel,
                        sampleIndex);

    // A sounding note with the same note number is dropped without a release of its own, so a
    // retriggered note keeps one entry with a fresh age.
    for (const auto& played : currentStepNotes)
        soundingNotes.erase (std::remove_if (soundingNotes.begin(),
                                             soundingNotes.end(),
                                             [&played] (const PlayedNote& p)
                                             { return p.source.note == played.source.note; }),
                             soundingNotes.end());

    for (const auto& played : currentStepNotes)
        if (soundingNotes.size() < static_cast<size_t> (maxPlayedNotes))
            soundingNotes.push_back (played);

    // Counted after playing, so with a repeat of 1 every trigger moves on to a new step.
    ++repeatCounter;
}

void Arpeggiator::releaseNote (PlayedNote& playedNote, int sampleIndex) noexcept
{
    output.addRelease (playedNote.source, sampleIndex);
    playedNote.active = false;
}

void Arpeggiator::releaseAllNotes (int sampleIndex) noexcept
{
    for (auto& played : soundingNotes)
        if (played.active)
            releaseNote (played, sampleIndex);

    soundingNotes.clear();
}
} // namespace VarnokDSP

//==============================================================================
ArpStage::ArpStage (std::vector<ArpPattern> patternTable)
    : arpeggiator (std::make_unique<VarnokDSP::Arpeggiator> (std::move (patternTable)))
{
    // Only values whose bit is set in pendingRoles are ever read.
    for (auto& value : pendingValues)
        value.store (0.0f);
}

ArpStage::~ArpStage() = default;

void ArpStage::prepare (double sampleRate)
{
    SyncStage::prepare (sampleRate);
    arpeggiator->prepare (1, sampleRate);
}

void ArpStage::updateTransport (const TransportPosition& transportPosition, const TransportState& transportState) noexcept
{
    SyncStage::updateTransport (transportPosition, transportState);
    // updateStepLength reads this tempo at the next processTriggers.
    arpeggiator->tempo = transportPosition.tempo;
}

void ArpStage::setParameter (int parameterIndex, float value) noexcept
{
    const int role = roleOf (parameterIndex);

    if (role < 0 || role >= numRoles)
        return;

    if (role == syncModeRole)
    {
        // The sync mode skips the hand-over and is rounded at once: 1.4 stores 1.
        rateMode.store (SafeConversions::roundSaturated<int> (value));
        return;
    }

    pendingValues[static_cast<size_t> (role)].store (value, std::memory_order_relaxed);
    // The value is stored before its bit is set with release, so the acquire exchange in
    // takeParameterChanges sees it; several changes before a block leave the last value.
    pendingRoles.fetch_or (1u << role, std::memory_order_release);
}

void ArpStage::takeParameterChanges() noexcept
{
    // Clearing every bit in one exchange means a change made after this point waits for the next
    // block.
    const auto changedRoles = pendingRoles.exchange (0, std::memory_order_acquire);

    if (changedRoles == 0)
        return;

    const auto& a = *arpeggiator;
    // A snapshot of the settings that shape the sequence; gate and repeat changes never
    // regenerate.
    const auto before = std::make_tuple (a.patternIndex, a.octaveRange, a.chordMode, a.reverse, a.forwardBackward);

    for (int role = 0; role < numRoles; ++role)
        if ((changedRoles & (1u << role)) != 0)
            apply (role, pendingValues[static_cast<size_t> (role)].load (std::memory_order_relaxed));

    if (before != std::make_tuple (a.patternIndex, a.octaveRange, a.chordMode, a.reverse, a.forwardBackward))
        arpeggiator->regenerate();
}

void ArpStage::apply (int role, float value) noexcept
{
    using SafeConversions::roundSaturated;
    auto& a = *arpeggiator;

    switch (role)
    {
        // The parameter is in percent: 50 becomes 0.5, and anything below 1% becomes 0.01.
        case gateRole: a.gate = std::max (static_cast<double> (value) / percent, shortestGate); break;
        case playModeRole: a.patternIndex = roundSaturated<int> (value); break;
        case octaveRangeRole: a.octaveRange = roundSaturated<int64_t> (value); break;
        case repeatRole: a.repeatCount = roundSaturated<int> (value); break;
        // The toggles round first, so 0.4 is off and 0.6 is on.
        case chordModeRole: a.chordMode = roundSaturated<int> (value) != 0; break;
        case reverseRole: a.reverse = roundSaturated<int> (value) != 0; break;
        case forwardBackwardRole: a.forwardBackward = roundSaturated<int> (value) != 0; break;
        default: break;
    }
}

void ArpStage::notesChanged (NotesState& heldNotes, bool restart) noexcept
{
    auto& a = *arpeggiator;
    // The arpeggiator keeps this pointer to the held notes, so they must stay alive while it
    // plays.
    a.input = &heldNotes;
    a.output.keyboardCurve = heldNotes.keyboardCurve;
    a.output.dispatchCurve = heldNotes.dispatchCurve;
    a.output.dispatchProvider = heldNotes.dispatchProvider;
    // Regenerated before releasing, so with no held notes the sequence is already empty when every
    // note is released.
    a.regenerate();

    if (heldNotes.notes.empty())
        a.releaseAllNotes (0);

    if (restart)
    {
        a.position = 0;
        // A repeat counter above every repeat value makes the next trigger play step 0 anew
        // instead of repeating the current step.
        a.repeatCounter = VarnokDSP::Arpeggiator::restartRepeatCounter;
        clock->sampleCounter = 0;
    }
}

void ArpStage::process (int count, int startOffset) noexcept
{
    // A negative count becomes 0.
    count = std::clamp (count, 0, ProcessBlock::maxBlockSize);
    takeParameterChanges();
    // The clock runs every block whether or not the arpeggiator is on; the triggers are only
    // played when it is on.
    clock->process (triggerBuffer.data, count, startOffset);

    if (on.load (std::memory_order_relaxed))
        arpeggiator->processTriggers (triggerBuffer.data, count);
}

std::map<int, int> makeArpParameterRoles()
{
    // Each role except numRoles appears exactly once.
    return { { ParameterIndex::ArpSyncMode, ArpStage::syncModeRole },
             { ParameterIndex::ArpGate, ArpStage::gateRole },
             { ParameterIndex::ArpPlayMode, ArpStage::playModeRole },
             { ParameterIndex::ArpOctaveRange, ArpStage::octaveRangeRole },
             { ParameterIndex::ArpRepeat, ArpStage::repeatRole },
             { ParameterIndex::ArpChordMode, ArpStage::chordModeRole },
             { ParameterIndex::ArpReverse, ArpStage::reverseRole },
             { ParameterIndex::ArpForwardBackward, ArpStage::forwardBackwardRole } };
}
