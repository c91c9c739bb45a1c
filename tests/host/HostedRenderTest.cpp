// Audio through the hosted VST3, for settings whose output is fully determined (fixed-seed
// noise or a waveform carrier): two instances render the same samples, and the render can be
// saved and checked against one saved by another build of the same code, sample for sample.
//   SIBREL_RENDER_SAVE=DIR       writes each case's output to DIR/<case>.f32 (32-bit floats,
//                                interleaved stereo, little-endian)
//   SIBREL_RENDER_REFERENCE=DIR  compares each case's output with DIR/<case>.f32
// tools/test-windows.sh saves the Windows build's renders and checks the Linux build's against
// them.

#include "HostedPlugin.h"
#include "support/SeededRandom.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Host indices of the parameters the cases set.
constexpr int bandsIndex = 0, modeIndex = 73, fftFrameIndex = 75, carrierIndex = 76, sampleRateIndex = 78;
constexpr int carrierChoices = 7;

float carrier (int index) { return (float) index / (float) (carrierChoices - 1); }

struct RenderCase
{
    const char* name;
    std::vector<std::pair<int, float>> values;
};

// Values set by exact fractions, so both builds hand the plug-in the same numbers.
const RenderCase renderCases[] = {
    { "filterbank-fixed-pink", { { carrierIndex, carrier (1) } } },
    { "spectral-sine", { { modeIndex, 1.0f }, { fftFrameIndex, 0.4f }, { carrierIndex, carrier (2) } } },
    { "filterbank-8k-internal-sawtooth",
      { { bandsIndex, 31.0f / 127.0f }, { sampleRateIndex, 0.0f }, { carrierIndex, carrier (5) } } },
};

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512, blockCount = 150;

/** A rising and falling triangle sweep on the left, seeded noise over it on the right; made
    by arithmetic alone, so every platform's maths library produces the same samples. */
juce::AudioBuffer<float> makeInput()
{
    const int length = blockSize * blockCount;
    juce::AudioBuffer<float> input (2, length);
    sibrel::test::SeededRandom random (0x5EED0002u);
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double position = (double) i / (double) length;
        const double frequency = 80.0 + 6000.0 * (position < 0.5 ? position : 1.0 - position);
        phase += frequency / sampleRate;
        phase -= (double) (int) phase;
        const double triangle = 4.0 * (phase < 0.5 ? phase : 1.0 - phase) - 1.0;
        input.setSample (0, i, (float) (0.5 * triangle));
        input.setSample (1, i, (float) (0.25 * triangle + 0.2 * random.uniform (-1.0, 1.0)));
    }
    return input;
}

/** The case's output, interleaved stereo, from a fresh instance. */
std::vector<float> render (const RenderCase& c)
{
    auto plugin = sibrel::test::load (sampleRate, blockSize);
    if (plugin == nullptr)
        return {};
    for (const auto& [index, value] : c.values)
        plugin->getParameters()[index]->setValueNotifyingHost (value);
    plugin->prepareToPlay (sampleRate, blockSize);

    const auto input = makeInput();
    std::vector<float> output;
    output.reserve ((size_t) input.getNumSamples() * 2);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, start, blockSize);
        plugin->processBlock (block, midi);
        for (int i = 0; i < blockSize; ++i)
            for (int ch = 0; ch < 2; ++ch)
                output.push_back (block.getSample (ch, i));
    }
    plugin->releaseResources();
    return output;
}

std::string fileFor (const char* folder, const RenderCase& c) { return std::string (folder) + "/" + c.name + ".f32"; }

void save (const std::vector<float>& samples, const std::string& path)
{
    std::filesystem::create_directories (std::filesystem::path (path).parent_path());
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (samples.data()), (std::streamsize) (samples.size() * sizeof (float)));
    ASSERT_TRUE (out.good()) << "could not write " << path;
}

std::vector<float> read (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    std::vector<float> samples (bytes.size() / sizeof (float));
    std::copy (bytes.begin(), bytes.begin() + (std::ptrdiff_t) (samples.size() * sizeof (float)),
               reinterpret_cast<char*> (samples.data()));
    return samples;
}

TEST (HostedRender, DeterminedSettingsRenderTheSameEveryTime)
{
    const char* saveFolder = std::getenv ("SIBREL_RENDER_SAVE");
    for (const auto& c : renderCases)
    {
        SCOPED_TRACE (c.name);
        const auto first = render (c);
        const auto second = render (c);
        ASSERT_EQ (first.size(), (size_t) blockSize * blockCount * 2);
        ASSERT_EQ (second, first);

        float peak = 0.0f;
        for (const float s : first)
        {
            ASSERT_TRUE (std::isfinite (s));
            peak = std::max (peak, std::abs (s));
        }
        EXPECT_GT (peak, 1.0e-3f) << "the render is silent";

        if (saveFolder != nullptr && *saveFolder != '\0')
            save (first, fileFor (saveFolder, c));
    }
}

// The largest difference allowed between two builds' renders. The Linux and Windows builds
// agree to the bit: the same code on the same CPU picks the same vector kernels, and their maths
// libraries round alike for what the engine asks of them. One that rounded a last bit otherwise
// would show as float rounding of the output, far below this; a different result would not.
constexpr float crossBuildTolerance = 1.0e-6f;

TEST (HostedRender, MatchesTheRenderOfAnotherBuild)
{
    const char* referenceFolder = std::getenv ("SIBREL_RENDER_REFERENCE");
    if (referenceFolder == nullptr || *referenceFolder == '\0')
        GTEST_SKIP() << "SIBREL_RENDER_REFERENCE names no folder of renders to compare with";

    for (const auto& c : renderCases)
    {
        SCOPED_TRACE (c.name);
        const auto reference = read (fileFor (referenceFolder, c));
        const auto samples = render (c);
        ASSERT_EQ (reference.size(), samples.size()) << fileFor (referenceFolder, c);

        float largest = 0.0f;
        size_t differing = 0, worst = 0;
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const float difference = std::abs (samples[i] - reference[i]);
            differing += difference != 0.0f ? 1 : 0;
            if (difference > largest)
            {
                largest = difference;
                worst = i;
            }
        }
        std::printf ("[ COMPARE  ] %s: %zu of %zu samples differ, largest difference %.3g (sample %zu, %.9g here, "
                     "%.9g there)\n",
                     c.name, differing, samples.size(), (double) largest, worst, (double) samples[worst],
                     (double) reference[worst]);
        EXPECT_LE (largest, crossBuildTolerance);
    }
}

} // namespace
