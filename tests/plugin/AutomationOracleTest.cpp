// The randomized automation oracle (AutomationOracle.h) over a small budget of host audio.
//
//   SIBREL_SEED=n                 another sequence of runs
//   SIBREL_ORACLE_SECONDS=3600    the budget in seconds of host audio (the soak)
//   SIBREL_ORACLE_RUN=n           replays one run, printing its settings and figures
//   SIBREL_ORACLE_RESTARTS=1      judges changes of "sampleRate", "mode" and "fftFrame" in full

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
                 v.gapJudged ? "" : " [restart: gap and step not judged]", v.stepRatio,
                 v.nonFinite ? ", non-finite" : "", v.ceiling ? ", at the ceiling" : "");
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
        const Scenario s = drawScenario (std::strtoull (run, nullptr, 0));
        const Verdict v = judge (s);
        report (s, v);
        EXPECT_TRUE (v.failure.empty()) << v.failure;
        return;
    }

    sibrel::test::SeededRandom random;
    const double budget = budgetSeconds();
    const auto started = std::chrono::steady_clock::now();
    double seconds = 0.0;
    int runs = 0, failures = 0, restarting = 0;
    Worst excess, gap, step;
    while (seconds < budget)
    {
        const Scenario s = drawScenario (random.generator()());
        const Verdict v = judge (s);
        ++runs;
        seconds += (double) s.length / s.hostRate;
        restarting += v.gapJudged ? 0 : 1;
        excess.keep (v.excessBeyondControlDb(), s.seed);
        if (v.gapJudged)
        {
            gap.keep (v.gapBeyondControlMs(), s.seed);
            step.keep (v.stepRatio, s.seed);
        }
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
    std::printf ("[  ORACLE  ] %d runs, %.0f s of host audio in %.0f s, %d failed; %d with restarting changes%s\n"
                 "             worst excess beyond the control %+.1f dB (run %llu), worst gap beyond it %.0f ms "
                 "(run %llu), worst step x%.2f (run %llu)\n",
                 runs, seconds, wall, failures, restarting,
                 judgeRestartingChanges() ? "" : " (their gaps and steps not judged: SIBREL_ORACLE_RESTARTS=1)",
                 excess.value, (unsigned long long) excess.seed, gap.value, (unsigned long long) gap.seed, step.value,
                 (unsigned long long) step.seed);
}
