// What a parameter change costs on the audio thread, driven the way a host drives the
// plug-in: a SibrelProcessor at 48 kHz stereo, blocks of 64, 128 and 256 samples, parameters
// set through their host-facing objects between blocks.
//
// For every case it prints the worst block's thread CPU time as a share of the block's
// real-time budget: for single changes (a value set, then held), for ramps (a new value
// every block) and for the steady state with nothing moving. The level part compares the
// output level during a ramp with the steady level at the same settings. The memory part
// reports what one prepared instance holds at 48 and 192 kHz in each mode.
//
// The random part draws settings at random (seeded: SIBREL_SEED or a fixed seed, printed)
// and adds the extremes (layouts that collapse to one band, the highest internal rates, the
// largest frames); from each it makes single changes of every parameter that reconfigures
// something and prints, per parameter, the worst block at 64 samples, what it cost beyond the
// steady state (the least of a few runs of each change) and the setting it came from.
//
// Usage: sibrel_change_cost [timing] [level] [memory] [random] [only=TEXT] [settings=N] [repeats=N]
// (timing, level and memory when none is named; only=TEXT keeps the cases whose name contains
// TEXT; settings=N random settings, 40 unless given; repeats=N runs of each random change, the
// least counting, 3 unless given)

#include "plugin/SibrelProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr double hostRate = 48000.0;

double threadSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1e-9 * static_cast<double> (t.tv_nsec);
}

void setValue (SibrelProcessor& p, const char* id, float value)
{
    auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.parameters.getParameter (id));
    if (param == nullptr)
    {
        std::fprintf (stderr, "no parameter %s\n", id);
        std::exit (1);
    }
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

struct Setting
{
    const char* id;
    float value;
};

/** A prepared processor, fed white noise block by block. */
class Host
{
public:
    Host (int blockSize, const std::vector<Setting>& settings)
        : processor (std::make_unique<SibrelProcessor>()), block (2, blockSize), random (7)
    {
        for (const Setting& s : settings)
            setValue (*processor, s.id, s.value);
        processor->prepareToPlay (hostRate, blockSize);
    }

    /** One block; returns its thread CPU time in seconds. */
    double run()
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
        const double start = threadSeconds();
        processor->processBlock (block, midi);
        return threadSeconds() - start;
    }

    double sumOfSquares() const
    {
        double sum = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                sum += static_cast<double> (block.getSample (c, i)) * block.getSample (c, i);
        return sum;
    }

    void set (const char* id, float value) { setValue (*processor, id, value); }

    void runFor (double seconds)
    {
        for (int i = 0; i < blocksIn (seconds); ++i)
            run();
    }

    int blocksIn (double seconds) const
    {
        return std::max (1, static_cast<int> (seconds * hostRate / block.getNumSamples()));
    }

    double budget() const { return block.getNumSamples() / hostRate; }

    std::unique_ptr<SibrelProcessor> processor;

private:
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    juce::Random random;
};

const std::vector<Setting> filterBank128 = { { "mode", 0 }, { "bands", 128 }, { "start", 20 }, { "end", 20000 } };
const std::vector<Setting> spectral128 = {
    { "mode", 1 }, { "fftFrame", 5 }, { "bands", 128 }, { "start", 20 }, { "end", 20000 }
};

struct ChangeCase
{
    const char* name;
    const std::vector<Setting>* base;
    const char* id;
    float a, b; // alternated
};

struct RampCase
{
    const char* name;
    const std::vector<Setting>* base;
    const char* id;
    float from, to; // one second there, one second back
};

const ChangeCase changeCases[] = {
    { "IIR bands 128/127", &filterBank128, "bands", 127, 128 },
    { "IIR start", &filterBank128, "start", 100, 20 },
    { "IIR end", &filterBank128, "end", 8000, 20000 },
    { "IIR sampleRate", &filterBank128, "sampleRate", 44100, 48000 },
    { "IIR carrierBandwidth", &filterBank128, "carrierBandwidth", 150, 100 },
    { "IIR carrier", &filterBank128, "carrier", 3, 0 },
    { "IIR attack", &filterBank128, "attack", 20, 0.5f },
    { "IIR bandGain1", &filterBank128, "bandGain1", -20, 0 },
    { "mode IIR->FFT 4096", &filterBank128, "mode", 1, 0 },
    { "FFT bands 128/127", &spectral128, "bands", 127, 128 },
    { "FFT start", &spectral128, "start", 100, 20 },
    { "FFT end", &spectral128, "end", 8000, 20000 },
    { "FFT sampleRate", &spectral128, "sampleRate", 44100, 48000 },
    { "FFT fftFrame 4096/2048", &spectral128, "fftFrame", 4, 5 },
    { "FFT fftLowMs", &spectral128, "fftLowMs", 20, 0 },
    { "FFT carrierBandwidth", &spectral128, "carrierBandwidth", 150, 100 },
    { "FFT carrier", &spectral128, "carrier", 3, 0 },
    { "FFT attack", &spectral128, "attack", 20, 0.5f },
    { "mode FFT->IIR", &spectral128, "mode", 0, 1 },
};

const RampCase rampCases[] = {
    { "IIR start", &filterBank128, "start", 20, 2000 },
    { "IIR end", &filterBank128, "end", 20000, 2000 },
    { "IIR bands", &filterBank128, "bands", 128, 16 },
    { "IIR sampleRate", &filterBank128, "sampleRate", 48000, 16000 },
    { "IIR carrierBandwidth", &filterBank128, "carrierBandwidth", 100, 200 },
    { "IIR gain", &filterBank128, "gain", -3, -20 },
    { "FFT start", &spectral128, "start", 20, 2000 },
    { "FFT end", &spectral128, "end", 20000, 2000 },
    { "FFT bands", &spectral128, "bands", 128, 16 },
    { "FFT fftLowMs", &spectral128, "fftLowMs", 500, 10 },
    { "FFT sampleRate", &spectral128, "sampleRate", 48000, 16000 },
    { "FFT carrierBandwidth", &spectral128, "carrierBandwidth", 100, 200 },
    { "FFT gain", &spectral128, "gain", -3, -20 },
};

const int blockSizes[] = { 64, 128, 256 };

std::string onlyCases; // from only=TEXT: the cases whose name contains it

bool selected (const char* name) { return std::string (name).find (onlyCases) != std::string::npos; }

/** The worst of the first four blocks after each of nine changes (a change does its work in
    the first block, a layout crossfade within the next ones), as a share of the budget: the
    median of the nine (other processes on the machine can stretch any one block) and the
    largest; and the median block with nothing changing. */
struct ChangeCost
{
    double median = 0.0, worst = 0.0, steady = 0.0;
};

ChangeCost changeCost (const ChangeCase& c, int blockSize)
{
    Host host (blockSize, *c.base);
    host.runFor (0.5);

    ChangeCost cost;
    std::vector<double> steadyBlocks;
    for (int i = 0; i < host.blocksIn (0.3); ++i)
        steadyBlocks.push_back (host.run());
    std::sort (steadyBlocks.begin(), steadyBlocks.end());
    cost.steady = steadyBlocks[steadyBlocks.size() / 2] / host.budget();

    constexpr int changes = 9;
    double worstAfter[changes] = {};
    for (int k = 0; k < changes; ++k)
    {
        host.set (c.id, k % 2 == 0 ? c.a : c.b);
        for (int i = 0; i < 4; ++i)
            worstAfter[k] = std::max (worstAfter[k], host.run() / host.budget());
        host.runFor (0.1);
    }
    std::sort (worstAfter, worstAfter + changes);
    cost.median = worstAfter[changes / 2];
    cost.worst = worstAfter[changes - 1];
    return cost;
}

struct RampCost
{
    double mean = 0.0, worst = 0.0, overPerSecond = 0.0;
};

RampCost rampCost (const RampCase& c, int blockSize)
{
    Host host (blockSize, *c.base);
    host.runFor (0.5);

    const int steps = host.blocksIn (1.0);
    RampCost cost;
    int over = 0;
    for (int k = 0; k < 2 * steps; ++k)
    {
        const double x = k < steps ? double (k) / steps : double (2 * steps - k) / steps;
        host.set (c.id, static_cast<float> (c.from + (c.to - c.from) * x));
        const double share = host.run() / host.budget();
        cost.mean += share;
        cost.worst = std::max (cost.worst, share);
        over += share > 1.0 ? 1 : 0;
    }
    cost.mean /= 2 * steps;
    cost.overPerSecond = over / 2.0;
    return cost;
}

void printTiming()
{
    std::printf ("Worst block as a share of its real-time budget, 48 kHz\n\n");
    std::printf ("Single changes: median and largest over 9 changes of the worst of the 4 blocks after the\n"
                 "change; in brackets the median block with nothing changing.\n\n");
    std::printf ("%-26s %24s %24s %24s\n", "single change", "64", "128", "256");
    for (const ChangeCase& c : changeCases)
    {
        if (! selected (c.name))
            continue;
        std::printf ("%-26s", c.name);
        for (int size : blockSizes)
        {
            const ChangeCost cost = changeCost (c, size);
            std::printf ("  %6.2fx %6.2fx (%4.2fx)", cost.median, cost.worst, cost.steady);
        }
        std::printf ("\n");
        std::fflush (stdout);
    }

    std::printf ("\nRamps, a new value every block for 2 s: mean and worst block, blocks over budget per second\n\n");
    std::printf ("%-26s %26s %26s %26s\n", "ramp", "64", "128", "256");
    for (const RampCase& c : rampCases)
    {
        if (! selected (c.name))
            continue;
        std::printf ("%-26s", c.name);
        for (int size : blockSizes)
        {
            const RampCost cost = rampCost (c, size);
            std::printf ("   %6.2fx %6.2fx %5.1f/s  ", cost.mean, cost.worst, cost.overPerSecond);
        }
        std::printf ("\n");
        std::fflush (stdout);
    }
}

//==============================================================================================

double toDb (double power) { return 10.0 * std::log10 (std::max (power, 1e-30)); }

/** Output power over 40 ms windows while `id` ramps (128-sample blocks), against the steady
    output power with the parameter held at each window's value. */
void printRampLevel (const RampCase& c)
{
    constexpr int blockSize = 128;
    constexpr double windowSeconds = 0.04;
    constexpr int points = 17; // steady references along the ramp

    auto steadyPowerAt = [&] (float value)
    {
        Host host (blockSize, *c.base);
        host.set (c.id, value);
        host.runFor (0.8);
        double sum = 0.0;
        const int blocks = host.blocksIn (0.4);
        for (int i = 0; i < blocks; ++i)
        {
            host.run();
            sum += host.sumOfSquares();
        }
        return sum / (blocks * blockSize * 2);
    };

    double reference[points];
    for (int i = 0; i < points; ++i)
        reference[i] = toDb (steadyPowerAt (static_cast<float> (c.from + (c.to - c.from) * i / (points - 1.0))));

    Host host (blockSize, *c.base);
    host.runFor (0.8);
    const int steps = host.blocksIn (1.0);
    const int perWindow = host.blocksIn (windowSeconds);
    double lowest = 1e9, highest = -1e9, sum = 0.0, sumPosition = 0.0;
    int blocks = 0;
    for (int k = 0; k < steps; ++k)
    {
        const double x = double (k) / steps;
        host.set (c.id, static_cast<float> (c.from + (c.to - c.from) * x));
        host.run();
        sum += host.sumOfSquares();
        sumPosition += x;
        if (++blocks == perWindow)
        {
            const double at = sumPosition / blocks * (points - 1);
            const int i = std::min (static_cast<int> (at), points - 2);
            const double expected = reference[i] + (reference[i + 1] - reference[i]) * (at - i);
            const double deviation = toDb (sum / (blocks * blockSize * 2)) - expected;
            if (std::getenv ("SIBREL_LEVEL_WINDOWS") != nullptr)
                std::printf ("  at %.3f of the ramp: %+.1f dB against %+.1f dBFS\n", sumPosition / blocks, deviation,
                             expected);
            lowest = std::min (lowest, deviation);
            highest = std::max (highest, deviation);
            sum = sumPosition = 0.0;
            blocks = 0;
        }
    }
    std::printf ("%-26s  %+6.1f dB .. %+6.1f dB  (steady %+.1f .. %+.1f dBFS)\n", c.name, lowest, highest,
                 *std::min_element (reference, reference + points), *std::max_element (reference, reference + points));
    std::fflush (stdout);
}

void printLevels()
{
    std::printf ("\nOutput level during a 1 s ramp (40 ms windows, 128-sample blocks) against the steady level\n\n");
    for (const RampCase& c : rampCases)
        if (std::strcmp (c.id, "gain") != 0 && std::strcmp (c.id, "sampleRate") != 0 && selected (c.name))
            printRampLevel (c);
}

//==============================================================================================

/** The parameters whose change reconfigures something, with the range a change draws from. */
struct Varied
{
    const char* id;
    float lo, hi;
    bool logScale, whole;
};

const Varied variedParameters[] = {
    { "bands", 1, 128, false, true },
    { "start", 20, 20000, true, false },
    { "end", 20, 20000, true, false },
    { "sampleRate", 8000, 384000, true, false },
    { "fftFrame", 0, 5, false, true },
    { "fftLowMs", 0, 500, false, false },
    { "mode", 0, 1, false, true },
    { "carrier", 0, 6, false, true },
    { "carrierBandwidth", 0, 200, false, false },
};

float draw (juce::Random& random, const Varied& v)
{
    const double x = random.nextDouble();
    const double value = v.logScale ? v.lo * std::pow (v.hi / v.lo, x) : v.lo + (v.hi - v.lo) * x;
    return static_cast<float> (v.whole ? std::floor (value + 0.5) : std::round (value));
}

struct Trial
{
    std::vector<Setting> setting;
    const char* id;
    float to;
};

/** What one change costs at 64-sample blocks, as shares of the budget: the worst of the four
    blocks after the change ("worst"), that block less the steady block before the change
    ("overBefore") and less the busier of the two steady states, before the change and settled
    after it ("overSteady"). A setting that costs more than the budget with nothing changing is
    not the change's doing, and neither is a new setting that costs more to run: overSteady is
    the work the change itself adds. Each figure is the least of `trialRepeats` runs from a
    fresh processor: other processes on the machine only ever add to a block. */
struct TrialCost
{
    double worst = 0.0, overBefore = 0.0, overSteady = 0.0;
};

int trialRepeats = 3;

double medianBlock (Host& host, int blocks)
{
    std::vector<double> shares;
    for (int i = 0; i < blocks; ++i)
        shares.push_back (host.run() / host.budget());
    std::sort (shares.begin(), shares.end());
    return shares[shares.size() / 2];
}

TrialCost trialCost (const Trial& t)
{
    TrialCost least{ 1e9, 1e9, 1e9 };
    for (int r = 0; r < trialRepeats; ++r)
    {
        Host host (64, t.setting);
        host.runFor (0.1);
        const double before = medianBlock (host, 16);

        host.set (t.id, t.to);
        double worst = 0.0;
        for (int i = 0; i < 4; ++i)
            worst = std::max (worst, host.run() / host.budget());

        // Settled: layout crossfades, carrier glides and band-design turns are over.
        host.runFor (0.3);
        const double after = medianBlock (host, 16);

        least.worst = std::min (least.worst, worst);
        least.overBefore = std::min (least.overBefore, worst - before);
        least.overSteady = std::min (least.overSteady, worst - std::max (before, after));
    }
    return least;
}

std::string describe (const Trial& t)
{
    std::string text;
    for (const Setting& s : t.setting)
        text += std::string (s.id) + "=" + juce::String (s.value, 0).toStdString() + " ";
    return text + "-> " + t.id + "=" + juce::String (t.to, 0).toStdString();
}

std::vector<Trial> extremeTrials()
{
    const std::vector<Setting> big = {
        { "mode", 1 }, { "fftFrame", 5 }, { "bands", 128 }, { "start", 20 }, { "end", 20000 }
    };
    auto with = [] (std::vector<Setting> base, std::initializer_list<Setting> more)
    {
        base.insert (base.end(), more.begin(), more.end());
        return base;
    };
    return {
        { { { "mode", 1 },
            { "fftFrame", 5 },
            { "bands", 124 },
            { "sampleRate", 218657 },
            { "start", 15649 },
            { "end", 20000 } },
          "start",
          20000 },
        { big, "start", 20000 },
        { big, "end", 20 },
        { with (big, { { "start", 20000 } }), "start", 20 },
        { with (big, { { "end", 20 } }), "end", 20000 },
        { big, "bands", 1 },
        { with (big, { { "bands", 1 } }), "bands", 128 },
        { big, "sampleRate", 8000 },
        { with (big, { { "sampleRate", 8000 } }), "sampleRate", 384000 },
        { big, "fftLowMs", 500 },
        { with (big, { { "fftLowMs", 1 } }), "fftLowMs", 500 },
        { with (big, { { "fftFrame", 0 } }), "fftFrame", 5 },
        { big, "mode", 0 },
        { with (big, { { "mode", 0 } }), "mode", 1 },
        { big, "carrier", 2 },
        { big, "carrierBandwidth", 0 },
    };
}

void printRandomChanges (int settings)
{
    const char* seedText = std::getenv ("SIBREL_SEED");
    const juce::int64 seed = seedText != nullptr ? std::strtoll (seedText, nullptr, 0) : 0x5EED0001;
    std::printf ("\nSingle changes from %d random settings (SIBREL_SEED=%lld) and the extremes, 64-sample\n"
                 "blocks at 48 kHz, as shares of the budget, each the least of %d runs: the worst of the 4 blocks\n"
                 "after any change (\"block\"), the most such a block cost beyond the steady block before the\n"
                 "change (\"before\") and beyond the busier of the steady states before and after it\n"
                 "(\"change\": the work the change adds; its median, how many exceeded 0.5x, and the change\n"
                 "that cost the most)\n\n"
                 "%-17s %7s %7s %7s %7s %9s\n",
                 settings, static_cast<long long> (seed), trialRepeats, "", "block", "before", "change", "median",
                 "over 0.5x");

    std::vector<Trial> trials = extremeTrials();
    juce::Random random (seed);
    for (int i = 0; i < settings; ++i)
    {
        std::vector<Setting> setting;
        for (const Varied& v : variedParameters)
            setting.push_back ({ v.id, draw (random, v) });
        for (const Varied& v : variedParameters)
            trials.push_back ({ setting, v.id, draw (random, v) });
    }

    for (const Varied& v : variedParameters)
    {
        if (! selected (v.id))
            continue;
        double worst = 0.0, worstOverBefore = 0.0, worstOverSteady = 0.0;
        std::vector<double> overSteady;
        const Trial* worstTrial = nullptr;
        for (const Trial& t : trials)
            if (std::strcmp (t.id, v.id) == 0)
            {
                const TrialCost cost = trialCost (t);
                overSteady.push_back (cost.overSteady);
                worst = std::max (worst, cost.worst);
                worstOverBefore = std::max (worstOverBefore, cost.overBefore);
                if (cost.overSteady >= worstOverSteady)
                {
                    worstOverSteady = cost.overSteady;
                    worstTrial = &t;
                }
            }
        std::sort (overSteady.begin(), overSteady.end());
        const auto over = overSteady.end() - std::upper_bound (overSteady.begin(), overSteady.end(), 0.5);
        std::printf ("%-17s %6.2fx %6.2fx %6.2fx %6.2fx %4d of %3d  %s\n", v.id, worst, worstOverBefore,
                     worstOverSteady, overSteady[overSteady.size() / 2], static_cast<int> (over),
                     static_cast<int> (overSteady.size()), worstTrial != nullptr ? describe (*worstTrial).c_str() : "");
        std::fflush (stdout);
    }
}

//==============================================================================================

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void printMemory()
{
    std::printf ("\nHeap held per prepared instance (8 instances, after 0.2 s of audio)\n\n");
    for (const double rate : { 48000.0, 192000.0 })
        for (const int mode : { 0, 1 })
        {
            constexpr int count = 8;
            const size_t before = heapInUse();
            std::vector<std::unique_ptr<SibrelProcessor>> instances;
            juce::AudioBuffer<float> block (2, 512);
            block.clear();
            juce::MidiBuffer midi;
            for (int i = 0; i < count; ++i)
            {
                auto p = std::make_unique<SibrelProcessor>();
                setValue (*p, "mode", static_cast<float> (mode));
                p->prepareToPlay (rate, 512);
                for (int b = 0; b < static_cast<int> (0.2 * rate / 512); ++b)
                    p->processBlock (block, midi);
                instances.push_back (std::move (p));
            }
            const double perInstance = static_cast<double> (heapInUse() - before) / count / (1024.0 * 1024.0);
            std::printf ("%6.0f kHz  %-8s  %6.2f MiB\n", rate / 1000.0, mode == 0 ? "IIR" : "FFT", perInstance);
        }
}

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::ScopedNoDenormals noDenormals;

    int parts = 0, randomSettings = 40;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], "only=", 5) == 0)
            onlyCases = argv[i] + 5;
        else if (std::strncmp (argv[i], "settings=", 9) == 0)
            randomSettings = std::atoi (argv[i] + 9);
        else if (std::strncmp (argv[i], "repeats=", 8) == 0)
            trialRepeats = std::max (1, std::atoi (argv[i] + 8));
        else
            ++parts;

    auto wanted = [&] (const char* part)
    {
        if (parts == 0)
            return true;
        for (int i = 1; i < argc; ++i)
            if (std::strcmp (argv[i], part) == 0)
                return true;
        return false;
    };

    if (wanted ("timing"))
        printTiming();
    if (wanted ("level"))
        printLevels();
    if (wanted ("memory"))
        printMemory();
    if (parts > 0 && wanted ("random"))
        printRandomChanges (randomSettings);
    return 0;
}
