// The randomized automation oracle (AutomationOracle.h) over a small budget of host audio.
//
//   SIBREL_SEED=n                 another sequence of runs
//   SIBREL_ORACLE_SECONDS=3600    the budget in seconds of host audio (the soak)
//   SIBREL_ORACLE_RUN=n           replays one run, printing its settings and figures
//   SIBREL_ORACLE_SET=id=v,id=v   with a replay: other starting values, to narrow a failure down
//   SIBREL_ORACLE_RESTARTS=0      leaves the gaps and steps of "sampleRate", "mode" and "fftFrame" changes unjudged
//   SIBREL_ORACLE_LAYOUT_JITTER_GAPS=1  judges the gaps of per-block layout jitter

#include "AutomationOracle.h"

#include "support/SeededRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{

using namespace sibrel::test::oracle;

constexpr double suiteSeconds = 60.0; // of host audio: a minute or two on two cores

double budgetSeconds()
{
    const char* text = std::getenv ("SIBREL_ORACLE_SECONDS");
    return text != nullptr && std::atof (text) > 0.0 ? std::atof (text) : suiteSeconds;
}

struct Worst
{
    double value = -1.0e9;
    uint64_t seed = 0;

    void keep (double v, uint64_t s)
    {
        if (v > value)
        {
            value = v;
            seed = s;
        }
    }
};

void report (const Scenario& s, const Verdict& v)
{
    std::printf ("%s\n  excess %+.1f dB (control %+.1f), gap %.0f ms (control %.0f)%s, step x%.2f%s%s\n",
                 s.describe().c_str(), v.excessDb, v.controlExcessDb, v.gapMs, v.controlGapMs,
                 v.gapJudged ? "" : " [gap not judged]", v.stepRatio, v.nonFinite ? ", non-finite" : "",
                 v.ceiling ? ", at the ceiling" : "");
    std::fflush (stdout);
}
} // namespace

// Every run: no 5 ms window more than 6 dB above the louder settled end beyond what settled
// processors on other noise reach, no stretch longer than 5 ms (beyond theirs) more than
// 20 dB below the quieter end, no sample step more than twice the settled processors'
// largest, nothing non-finite, and never at the output ceiling unless a settled end is.
TEST (AutomationOracle, ChangesStayBetweenTheSettledEnds)
{
    if (const char* run = std::getenv ("SIBREL_ORACLE_RUN"); run != nullptr && *run != '\0')
    {
        Scenario s = drawScenario (std::strtoull (run, nullptr, 0));
        if (const char* set = std::getenv ("SIBREL_ORACLE_SET"))
            for (const auto& item : juce::StringArray::fromTokens (set, ",", ""))
                s.override (item.upToFirstOccurrenceOf ("=", false, false),
                            item.fromFirstOccurrenceOf ("=", false, false).getFloatValue());
        const Verdict v = judge (s);
        report (s, v);
        EXPECT_TRUE (v.failure.empty()) << v.failure;
        return;
    }

    sibrel::test::SeededRandom random;
    const double budget = budgetSeconds();
    const auto started = std::chrono::steady_clock::now();
    double seconds = 0.0;
    int runs = 0, failures = 0, restarting = 0, jittering = 0;
    Worst excess, gap, step;
    while (seconds < budget)
    {
        const Scenario s = drawScenario (random.generator()());
        const Verdict v = judge (s);
        ++runs;
        seconds += (double) s.length / s.hostRate;
        restarting += v.stepJudged ? 0 : 1;
        jittering += v.stepJudged && ! v.gapJudged ? 1 : 0;
        excess.keep (v.excessBeyondControlDb(), s.seed);
        if (v.gapJudged)
            gap.keep (v.gapBeyondControlMs(), s.seed);
        if (v.stepJudged)
            step.keep (v.stepRatio, s.seed);
        if (! v.failure.empty())
        {
            ++failures;
            ADD_FAILURE() << v.failure << "\n" << s.describe();
            report (s, v);
        }
        if (runs % 50 == 0)
        {
            std::printf ("[ PROGRESS ] %d runs, %.0f s of host audio, %d failed; worst excess %+.1f dB, gap %.0f ms\n",
                         runs, seconds, failures, excess.value, gap.value);
            std::fflush (stdout);
        }
    }

    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    std::printf ("[  ORACLE  ] %d runs, %.0f s of host audio in %.0f s, %d failed; %d with restarting changes%s,\n"
                 "             %d more with layout jitter%s;\n"
                 "             worst excess beyond the control %+.1f dB (run %llu), worst gap beyond it %.0f ms "
                 "(run %llu), worst step x%.2f (run %llu)\n",
                 runs, seconds, wall, failures, restarting,
                 judgeRestartingChanges() ? "" : " (their gaps and steps not judged: SIBREL_ORACLE_RESTARTS=0)",
                 jittering,
                 judgeLayoutJitterGaps() ? "" : " (their gaps not judged: SIBREL_ORACLE_LAYOUT_JITTER_GAPS=1)",
                 excess.value, (unsigned long long) excess.seed, gap.value, (unsigned long long) gap.seed, step.value,
                 (unsigned long long) step.seed);
}

namespace
{
/** A run the oracle once failed, written out so that it stays what it was whatever the
    drawing comes to: one change or two from `before` at 1.2 s, and a second of tail. */
Scenario foundRun (uint64_t seed, double hostRate, int block, double inputDb, std::vector<Setting> before,
                   std::vector<Change> changes)
{
    Scenario s;
    s.seed = seed;
    s.hostRate = hostRate;
    s.maxBlock = block;
    s.inputDb = inputDb;
    s.before = std::move (before);
    const auto settle = (int64_t) (1.2 * hostRate);
    s.measureFrom = settle;
    int64_t end = settle;
    for (auto& c : changes)
    {
        c.start = settle;
        c.length = (int64_t) ((double) c.length * hostRate / 1000.0); // given in ms
        end = std::max (end, c.start + c.length);
    }
    s.changes = std::move (changes);
    s.length = end + (int64_t) hostRate;
    return s;
}
} // namespace

// Runs the oracle found failing, each a fault since fixed: spectral layout changes under wide
// and moderately wide carrier filters, whose carried states were read as ringing at their
// poles' angle far from the band (once +10 and +13 dB, at the output ceiling).
TEST (AutomationOracle, FoundRunsStayFixed)
{
    const Scenario runs[] = {
        foundRun (282873121226076603u, 191066, 5, -7.5,
                  { { "bands", 32 },
                    { "start", 4531.17f },
                    { "end", 12963.4f },
                    { "inputWidth", 23.7f },
                    { "outputWidth", 1.07f },
                    { "attack", 18.3f },
                    { "release", 270.2f },
                    { "gain", -0.08f },
                    { "mode", 1 },
                    { "fftFrame", 4 },
                    { "carrier", 6 },
                    { "bitDepth", 21.0f },
                    { "carrierBandwidth", 163.0f },
                    { "bandGain2", -41.8f },
                    { "bandGain3", -32.6f } },
                  { { "end", 12963.4f, 112.2f, Change::ramp, 0, 13 } }),
        foundRun (17629894186805280011u, 161405, 95, -34.3,
                  { { "bands", 6 },
                    { "start", 65.0f },
                    { "end", 1843.7f },
                    { "inputWidth", 164.4f },
                    { "outputWidth", 116.1f },
                    { "attack", 41.6f },
                    { "release", 8.2f },
                    { "gain", -21.9f },
                    { "mode", 1 },
                    { "fftFrame", 0 },
                    { "carrier", 0 },
                    { "sampleRate", 11461 },
                    { "carrierBandwidth", 115.36f },
                    { "bandGain5", 5.1f },
                    { "bandGain33", -8.9f } },
                  { { "bands", 6, 45, Change::ramp, 0, 200 } }),
    };
    for (const auto& s : runs)
    {
        const Verdict v = judge (s);
        report (s, v);
        EXPECT_TRUE (v.failure.empty()) << v.failure << "\n" << s.describe();
    }
}
