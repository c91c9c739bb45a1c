// What hosts show beside each parameter's value, read from the built bundle through the
// module's own factory and through JUCE's VST3 hosting: units, step counts, lists, and the two
// folders (VST3 units) the band gains sit in, each a contiguous run so host indices stay.

#include "HostedPlugin.h"
#include "Vst3Module.h"

#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <iterator>
#include <set>

namespace
{

using namespace Steinberg;
using sibrel::test::textOf;

constexpr int parameterCount = 145;
constexpr int firstLowBandGain = 9, lastLowBandGain = 72, firstHighBandGain = 81, lastHighBandGain = 144;

const juce::String lowBandGains = juce::String::fromUTF8 ("Band gains 1\xe2\x80\x93"
                                                          "64");
const juce::String highBandGains = juce::String::fromUTF8 ("Band gains 65\xe2\x80\x93"
                                                           "128");

bool isBandGain (int index)
{
    return (index >= firstLowBandGain && index <= lastLowBandGain)
           || (index >= firstHighBandGain && index <= lastHighBandGain);
}

/** The unit a host shows beside each parameter's value, by host index. */
juce::String expectedUnit (int index)
{
    if (isBandGain (index))
        return "dB";
    switch (index)
    {
        case 1:  // start
        case 2:  // end
        case 78: // sampleRate
            return "Hz";
        case 3:  // inputWidth
        case 4:  // outputWidth
        case 80: // carrierBandwidth
            return "%";
        case 5:  // attack
        case 6:  // release
        case 77: // fftLowMs
            return "ms";
        case 7: // gain
            return "dB";
        case 79: // bitDepth
            return "bits";
        default: // bands, bypass and the choices
            return "";
    }
}

/** The choices (mode, fftSize, fftFrame, carrier): hosts show them as lists of their names. */
bool isChoice (int index) { return index >= 73 && index <= 76; }

/** The VST3 step count by host index: the whole-number and choice parameters are stepped. */
int expectedStepCount (int index)
{
    switch (index)
    {
        case 0: // bands, 1 to 128
            return 127;
        case 8:  // bypass
        case 73: // mode
            return 1;
        case 74: // fftSize
            return 4;
        case 75: // fftFrame
            return 5;
        case 76: // carrier
            return 6;
        default:
            return 0;
    }
}

TEST (ParameterMetadata, UnitsStepsListsAndFoldersThroughTheFactory)
{
    sibrel::test::Module module;
    ASSERT_NE (module.factory, nullptr) << sibrel::test::Module::lastError();
    sibrel::test::ConnectedPlugin plugin (*module.factory);
    ASSERT_TRUE (plugin.connected);
    ASSERT_EQ (plugin.controller->getParameterCount(), parameterCount);

    Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (plugin.controller->queryInterface (Vst::IUnitInfo::iid, (void**) &units), kResultOk);
    ASSERT_EQ (units->getUnitCount(), 3);
    Vst::UnitInfo root{}, low{}, high{};
    ASSERT_EQ (units->getUnitInfo (0, root), kResultOk);
    ASSERT_EQ (units->getUnitInfo (1, low), kResultOk);
    ASSERT_EQ (units->getUnitInfo (2, high), kResultOk);
    units->release();

    EXPECT_EQ (root.id, Vst::kRootUnitId);
    EXPECT_EQ (textOf (low.name), lowBandGains);
    EXPECT_EQ (textOf (high.name), highBandGains);
    for (const auto* folder : { &low, &high })
    {
        EXPECT_EQ (folder->parentUnitId, Vst::kRootUnitId);
        EXPECT_EQ (folder->programListId, Vst::kNoProgramListId);
    }
    EXPECT_EQ ((std::set<Vst::UnitID>{ root.id, low.id, high.id }).size(), 3u);

    for (int32 i = 0; i < parameterCount; ++i)
    {
        Vst::ParameterInfo info{};
        ASSERT_EQ (plugin.controller->getParameterInfo (i, info), kResultOk);
        SCOPED_TRACE ("parameter " + juce::String (i) + " " + textOf (info.title));
        EXPECT_EQ (textOf (info.units), expectedUnit (i));
        EXPECT_EQ (info.stepCount, expectedStepCount (i));
        EXPECT_EQ ((info.flags & Vst::ParameterInfo::kIsList) != 0, isChoice (i));
        const auto unit = i <= lastLowBandGain && i >= firstLowBandGain ? low.id
                          : i >= firstHighBandGain                      ? high.id
                                                                        : root.id;
        EXPECT_EQ (info.unitId, unit);
    }
}

TEST (ParameterMetadata, UnitsStepsAndFoldersThroughJuceHosting)
{
    auto plugin = sibrel::test::load();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), parameterCount);

    for (int i = 0; i < parameterCount; ++i)
    {
        SCOPED_TRACE ("parameter " + juce::String (i) + " " + params[i]->getName (100));
        EXPECT_EQ (params[i]->getLabel(), expectedUnit (i));
        EXPECT_EQ (params[i]->isDiscrete(), expectedStepCount (i) > 0);
    }
    EXPECT_EQ (params[0]->getNumSteps(), 128);
    EXPECT_EQ (params[0]->getText (params[0]->getValue(), 100), "22");

    // The host's tree: nine parameters, the first folder, eight more, the second folder; each
    // folder holds its band gains in order.
    const auto& tree = plugin->getParameterTree();
    ASSERT_EQ (std::distance (tree.begin(), tree.end()), 9 + 1 + 8 + 1);
    const struct
    {
        int node;
        const juce::String& name;
        int firstBand;
    } folders[] = { { 9, lowBandGains, 1 }, { 18, highBandGains, 65 } };
    for (const auto& folder : folders)
    {
        const auto* group = tree.begin()[folder.node]->getGroup();
        ASSERT_NE (group, nullptr);
        EXPECT_EQ (group->getName(), folder.name);
        const auto gains = group->getParameters (false);
        ASSERT_EQ (gains.size(), 64);
        for (int n = 0; n < 64; ++n)
            EXPECT_EQ (gains[n]->getName (100), "Band " + juce::String (folder.firstBand + n) + " level");
    }
}

} // namespace
