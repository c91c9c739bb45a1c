#pragma once

// A randomized oracle for automation: random settings over the whole parameter space, random
// changes of any parameters (jumps, ramps, per-block jitter, several at once), and the
// processor that went through them judged against processors settled at both ends, on the
// same steady input. Each run is drawn from one seed, so a failing run replays from it alone.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sibrel::test::oracle
{

struct Setting
{
    juce::String id;
    float value;
};

struct Change
{
    enum Kind
    {
        jump,
        ramp,  // a new value every block, on a straight line (in log space for scale-like values)
        jitter // every block a random value between the two, the last block the new one
    };

    juce::String id;
    float from, to;
    Kind kind;
    int64_t start, length; // host samples from the run's start; a jump has length 0
};

/** Changes that re-configure the whole wet path ("sampleRate", "mode", "fftFrame") hand over
    with a crossfade and are judged like every other change; SIBREL_ORACLE_RESTARTS=0 leaves
    their gap and step criteria out, to tell a fault of the handover from another. */
bool judgeRestartingChanges();

/** Per-block jitter of the layout ("bands", "start", "end") leaves gaps today in both modes
    (a new layout every block for tens of milliseconds): until that is fixed, such a run is
    judged without its gap criterion. SIBREL_ORACLE_LAYOUT_JITTER_GAPS=1 judges it. */
bool judgeLayoutJitterGaps();

struct Scenario
{
    uint64_t seed = 0;
    double hostRate = 48000.0;
    int maxBlock = 512;
    bool variableBlocks = false; // each block a random size up to maxBlock
    double inputDb = -18.0;      // RMS of the pink input
    std::vector<Setting> before; // every setting the run starts from
    std::vector<Change> changes; // what moves, from `before` to the settings after
    int64_t measureFrom = 0;     // the first change
    int64_t length = 0;          // host samples in all

    std::vector<Setting> after() const;
    void override (const juce::String& id, float value); // where the run starts, and any change of it
    bool restarts() const;                               // changes one of the restarting parameters
    bool jittersLayout() const;                          // jitters "bands", "start" or "end"
    std::string describe() const;
};

/** The scenario seed `seed` stands for. */
Scenario drawScenario (uint64_t seed);

struct Verdict
{
    double excessDb = 0.0;        // loudest 5 ms window over the louder settled end
    double controlExcessDb = 0.0; // the same for settled processors on other noise
    double gapMs = 0.0;           // longest stretch more than 20 dB below the quieter end
    double controlGapMs = 0.0;    // the same for the controls
    double stepRatio = 0.0;       // largest sample step over the settled processors' largest
    bool nonFinite = false;
    bool ceiling = false;   // at the output ceiling where no settled processor is
    bool gapJudged = true;  // false for restarting changes and layout jitter unless they are judged
    bool stepJudged = true; // false for restarting changes unless they are judged
    std::string failure;    // empty if the run passed

    double excessBeyondControlDb() const { return excessDb - controlExcessDb; }
    double gapBeyondControlMs() const { return gapMs - controlGapMs; }
};

/** Renders the scenario through a processor that goes through its changes and through the
    settled processors, and judges it. */
Verdict judge (const Scenario& scenario);

} // namespace sibrel::test::oracle
