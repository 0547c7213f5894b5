#pragma once

namespace halvyn::audit
{
// The absolute limits the project's integration tests hold the module to, on the figures
// the audit measures the same way.
namespace limits
{
constexpr double clickDb = -60.0;     // anything above 17.5 kHz, re the level around it
constexpr double burstDb = 3.0;       // a part's loudest 20 ms over the input's around it
constexpr double burstPeakDb = 8.0;   // a part's peak over the input's
constexpr double onsetDb = 6.0;       // a part's onset against the input's, either way
constexpr double steadyLevelDb = 1.5; // a part's steady level against a sung input's
constexpr double wobbleDb = 1.0;      // a part's 50 ms swing beyond the input's
constexpr double identityDb = -100.0; // two block sizes' renders apart
constexpr double playedLevelDb = 1.5; // a played single note against the voice
constexpr double gaps = 0.0;          // holes in a sounding played part
} // namespace limits
} // namespace halvyn::audit
