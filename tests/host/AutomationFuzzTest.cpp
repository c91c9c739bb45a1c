// Automation through the hosted VST3, the way strict validators drive a plug-in: a random
// parameter gets a random normalised value every 32 samples (exact ends, NaN, ±inf and far
// out-of-range values among them) at host rates from 22.05 to 192 kHz and block sizes from 1
// to 4096 prepared at the largest, with bursts of non-finite and huge samples in the input.
//
// JUCE's VST3 hosting hands each parameter the host changed since the last block to the plug-in
// as one change at the start of the next block; while the transport is stopped, its edit
// controller also sets the plug-in's parameter at once. The hosted parameter's getValue() only
// echoes what the host itself set, so what the plug-in holds is read from its saved state (every
// value a finite number) and back through the host by loading that state into a second instance.

#include "HostedPlugin.h"
#include "support/SeededRandom.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

namespace
{

using sibrel::test::SeededRandom;

constexpr int parameterCount = 145;
constexpr int changeInterval = 32;

// Host indices.
constexpr int bandsIndex = 0, gainIndex = 7, bypassIndex = 8, firstBandLevelIndex = 9, modeIndex = 73,
              carrierIndex = 76, sampleRateIndex = 78, carrierBandwidthIndex = 80;
constexpr int generalIndices[] = { 0, 1, 2, 3, 4, 5, 6, 7, 73, 74, 75, 76, 77, 78, 79, 80 };

int bandLevelIndex (int band) { return band < 64 ? firstBandLevelIndex + band : 81 + band - 64; }

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float largest = std::numeric_limits<float>::max();

/** A transport the fuzz moves: playing or stopped, and jumping now and then. While it plays,
    parameter changes reach the plug-in only with the next block. */
class Transport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setTimeInSamples (position);
        info.setBpm (120.0);
        return info;
    }

    bool playing = false;
    int64_t position = 0;
};

//==============================================================================
enum ValueKind
{
    inRange,
    exactZero,
    exactOne,
    notANumber,
    plusInfinity,
    minusInfinity,
    outOfRange,
    valueKinds
};

struct FuzzValue
{
    float value;
    ValueKind kind;
};

/** NaN as a host may pass it: quiet, negative, with payload bits, signalling. */
float someNaN (SeededRandom& random)
{
    const uint32_t patterns[] = { 0x7FC00000u, 0xFFC00000u, 0x7FC00001u, 0x7FA00000u };
    float v;
    std::memcpy (&v, &patterns[random.integer (0, (int) std::size (patterns) - 1)], sizeof v);
    return v;
}

FuzzValue fuzzValue (SeededRandom& random)
{
    static const float far[] = { 1.0e30f,  -1.0e30f, largest,
                                 -largest, 1.0001f,  -1.0e-4f,
                                 2.0f,     -1.0f,    std::numeric_limits<float>::denorm_min(),
                                 -0.0f };
    const double u = random.uniform (0.0, 1.0);
    if (u < 0.12)
        return { 0.0f, exactZero };
    if (u < 0.24)
        return { 1.0f, exactOne };
    if (u < 0.29)
        return { someNaN (random), notANumber };
    if (u < 0.315)
        return { inf, plusInfinity };
    if (u < 0.34)
        return { -inf, minusInfinity };
    if (u < 0.38)
        return { far[random.integer (0, (int) std::size (far) - 1)], outOfRange };
    return { (float) random.uniform (0.0, 1.0), inRange };
}

/** Noise and a sine within ±1 at a level that wanders (silence and full-scale squares among
    them), with stormy stretches of bursts of non-finite, huge or merely too loud samples. */
class FuzzInput
{
public:
    FuzzInput (SeededRandom& r, double rate) : random (r), sampleRate (rate) { newLevel(); }

    /** Fills n samples of both channels; overLimit[j] becomes the index of the last finite
        sample beyond ±1 at or before sample j of the block (or `lastOver` carried in). */
    void fill (juce::AudioBuffer<float>& buffer, int n, int64_t blockStart, std::vector<int64_t>& lastOverAt)
    {
        if (random.uniform (0.0, 1.0) < n / (0.2 * sampleRate))
            newLevel();

        for (int j = 0; j < n; ++j)
        {
            phase += phaseStep;
            if (phase > juce::MathConstants<double>::twoPi)
                phase -= juce::MathConstants<double>::twoPi;
            for (int c = 0; c < 2; ++c)
            {
                double x = square ? (std::sin (phase) >= 0.0 ? 1.0 : -1.0)
                                  : 0.5 * random.uniform (-1.0, 1.0) + 0.5 * std::sin (phase + c);
                buffer.setSample (c, j, (float) (x * level));
            }
        }

        // Stormy stretches have a burst about every 50 ms of host time; the others none.
        if (stormy && random.uniform (0.0, 1.0) < n / (0.05 * sampleRate))
        {
            ++bursts;
            const int length = random.integer (1, std::min (n, 512));
            const int at = random.integer (0, n - length);
            const int channel = random.integer (0, 2); // 2: both
            const int kind = random.integer (0, 6);
            for (int j = at; j < at + length; ++j)
                for (int c = 0; c < 2; ++c)
                    if (channel == 2 || channel == c)
                        buffer.setSample (c, j, burstSample (kind));
            burstSamples += length;
        }

        for (int j = 0; j < n; ++j)
        {
            for (int c = 0; c < 2; ++c)
            {
                const float x = buffer.getSample (c, j);
                if (std::isfinite (x) && std::abs (x) > 1.0f)
                    lastOver = blockStart + j;
            }
            lastOverAt[(size_t) j] = lastOver;
        }
    }

    int64_t bursts = 0, burstSamples = 0;

private:
    void newLevel()
    {
        const double u = random.uniform (0.0, 1.0);
        level = u < 0.1 ? 0.0 : (u < 0.2 ? 1.0 : random.uniform (0.0, 1.0));
        square = random.uniform (0.0, 1.0) < 0.1;
        stormy = random.uniform (0.0, 1.0) < 0.3;
        phaseStep = juce::MathConstants<double>::twoPi * random.logUniform (30.0, 0.45 * sampleRate) / sampleRate;
    }

    float burstSample (int kind)
    {
        switch (kind)
        {
            case 0:
                return nan;
            case 1:
                return inf;
            case 2:
                return -inf;
            case 3:
                return random.integer (0, 1) ? largest : -largest;
            case 4:
                return (float) (random.integer (0, 1) ? 1.0e30 : -1.0e30);
            case 5:
                return (float) random.logUniform (1.001, 1.0e6) * (random.integer (0, 1) ? 1.0f : -1.0f);
            default:
            {
                const float any[] = { nan,  inf, -inf, largest, -largest, std::numeric_limits<float>::denorm_min(),
                                      0.0f, 4.0f };
                return any[random.integer (0, (int) std::size (any) - 1)];
            }
        }
    }

    SeededRandom& random;
    const double sampleRate;
    double level = 0.0, phase = 0.0, phaseStep = 0.0;
    bool square = false, stormy = false;
    int64_t lastOver = std::numeric_limits<int64_t>::min() / 2;
};

//==============================================================================
struct Configuration
{
    double hostRate;
    int maxBlock;    // prepared block size; 32 means every block is 32 samples
    bool transport;  // a play head that plays, stops and jumps; otherwise none
    int64_t samples; // host time; the work grows with the number of changes, one per 32 samples
    uint64_t seed;
    int number;
};

struct Coverage
{
    int configurations = 0;
    double minRate = 1.0e9, maxRate = 0.0, hostSeconds = 0.0;
    int smallestBlock = 1 << 30, largestBlock = 0;
    int64_t blocks = 0, samples = 0, changes = 0, byKind[valueKinds] = {};
    int64_t bypassChanges = 0, modeSwitches = 0, internalRateChanges = 0, fullBandCounts = 0;
    int64_t bursts = 0, burstSamples = 0, finiteChecked = 0, fullScaleChecked = 0, readBacks = 0;
};

// JUCE's integer and choice parameters: bands, mode, both FFT sizes, carrier.
constexpr int steppedIndices[] = { bandsIndex, 73, 74, 75, 76 };

/** What the plug-in should hold after the host sent `sent`: a finite value in 0..1 always.
    NaN gives what the audio reads for a non-finite value: the default, except for the carrier
    bandwidth (100 % of 0..200 %, against its default 86.2 %), and except that the integer and
    choice parameters round it to one of their steps, which is all they promise. Anything else is clamped to 0..1 and snapped to the
    parameter's grid, which its text shows. */
void expectHeld (juce::AudioProcessorParameter& param, int index, float sent, float held, const juce::String& where)
{
    ASSERT_TRUE (std::isfinite (held) && held >= 0.0f && held <= 1.0f)
        << where << ": parameter " << index << " reads back " << held << " after the host sent " << sent;
    if (! std::isnan (sent))
    {
        EXPECT_EQ (param.getText (held, 64), param.getText (juce::jlimit (0.0f, 1.0f, sent), 64))
            << where << ": parameter " << index << " holds " << held << " after the host sent " << sent;
    }
    else if (std::find (std::begin (steppedIndices), std::end (steppedIndices), index) == std::end (steppedIndices))
    {
        const float expected = index == carrierBandwidthIndex ? 0.5f : param.getDefaultValue();
        EXPECT_NEAR (held, expected, 1.0e-6f) << where << ": parameter " << index << " after NaN";
    }
}

/** The plain value of every parameter in the plug-in's own state inside the host's saved
    state (the edit controller's part left aside), as written: a value that is not a finite
    number would be replaced by its default on loading, so it is looked for here. */
juce::StringArray savedPlainValues (const juce::MemoryBlock& hostState)
{
    juce::StringArray values;
    const auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (host == nullptr || host->getChildByName ("IComponent") == nullptr)
        return values;
    juce::MemoryBlock component;
    component.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText());
    if (const auto own = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize()))
        for (const auto* param : own->getChildWithTagNameIterator ("PARAM"))
            values.add (param->getStringAttribute ("value"));
    return values;
}

bool isFiniteNumber (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    char* end = nullptr;
    const double v = std::strtod (utf8.c_str(), &end);
    return ! utf8.empty() && *end == 0 && std::isfinite (v);
}

class AutomationFuzz
{
public:
    AutomationFuzz (const Configuration& c, juce::AudioPluginInstance& reader, Coverage& coverage)
        : config (c), random (c.seed), readBack (reader), cover (coverage), input (random, c.hostRate)
    {
    }

    void run()
    {
        const auto started = std::chrono::steady_clock::now();
        plugin = sibrel::test::load (config.hostRate, config.maxBlock);
        ASSERT_NE (plugin, nullptr);
        for (auto* p : plugin->getParameters())
            sent.push_back (p->getValue());
        ASSERT_EQ ((int) sent.size(), parameterCount);

        if (config.transport)
            plugin->setPlayHead (&transport);
        plugin->prepareToPlay (config.hostRate, config.maxBlock);

        juce::AudioBuffer<float> buffer (2, config.maxBlock);
        juce::MidiBuffer midi;
        std::vector<int64_t> lastOverAt ((size_t) config.maxBlock);
        const auto total = config.samples;
        const auto segment = (int64_t) (0.125 * config.hostRate);
        int64_t nextReadBack = segment;

        while (now < total && ! failed)
        {
            const int n = nextBlockSize();
            automate (n);
            moveTransport (n);
            input.fill (buffer, n, now, lastOverAt);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
            plugin->processBlock (block, midi);
            checkOutput (block, lastOverAt);

            now += n;
            ++cover.blocks;
            cover.smallestBlock = std::min (cover.smallestBlock, n);
            cover.largestBlock = std::max (cover.largestBlock, n);

            if (now >= nextReadBack || now >= total)
            {
                sibrel::test::dispatchPendingMessages();
                checkReadBack();
                nextReadBack += segment;
            }
        }

        plugin->releaseResources();
        plugin.reset();
        sibrel::test::dispatchPendingMessages();

        ++cover.configurations;
        cover.samples += now;
        cover.hostSeconds += (double) now / config.hostRate;
        cover.minRate = std::min (cover.minRate, config.hostRate);
        cover.maxRate = std::max (cover.maxRate, config.hostRate);
        cover.bursts += input.bursts;
        cover.burstSamples += input.burstSamples;

        const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        std::printf ("[  CONFIG  ] %2d: %6.0f Hz, blocks up to %4d%s, %.2f s of host audio in %.1f s\n", config.number,
                     config.hostRate, config.maxBlock, config.transport ? " with a moving transport" : "",
                     (double) now / config.hostRate, wall);
        std::fflush (stdout);
    }

private:
    juce::String where() const
    {
        return "configuration " + juce::String (config.number) + " (" + juce::String (config.hostRate)
               + " Hz, blocks up to " + juce::String (config.maxBlock) + (config.transport ? ", moving transport" : "")
               + ") after " + juce::String (now) + " samples (" + juce::String ((double) now / config.hostRate, 4)
               + " s)";
    }

    juce::String recentChanges() const
    {
        juce::String text = "\nlast changes (sample: index = value):";
        for (const auto& c : history)
            text << "\n  " << c.at << ": " << c.index << " = " << juce::String (c.value, 9);
        return text;
    }

    int nextBlockSize()
    {
        if (config.maxBlock == changeInterval)
            return changeInterval;
        const double u = random.uniform (0.0, 1.0);
        if (u < 0.1)
            return config.maxBlock;
        if (u < 0.15)
            return 1;
        return juce::jlimit (1, config.maxBlock, (int) random.logUniform (1.0, config.maxBlock + 1.0));
    }

    int pickParameter()
    {
        // The bypass changes about every 250 ms of host time, so that long unbypassed stretches occur.
        if (random.uniform (0.0, 1.0) < changeInterval / (0.25 * config.hostRate))
            return bypassIndex;
        if (random.uniform (0.0, 1.0) < 0.5)
            return bandLevelIndex (random.integer (0, 127));
        return generalIndices[random.integer (0, (int) std::size (generalIndices) - 1)];
    }

    /** One change for every 32 samples, made before the block they fall in. */
    void automate (int n)
    {
        for (; nextChange < now + n; nextChange += changeInterval)
        {
            const int index = pickParameter();
            const auto v = fuzzValue (random);
            plugin->getParameters()[index]->setValue (v.value);
            note (index, v);
        }

        const bool bypassNow = sent[bypassIndex] >= 0.5f; // NaN is off
        if (bypassNow != bypassed)
        {
            bypassed = bypassNow;
            if (! bypassed)
                bypassOffAt = now;
        }
    }

    void note (int index, const FuzzValue& v)
    {
        const auto before = sent[(size_t) index];
        sent[(size_t) index] = v.value;
        ++cover.changes;
        ++cover.byKind[v.kind];

        auto modeOf = [] (float x) { return std::isnan (x) ? false : x >= 0.5f; };
        if (index == bypassIndex)
            ++cover.bypassChanges;
        else if (index == modeIndex && modeOf (before) != modeOf (v.value))
            ++cover.modeSwitches;
        else if (index == sampleRateIndex && ! (before == v.value))
            ++cover.internalRateChanges;
        else if (index == bandsIndex && v.value >= 126.5f / 127.0f)
            ++cover.fullBandCounts;

        history.push_back ({ nextChange, index, v.value });
        if (history.size() > 12)
            history.pop_front();
    }

    void moveTransport (int n)
    {
        if (! config.transport)
            return;
        const double u = random.uniform (0.0, 1.0);
        if (u < n / (0.5 * config.hostRate))
            transport.playing = ! transport.playing;
        else if (u < n / (0.3 * config.hostRate))
            transport.position = random.integer (0, 1 << 24);
        if (transport.playing)
            transport.position += n;
    }

    void checkOutput (const juce::AudioBuffer<float>& block, const std::vector<int64_t>& lastOverAt)
    {
        // The dry input reaches the output through a delay line of at most about 0.7 s; once the
        // bypass fade is over (20 ms steps, done to 1e-7 within about 0.33 s) it contributes nothing.
        const auto dryWindow = (int64_t) (1.0 * config.hostRate);
        const auto fadeDone = (int64_t) (0.4 * config.hostRate);

        for (int j = 0; j < block.getNumSamples(); ++j)
        {
            const int64_t t = now + j;
            const bool dryWithinFullScale = t - lastOverAt[(size_t) j] > dryWindow;
            const bool wetOnly = ! bypassed && t - bypassOffAt >= fadeDone;
            const bool bounded = dryWithinFullScale || wetOnly;

            for (int c = 0; c < 2; ++c)
            {
                const float y = block.getSample (c, j);
                if (! std::isfinite (y) || (bounded && std::abs (y) > 1.0f))
                {
                    ADD_FAILURE() << "output " << y << " at channel " << c << ", sample " << j << " of a block of "
                                  << block.getNumSamples() << " (" << (bypassed ? "bypassed" : "not bypassed")
                                  << ", dry input " << (dryWithinFullScale ? "within" : "beyond") << " full scale) at "
                                  << where() << recentChanges();
                    failed = true;
                    return;
                }
            }
            ++cover.finiteChecked;
            if (bounded)
                ++cover.fullScaleChecked;
        }
    }

    void checkReadBack()
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        ++cover.readBacks;

        const auto saved = savedPlainValues (state);
        EXPECT_EQ (saved.size(), parameterCount) << where();
        for (const auto& value : saved)
            EXPECT_TRUE (isFiniteNumber (value)) << where() << ": the plug-in saves the value " << value;

        readBack.setStateInformation (state.getData(), (int) state.getSize());
        const auto& params = readBack.getParameters();
        for (int i = 0; i < parameterCount && ! testing::Test::HasFailure(); ++i)
            expectHeld (*params[i], i, sent[(size_t) i], params[i]->getValue(), where());

        if (testing::Test::HasFailure())
        {
            ADD_FAILURE() << recentChanges();
            failed = true;
        }
    }

    struct Change
    {
        int64_t at;
        int index;
        float value;
    };

    const Configuration config;
    SeededRandom random;
    juce::AudioPluginInstance& readBack;
    Coverage& cover;
    FuzzInput input;
    Transport transport;
    std::unique_ptr<juce::AudioPluginInstance> plugin;

    std::vector<float> sent; // the last value the host sent each parameter
    std::deque<Change> history;
    int64_t now = 0, nextChange = 0;
    bool bypassed = false, failed = false;
    int64_t bypassOffAt = std::numeric_limits<int64_t>::min() / 2;
};

/** Every standard rate once, then rates in between; each block-size class in turn. A soak runs
    more of them: SIBREL_FUZZ_CONFIGURATIONS=200. */
std::vector<Configuration> configurations (SeededRandom& random)
{
    const double rates[] = { 22050, 44100, 48000, 88200, 96000, 176400, 192000 };
    int count = 14;
    if (const char* text = std::getenv ("SIBREL_FUZZ_CONFIGURATIONS"); text != nullptr && std::atoi (text) > 0)
        count = std::atoi (text);

    std::vector<Configuration> list;
    for (int i = 0; i < count; ++i)
    {
        Configuration c;
        c.hostRate = i < 7 ? rates[i] : std::round (random.logUniform (22050.0, 192000.0));
        switch (i % 4)
        {
            case 0:
                c.maxBlock = changeInterval;
                break;
            case 1:
                c.maxBlock = 4096;
                break;
            case 2:
                c.maxBlock = random.integer (33, 4095);
                break;
            default:
                c.maxBlock = random.integer (1, 31);
                break;
        }
        c.transport = i % 2 == 1;
        c.samples = (c.maxBlock < changeInterval ? 1200 : 2400) * (int64_t) changeInterval;
        c.seed = random.generator()();
        c.number = i + 1;
        list.push_back (c);
    }
    return list;
}

TEST (AutomationFuzz, OutputAndParametersStayFinite)
{
    const auto started = std::chrono::steady_clock::now();
    SeededRandom random;
    auto reader = sibrel::test::load();
    ASSERT_NE (reader, nullptr);

    Coverage cover;
    for (const auto& config : configurations (random))
    {
        AutomationFuzz fuzz (config, *reader, cover);
        fuzz.run();
        if (HasFailure())
            break;
    }

    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    std::printf (
        "[ COVERED  ] %d configurations, host rates %.0f..%.0f Hz, blocks of %d..%d samples (%lld blocks),\n"
        "             %.2f s of host audio; %lld parameter changes: %lld in range, %lld at 0, %lld at 1, %lld NaN,\n"
        "             %lld +inf, %lld -inf, %lld far out of range; %lld bypass changes, %lld mode switches,\n"
        "             %lld internal-rate changes, %lld settings of 128 bands; %lld input bursts (%lld samples);\n"
        "             %lld stereo samples checked finite, %lld of them also within full scale;\n"
        "             %lld read-backs of all %d parameters; %.1f s\n",
        cover.configurations, cover.minRate, cover.maxRate, cover.smallestBlock, cover.largestBlock,
        (long long) cover.blocks, cover.hostSeconds, (long long) cover.changes, (long long) cover.byKind[inRange],
        (long long) cover.byKind[exactZero], (long long) cover.byKind[exactOne], (long long) cover.byKind[notANumber],
        (long long) cover.byKind[plusInfinity], (long long) cover.byKind[minusInfinity],
        (long long) cover.byKind[outOfRange], (long long) cover.bypassChanges, (long long) cover.modeSwitches,
        (long long) cover.internalRateChanges, (long long) cover.fullBandCounts, (long long) cover.bursts,
        (long long) cover.burstSamples, (long long) cover.finiteChecked, (long long) cover.fullScaleChecked,
        (long long) cover.readBacks, parameterCount, wall);
}

/** Two instances fed the same input with the same settings, where one gets a change before
    block `at`: the change must show in that very block (a new mode or internal rate once the
    configuration prepared for it sounds and crossfades in, within 100 ms), and a value whose
    meaning is the other instance's must sound exactly like it. The carrier is the fixed-seed
    one, so both instances make the same noise. */
TEST (AutomationFuzz, ChangesReachTheNextBlock)
{
    struct Case
    {
        const char* what;
        int index;
        float both;    // set on both before the first block (NaN: left at the default)
        float changed; // set on the first instance before block `at`
        float meaning; // set on the second instance then (NaN: nothing, -1: its default)
        bool differs;
        int heardWithin = 1; // blocks from the change to the first one that differs
    };
    const float sine = 2.0f / 6.0f;
    constexpr int block = 32, at = 40, handover = 4800 / block, blocks = at + handover + 20;
    const Case cases[] = {
        { "output gain +12 dB", gainIndex, nan, 1.0f, nan, true },
        { "bypass on", bypassIndex, nan, 1.0f, nan, true },
        { "band 1 at -60 dB", firstBandLevelIndex, nan, 0.0f, nan, true },
        { "spectral mode", modeIndex, nan, 1.0f, nan, true, handover },
        { "8 kHz internal rate", sampleRateIndex, nan, 0.0f, nan, true, handover },
        { "sine carrier", carrierIndex, nan, sine, nan, true },
        { "NaN gain is the default gain", gainIndex, 1.0f, nan, -1.0f, false },
        { "NaN bypass is off", bypassIndex, 1.0f, nan, 0.0f, false },
        { "NaN mode is the filter bank", modeIndex, 1.0f, nan, 0.0f, false },
        { "NaN internal rate is the default rate", sampleRateIndex, 0.0f, nan, -1.0f, false },
        { "+inf gain is the largest", gainIndex, nan, inf, 1.0f, false },
        { "-1e30 band level is the smallest", firstBandLevelIndex, nan, -1.0e30f, 0.0f, false },
        { "FLT_MAX internal rate is the largest", sampleRateIndex, 0.0f, largest, 1.0f, false },
    };

    SeededRandom random;
    juce::AudioBuffer<float> noise (2, block * blocks);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, (float) random.uniform (-0.3, 0.3));

    for (const bool playing : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (playing ? ", playing" : ", stopped"));
            Transport transport;
            transport.playing = playing;
            std::unique_ptr<juce::AudioPluginInstance> pair[2] = { sibrel::test::load (48000.0, block),
                                                                   sibrel::test::load (48000.0, block) };
            for (auto& plugin : pair)
            {
                ASSERT_NE (plugin, nullptr);
                plugin->getParameters()[carrierIndex]->setValue (1.0f / 6.0f); // fixed-seed pink
                if (! std::isnan (c.both))
                    plugin->getParameters()[c.index]->setValue (c.both);
                plugin->setPlayHead (&transport);
                plugin->prepareToPlay (48000.0, block);
            }

            juce::AudioBuffer<float> buffers[2] = { { 2, block }, { 2, block } };
            juce::MidiBuffer midi;
            int firstDifference = -1;
            for (int b = 0; b < blocks && firstDifference < 0; ++b)
            {
                if (b == at)
                {
                    pair[0]->getParameters()[c.index]->setValue (c.changed);
                    if (! std::isnan (c.meaning))
                        pair[1]->getParameters()[c.index]->setValue (
                            c.meaning < 0.0f ? pair[1]->getParameters()[c.index]->getDefaultValue() : c.meaning);
                }
                for (int ch = 0; ch < 2; ++ch)
                    for (auto& buffer : buffers)
                        buffer.copyFrom (ch, 0, noise, ch, b * block, block);
                for (int i = 0; i < 2; ++i)
                    pair[i]->processBlock (buffers[i], midi);
                if (transport.playing)
                    transport.position += block;

                for (int j = 0; j < block && firstDifference < 0; ++j)
                    for (int ch = 0; ch < 2; ++ch)
                        if (buffers[0].getSample (ch, j) != buffers[1].getSample (ch, j))
                            firstDifference = b * block + j;
            }

            if (c.differs)
            {
                EXPECT_GE (firstDifference, at * block);
                EXPECT_LT (firstDifference, (at + c.heardWithin) * block) << "the change was not heard in time";
            }
            else
            {
                EXPECT_EQ (firstDifference, -1);
            }
            sibrel::test::dispatchPendingMessages();
        }
}

} // namespace
