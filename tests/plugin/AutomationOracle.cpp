/*
 * Draws random automation scenarios from a seed, renders each through the processor and judges
 * whether its parameter changes produce a burst, a gap, an abrupt step, non-finite samples or an
 * output at the ceiling. drawScenario picks the host rate, block sizes, starting settings and one
 * to four changes. judge renders the pink input once while applying the changes block by block,
 * then renders settled processors at the before and after settings, plus control runs on other
 * noise and at another carrier phase. The settled runs bound each window from above and below, and
 * the controls show how far steady processing alone strays from those bounds.
 */
#include "AutomationOracle.h"

#include "plugin/ParameterTable.h"
#include "plugin/Parameters.h"
#include "plugin/SibrelProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/SeededRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <sstream>

namespace sibrel::test::oracle
{

namespace
{
namespace ids = sibrel::params;

constexpr double settleSeconds = 1.2; // past the longest latency (500 ms) and every release
constexpr double tailSeconds = 1.0;   // after the last change ends
constexpr double ceiling = 0.999;     // the soft clip and the output bound meet at 1
constexpr double floorPower = 1.0e-8; // -80 dBFS: quieter windows count as this loud
// The smallest divisor of the step ratio, so near-silent settled outputs do not inflate it.
constexpr double floorStep = 1.0e-3;

/** The output's quantisation step at the coarser end (0 at 32 bits): a settled end below it
    is silent, and one step more is not a burst. */
double quantisationStep (const std::vector<Setting>& a, const std::vector<Setting>& b);

// Parameters treated as scales: moves multiply, ramps are geometric and fresh values are
// log-uniform.
bool isScaleLike (const juce::String& id)
{
    return id == ids::start || id == ids::end || id == ids::attack || id == ids::release || id == ids::sampleRate;
}

// A scenario that changes any of these to a new value has its steps and gaps left unjudged when
// SIBREL_ORACLE_RESTARTS is set to 0.
bool isRestarting (const juce::String& id) { return id == ids::sampleRate || id == ids::mode || id == ids::fftFrame; }

// Every id passed here must be in the parameter table.
const params::ParameterSpec& specOf (const juce::String& id)
{
    const auto* spec = params::findParameter (id);
    jassert (spec != nullptr);
    return *spec;
}

/** A value anywhere in the parameter's range, weighted towards the corners that matter. */
float freshValue (const juce::String& id, SeededRandom& random)
{
    const auto& spec = specOf (id);
    const double u = random.uniform (0.0, 1.0);
    // Log-uniform, so few bands are drawn as often as many; the upper bound just under 128.5 keeps
    // the rounded value within 1 to 128.
    if (id == ids::bands)
        return (float) std::round (random.logUniform (1.0, 128.49));
    if (id == ids::carrierBandwidth)
    {
        // The ends exactly, the defaults, wide widths (where the noise carriers' filters are
        // least settled), and the rest.
        if (u < 0.15)
        {
            const float exact[] = { 0.0f, 86.2f, 100.0f, 200.0f };
            return exact[random.integer (0, 3)];
        }
        // With u from 0.15 to 0.45 the width lands in 130 to 200; above that, anywhere in range.
        return (float) (u < 0.45 ? random.uniform (130.0, 200.0) : random.uniform (0.0, 200.0));
    }
    if (id == ids::fftLowMs)
        return u < 0.5 ? 0.0f : (float) random.logUniform (1.0, 500.0);
    if (id == ids::sampleRate)
        return u < 0.4 ? spec.end : (float) std::round (random.logUniform (spec.start, spec.end));
    if (id == ids::bitDepth)
        return u < 0.8 ? spec.end : (float) random.uniform (spec.start, spec.end);
    if (id == ids::bypass)
        return u < 0.15 ? 1.0f : 0.0f;
    if (id == ids::gain)
        return (float) random.uniform (-24.0, 6.0);
    // Stepped kinds draw a whole value from start to end inclusive.
    if (spec.kind == params::Kind::choice || spec.kind == params::Kind::integer || spec.kind == params::Kind::toggle)
        return (float) random.integer ((int) spec.start, (int) spec.end);
    if (isScaleLike (id))
        return (float) random.logUniform (spec.start, spec.end);
    return (float) random.uniform (spec.start, spec.end);
}

/** A small move from `from` (a few bands, a fifth of an octave, a tenth of the range), or
    somewhere new. */
float nextValue (const juce::String& id, float from, SeededRandom& random)
{
    const auto& spec = specOf (id);
    // 60% of moves, and every move of a choice or toggle, draw afresh; the rest step from the
    // current value.
    if (random.uniform (0.0, 1.0) < 0.6 || spec.kind == params::Kind::choice || spec.kind == params::Kind::toggle)
        return freshValue (id, random);
    double to;
    if (spec.kind == params::Kind::integer)
        to = from + random.integer (1, 3) * (random.integer (0, 1) ? 1 : -1);
    else if (isScaleLike (id) && from > 0.0f)
        to = from * std::exp2 (random.uniform (-0.3, 0.3));
    else
        to = from + 0.1 * (spec.end - spec.start) * random.uniform (-1.0, 1.0);
    // Clamped, so a move never leaves the range.
    return (float) std::clamp (to, (double) spec.start, (double) spec.end);
}

/** What a change of `c` sets before a block from `at` to `at + n`. */
float valueAt (const Change& c, int64_t at, int n, SeededRandom& random)
{
    // Samples from the change's start to this block's end, e.g. at 100, n 50 and start 120 give
    // 30; a block that ends at or before the start gives 0 or less.
    const int64_t done = at + n - c.start;
    // Jumps, and any change whose length has passed, set the target.
    if (c.kind == Change::jump || done >= c.length)
        return c.to;
    // Log interpolation needs both ends positive.
    const bool logScale = isScaleLike (c.id) && c.from > 0.0f && c.to > 0.0f;
    // A ramp's share grows with done, e.g. 30 of a 120-sample length gives 0.25; a jitter draws a
    // new share each block, so its value wanders between from and to until the length is over.
    const double share =
        c.kind == Change::ramp ? (double) std::max<int64_t> (done, 0) / (double) c.length : random.uniform (0.0, 1.0);
    if (logScale)
        return (float) std::exp (std::log (c.from) + (std::log (c.to) - std::log (c.from)) * share);
    return (float) (c.from + (c.to - c.from) * share);
}

/** The changes' parameters, weighted: the layout and the carrier filter most. */
juce::String changedParameter (SeededRandom& random)
{
    struct Weighted
    {
        const char* id;
        double weight;
    };
    // Weights are relative and total 28.5, so bands, for example, is drawn with probability
    // 3/28.5, about 10.5%.
    static const Weighted table[] = {
        { ids::bands, 3 },
        { ids::start, 3 },
        { ids::end, 3 },
        { ids::fftLowMs, 2 },
        { ids::carrierBandwidth, 3 },
        { ids::carrier, 2 },
        { ids::mode, 1 },
        { ids::fftFrame, 1 },
        { ids::sampleRate, 1 },
        { ids::gain, 1 },
        { ids::inputWidth, 1 },
        { ids::outputWidth, 1 },
        { ids::attack, 1 },
        { ids::release, 1 },
        { ids::bypass, 1 },
        { ids::bitDepth, 1 },
        { ids::fftSize, 0.5 },
        { "", 2 }, // a band gain
    };
    double total = 0.0;
    for (const auto& w : table)
        total += w.weight;
    // Subtracts each weight in turn from a uniform draw over the total; the entry that takes it
    // below zero is chosen.
    double u = random.uniform (0.0, total);
    for (const auto& w : table)
        if ((u -= w.weight) < 0.0)
            return *w.id != 0 ? juce::String (w.id) : params::bandGainId (random.integer (1, 128));
    // Fallback for a draw that never goes below zero.
    return ids::gain;
}

// Falls back to the parameter's default when the list has no entry for it.
float valueIn (const std::vector<Setting>& settings, const juce::String& id)
{
    for (const auto& s : settings)
        if (s.id == id)
            return s.value;
    return specOf (id).defaultValue;
}

// Keeps at most one entry per id: replaces an existing value, else appends.
void set (std::vector<Setting>& settings, const juce::String& id, float value)
{
    for (auto& s : settings)
        if (s.id == id)
        {
            s.value = value;
            return;
        }
    settings.push_back ({ id, value });
}

//==============================================================================
/** Stereo pink noise (Paul Kellet's filter on white noise), partly correlated between the
    channels, at `db` RMS. */
juce::AudioBuffer<float> pinkInput (int64_t samples, double db, uint64_t seed)
{
    SeededRandom random (seed, false);
    juce::AudioBuffer<float> buffer (2, (int) samples);
    // Three filter states for each of three streams: one per channel and a shared one at index 2.
    double state[3][3] = {};
    auto pink = [&] (double* b)
    {
        const double white = random.uniform (-1.0, 1.0);
        b[0] = 0.99765 * b[0] + white * 0.0990460;
        b[1] = 0.96300 * b[1] + white * 0.2965164;
        b[2] = 0.57000 * b[2] + white * 1.0526913;
        return b[0] + b[1] + b[2] + white * 0.1848;
    };
    double sum = 0.0;
    for (int i = 0; i < (int) samples; ++i)
    {
        const double common = pink (state[2]);
        for (int c = 0; c < 2; ++c)
        {
            // Each channel mixes 70% of the shared stream with 30% of its own, which partly
            // correlates the channels.
            const double x = 0.7 * common + 0.3 * pink (state[c]);
            buffer.setSample (c, i, (float) x);
            sum += x * x;
        }
    }
    // Scales the measured RMS over both channels to the target, e.g. -12 dB gives about 0.251
    // divided by the measured RMS.
    buffer.applyGain ((float) (std::pow (10.0, db / 20.0) / std::sqrt (sum / (2.0 * (double) samples))));
    return buffer;
}

std::unique_ptr<SibrelProcessor> makeProcessor (const Scenario& s, const std::vector<Setting>& settings,
                                                uint64_t noiseSeed)
{
    // The pink carrier's seed comes from the system random: seeded here, a run replays exactly.
    juce::Random::getSystemRandom().setSeed ((juce::int64) noiseSeed);
    auto p = std::make_unique<SibrelProcessor>();
    // Parameters are set before prepareToPlay, so the processor starts at these settings rather
    // than moving to them.
    for (const auto& setting : settings)
        setParameter (*p, setting.id, setting.value);
    p->prepareToPlay (s.hostRate, s.maxBlock);
    return p;
}

/** A rendered output, measured from the first change on: the power of each 1 ms slice (both
    channels), the peak, and the largest step between neighbouring samples. */
struct Trace
{
    std::vector<double> slices, windows; // 1 ms slices; 5 ms windows, one starting at each slice
    double peak = 0.0, largestStep = 0.0;
    bool nonFinite = false;
};

constexpr int sliceMs = 1, windowSlices = 5;

// Slices start at `from` and a partial last slice is dropped; nonFinite checks the whole buffer,
// including samples before `from`, and the first step of each channel is taken against the sample
// before it.
Trace measure (const juce::AudioBuffer<float>& y, int64_t from, double hostRate)
{
    Trace t;
    // One slice is 1 ms rounded to whole samples, e.g. 44 at 44100 Hz and 48 at 48000 Hz, and
    // never fewer than one.
    const int slice = std::max (1, (int) std::lround (0.001 * sliceMs * hostRate));
    const int total = y.getNumSamples();
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < total; ++i)
            t.nonFinite = t.nonFinite || ! std::isfinite (y.getSample (c, i));
    for (int at = (int) from; at + slice <= total; at += slice)
    {
        double sum = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = at; i < at + slice; ++i)
            {
                const double x = y.getSample (c, i);
                sum += x * x;
                t.peak = std::max (t.peak, std::abs (x));
                if (i > 0)
                    t.largestStep = std::max (t.largestStep, std::abs (x - (double) y.getSample (c, i - 1)));
            }
        // Mean power per sample over both channels.
        t.slices.push_back (sum / (2.0 * slice));
    }
    // Each window averages five consecutive slices, so there are four fewer windows than slices
    // whenever there are at least five.
    for (size_t i = 0; i + windowSlices <= t.slices.size(); ++i)
    {
        double sum = 0.0;
        for (int k = 0; k < windowSlices; ++k)
            sum += t.slices[i + (size_t) k];
        t.windows.push_back (sum / windowSlices);
    }
    return t;
}

/** The louder and the quieter settled end around each window: the largest (smallest) of
    either end's windows within `reach` slices, so that a periodic carrier's own swing, which
    a change may shift by a few milliseconds, is not taken for a burst (a gap). */
struct Ends
{
    std::vector<double> louder, quieter;
};

// Windows are compared index by index, so both traces must be measured from the same sample; n is
// the shorter trace's window count. Around window i, louder takes the largest of both ends within
// 10 windows either side, quieter the smallest within 5, both cut off at the trace's ends.
Ends endsOf (const Trace& a, const Trace& b)
{
    constexpr int loudReach = 10, quietReach = 5;
    const int n = (int) std::min (a.windows.size(), b.windows.size());
    Ends e{ std::vector<double> ((size_t) n), std::vector<double> ((size_t) n) };
    for (int i = 0; i < n; ++i)
    {
        double hi = 0.0, lo = std::numeric_limits<double>::max();
        for (int j = std::max (0, i - loudReach); j <= std::min (n - 1, i + loudReach); ++j)
            hi = std::max ({ hi, a.windows[(size_t) j], b.windows[(size_t) j] });
        for (int j = std::max (0, i - quietReach); j <= std::min (n - 1, i + quietReach); ++j)
            lo = std::min ({ lo, a.windows[(size_t) j], b.windows[(size_t) j] });
        e.louder[(size_t) i] = hi;
        e.quieter[(size_t) i] = lo;
    }
    return e;
}

// Ratio of each window to the louder end, with the end raised to floor so a silent end is not
// divided by near zero; a window twice the end gives about 3 dB, and no windows at all give -300
// dB.
double loudestOverDb (const Trace& t, const Ends& e, double floor)
{
    double worst = 0.0;
    for (size_t i = 0; i < e.louder.size() && i < t.windows.size(); ++i)
        worst = std::max (worst, t.windows[i] / std::max (e.louder[i], floor));
    return 10.0 * std::log10 (std::max (worst, 1.0e-30));
}

/** The longest run of 1 ms slices more than 20 dB below the quieter end's 5 ms windows. */
double longestGapMs (const Trace& t, const Ends& e, double floor)
{
    int run = 0, longest = 0;
    for (size_t i = 0; i < e.quieter.size() && i < t.slices.size(); ++i)
    {
        // Only slices where the quieter end is above floor count, so a silent end never reports a
        // gap; a power ratio of 0.01 is 20 dB down, and any slice not below it ends the run.
        const bool below = e.quieter[i] > floor && t.slices[i] < 0.01 * e.quieter[i];
        run = below ? run + 1 : 0;
        longest = std::max (longest, run);
    }
    // Slices are 1 ms, so the run length in slices is milliseconds.
    return longest * sliceMs;
}

// Uses the lower bit depth of the two ends: 16 bits gives 2^-15, one step when -1 to 1 is split
// into 2^16 levels.
double quantisationStep (const std::vector<Setting>& a, const std::vector<Setting>& b)
{
    const double bits = std::min (valueIn (a, ids::bitDepth), valueIn (b, ids::bitDepth));
    return bits < 32.0 ? std::exp2 (1.0 - bits) : 0.0;
}

std::string figure (double x, int decimals = 1) { return juce::String (x, decimals).toStdString(); }
} // namespace

// Restarting changes are judged unless SIBREL_ORACLE_RESTARTS holds something atoi reads as 0,
// such as "0" or a non-number; unset or empty means judged.
bool judgeRestartingChanges()
{
    const char* text = std::getenv ("SIBREL_ORACLE_RESTARTS");
    return text == nullptr || *text == '\0' || std::atoi (text) != 0;
}

// Gaps in scenarios that jitter bands, start or end are judged only when
// SIBREL_ORACLE_LAYOUT_JITTER_GAPS is set to a nonzero number.
bool judgeLayoutJitterGaps()
{
    const char* text = std::getenv ("SIBREL_ORACLE_LAYOUT_JITTER_GAPS");
    return text != nullptr && std::atoi (text) != 0;
}

std::vector<Setting> Scenario::after() const
{
    auto s = before;
    for (const auto& c : changes)
        set (s, c.id, c.to);
    return s;
}

// Each change of this id is moved to start from the overridden value, so before and the changes
// stay in agreement.
void Scenario::override (const juce::String& id, float value)
{
    set (before, id, value);
    for (auto& c : changes)
        if (c.id == id)
            c.from = value;
}

// A change of a restarting parameter that ends where it began does not count.
bool Scenario::restarts() const
{
    return std::any_of (changes.begin(), changes.end(),
                        [] (const Change& c) { return isRestarting (c.id) && c.from != c.to; });
}

bool Scenario::jittersLayout() const
{
    return std::any_of (changes.begin(), changes.end(),
                        [] (const Change& c) {
                            return c.kind == Change::jitter
                                   && (c.id == ids::bands || c.id == ids::start || c.id == ids::end);
                        });
}

std::string Scenario::describe() const
{
    std::ostringstream out;
    out << "run SIBREL_ORACLE_RUN=" << seed << ": host " << hostRate << " Hz, blocks "
        << (variableBlocks ? "of 1 to " : "of ") << maxBlock << ", pink input at " << figure (inputDb) << " dB\n  from";
    for (const auto& s : before)
        out << " " << s.id << "=" << s.value;
    // kinds is indexed by c.kind, so its order must follow the Change kinds' values.
    const char* kinds[] = { "jump", "ramp", "jitter" };
    for (const auto& c : changes)
        out << "\n  " << kinds[c.kind] << " of " << c.id << " " << c.from << " -> " << c.to << " at "
            << figure ((double) c.start / hostRate, 3) << " s over " << figure (1000.0 * (double) c.length / hostRate)
            << " ms";
    return out.str();
}

Scenario drawScenario (uint64_t seed)
{
    // Every draw comes from this one stream in a fixed order, so adding or reordering a draw
    // changes every later choice for the same seed.
    SeededRandom random (seed, false);
    Scenario s;
    s.seed = seed;
    const double rates[] = { 44100, 48000, 88200, 96000, 176400, 192000 };
    // 70% of hosts run at a common rate; the rest run at any whole rate, log-uniform from 44.1 to
    // 192 kHz.
    s.hostRate = random.uniform (0.0, 1.0) < 0.7 ? rates[random.integer (0, 5)]
                                                 : std::round (random.logUniform (44100.0, 192000.0));
    // Block sizes from 1 to 2048, log-uniform so small blocks come up often.
    s.maxBlock = (int) std::round (random.logUniform (1.0, 2048.0));
    s.variableBlocks = random.uniform (0.0, 1.0) < 0.3;
    s.inputDb = random.uniform (-36.0, -6.0);

    for (const char* id : { ids::bands, ids::start, ids::end, ids::inputWidth, ids::outputWidth, ids::attack,
                            ids::release, ids::gain, ids::bypass, ids::mode, ids::fftSize, ids::fftFrame, ids::carrier,
                            ids::fftLowMs, ids::sampleRate, ids::bitDepth, ids::carrierBandwidth })
        s.before.push_back ({ id, freshValue (id, random) });
    // Zero to four band gains get a fresh value drawn with band 1's spec; a band drawn twice is
    // just overwritten.
    for (int k = random.integer (0, 4); k > 0; --k)
        set (s.before, params::bandGainId (random.integer (1, 128)), freshValue (params::bandGainId (1), random));
    // Mostly a range that rises; a reversed one too now and then.
    if (valueIn (s.before, ids::start) > valueIn (s.before, ids::end) && random.uniform (0.0, 1.0) < 0.8)
    {
        const float start = valueIn (s.before, ids::start);
        set (s.before, ids::start, valueIn (s.before, ids::end));
        set (s.before, ids::end, start);
    }

    const auto settle = (int64_t) (settleSeconds * s.hostRate);
    const double u = random.uniform (0.0, 1.0);
    // One change half the time, two changes 30% of the time, otherwise three or four.
    const int count = u < 0.5 ? 1 : (u < 0.8 ? 2 : random.integer (3, 4));
    int64_t lastEnd = settle;
    s.measureFrom = std::numeric_limits<int64_t>::max();
    for (int k = 0; k < count; ++k)
    {
        Change c;
        // Redraws until the parameter is not changed yet, so each id changes at most once.
        do
            c.id = changedParameter (random);
        while (std::any_of (s.changes.begin(), s.changes.end(), [&] (const Change& o) { return o.id == c.id; }));
        c.from = valueIn (s.before, c.id);
        c.to = nextValue (c.id, c.from, random);
        const double kind = random.uniform (0.0, 1.0);
        c.kind = kind < 0.45 ? Change::jump : (kind < 0.8 ? Change::ramp : Change::jitter);
        // 70% of changes start right at the settle point, the rest up to 0.2 s later.
        c.start = settle + (random.uniform (0.0, 1.0) < 0.7 ? 0 : (int64_t) (random.uniform (0.0, 0.2) * s.hostRate));
        // Ramps and jitters last 10 ms to 1 s, log-uniform; jumps take no time.
        c.length = c.kind == Change::jump ? 0 : (int64_t) (random.logUniform (0.01, 1.0) * s.hostRate);
        // Measurement starts at the earliest change.
        s.measureFrom = std::min (s.measureFrom, c.start);
        lastEnd = std::max (lastEnd, c.start + c.length);
        s.changes.push_back (c);
    }
    s.length = lastEnd + (int64_t) (tailSeconds * s.hostRate);
    return s;
}

Verdict judge (const Scenario& s)
{
    const auto input = pinkInput (s.length, s.inputDb, s.seed);
    const auto before = s.before, after = s.after();

    // The processor that goes through the changes.
    SeededRandom blocks (s.seed ^ 0xB10C5u, false);
    auto changed = makeProcessor (s, before, s.seed);
    int64_t at = 0;
    // Each change's most recently sent value; NaN never compares equal, so a change's first value
    // is always sent.
    std::vector<float> last (s.changes.size(), std::numeric_limits<float>::quiet_NaN());
    const auto output = render (*changed, input, 2,
                                [&]
                                {
                                    // Block sizes come from their own stream so a run replays; the
                                    // last block is cut to the render's end.
                                    const int n = std::min<int64_t> (
                                        s.variableBlocks ? blocks.integer (1, s.maxBlock) : s.maxBlock, s.length - at);
                                    for (size_t k = 0; k < s.changes.size(); ++k)
                                    {
                                        const Change& c = s.changes[k];
                                        // A change takes effect in the first block that reaches
                                        // past its start, set before that block is rendered.
                                        if (at + n <= c.start)
                                            continue;
                                        const float v = valueAt (c, at, n, blocks);
                                        // Only new values are sent, so a change that holds its
                                        // value does not resend it.
                                        if (v != last[k])
                                            setParameter (*changed, c.id, v);
                                        last[k] = v;
                                    }
                                    at += n;
                                    return n;
                                });
    changed.reset();

    // The settled ends, and the same ends on other noise and with their periodic carriers at
    // other phases (started a little earlier): how far a settled processor strays from another
    // by chance, beyond which a change is to blame.
    auto settledRun = [&] (const std::vector<Setting>& settings, uint64_t noiseSeed, int lead)
    {
        auto p = makeProcessor (s, settings, noiseSeed);
        // The input is delayed by lead samples of silence and measurement moves by the same
        // amount, so windows line up with the changed run while the carriers have run lead samples
        // longer.
        juce::AudioBuffer<float> led (2, input.getNumSamples() + lead);
        led.clear();
        for (int c = 0; c < 2; ++c)
            led.copyFrom (c, lead, input, c, 0, input.getNumSamples());
        // Settled runs use fixed blocks of at most 512 samples, whatever the scenario's block
        // pattern.
        return measure (render (*p, led, 2, fixedBlocks (std::min (s.maxBlock, 512))), s.measureFrom + lead,
                        s.hostRate);
    };
    const Trace settledBefore = settledRun (before, s.seed, 0), settledAfter = settledRun (after, s.seed, 0);
    const Trace trace = measure (output, s.measureFrom, s.hostRate);
    const Ends ends = endsOf (settledBefore, settledAfter);

    std::vector<Trace> controls;
    // lead runs from 1 up to 2% of the host rate, chosen by the seed, e.g. 1 to 960 samples at 48
    // kHz.
    const int lead = 1 + (int) (s.seed % (uint64_t) (0.02 * s.hostRate));
    for (auto settings : { before, after })
    {
        if ((int) valueIn (settings, ids::carrier) == 1)
            set (settings, ids::carrier, 0.0f); // the same noise on another seed
        // ~s.seed gives the controls other noise than the settled runs.
        controls.push_back (settledRun (settings, ~s.seed, lead));
    }

    const double lsb = quantisationStep (before, after);
    // The floors rise at coarse bit depths: at 8 bits the step is 2^-7, so floor becomes about
    // 6.1e-5 and smallestStep about 0.0156; at 16 bits both keep their constants.
    const double floor = std::max (floorPower, lsb * lsb), smallestStep = std::max (floorStep, 2.0 * lsb);
    Verdict v;
    v.excessDb = loudestOverDb (trace, ends, floor);
    v.gapMs = longestGapMs (trace, ends, floor);
    // The step bound is the largest step of any settled or control run, so a change is blamed only
    // for steps beyond what steady processing makes.
    double settledStep = std::max (settledBefore.largestStep, settledAfter.largestStep);
    bool settledAtCeiling = std::max (settledBefore.peak, settledAfter.peak) >= ceiling;
    for (const auto& c : controls)
    {
        v.controlExcessDb = std::max (v.controlExcessDb, loudestOverDb (c, ends, floor));
        v.controlGapMs = std::max (v.controlGapMs, longestGapMs (c, ends, floor));
        settledStep = std::max (settledStep, c.largestStep);
        settledAtCeiling = settledAtCeiling || c.peak >= ceiling;
    }
    // E.g. a largest step of 0.3 against a settled 0.1 gives 3, which fails above 2.
    v.stepRatio = trace.largestStep / std::max (settledStep, smallestStep);
    v.nonFinite = trace.nonFinite;
    // Reaching the ceiling fails only when no settled or control run reaches it too.
    v.ceiling = trace.peak >= ceiling && ! settledAtCeiling;
    v.stepJudged = judgeRestartingChanges() || ! s.restarts();
    // Gaps are judged only where steps are, and scenarios that jitter the layout are skipped
    // unless enabled.
    v.gapJudged = v.stepJudged && (judgeLayoutJitterGaps() || ! s.jittersLayout());

    std::ostringstream failure;
    if (v.excessBeyondControlDb() > 6.0)
        failure << "a 5 ms window " << figure (v.excessDb) << " dB above the louder settled end (control "
                << figure (v.controlExcessDb) << " dB); ";
    if (v.gapJudged && v.gapBeyondControlMs() > 5.0)
        failure << figure (v.gapMs, 0) << " ms more than 20 dB below the quieter settled end (control "
                << figure (v.controlGapMs, 0) << " ms); ";
    if (v.stepJudged && v.stepRatio > 2.0)
        failure << "a step " << figure (v.stepRatio, 2) << " times the settled processors' largest; ";
    if (v.nonFinite)
        failure << "non-finite output; ";
    if (v.ceiling)
        failure << "at the output ceiling where neither settled end is; ";
    // An empty failure string means the scenario passed every check.
    v.failure = failure.str();
    return v;
}

} // namespace sibrel::test::oracle
