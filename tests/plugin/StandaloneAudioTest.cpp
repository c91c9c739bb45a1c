// The audio systems the Standalone application offers in its Audio/MIDI settings.

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

namespace
{

TEST (StandaloneAudio, OffersAlsaAndJack)
{
    juce::AudioDeviceManager manager;
    juce::OwnedArray<juce::AudioIODeviceType> types;
    manager.createAudioDeviceTypes (types);

    juce::StringArray names;
    for (auto* type : types)
        names.add (type->getTypeName());
    EXPECT_EQ (names.joinIntoString (", "), "ALSA, JACK");
}

} // namespace
