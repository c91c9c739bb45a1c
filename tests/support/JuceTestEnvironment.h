#pragma once

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <memory>

namespace sibrel::test
{

/** Brings up JUCE's message manager for the whole test binary (parameter trees and
    hosted plug-ins need one). Register once per binary with SIBREL_JUCE_TEST_ENVIRONMENT. */
class JuceTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

} // namespace sibrel::test

#define SIBREL_JUCE_TEST_ENVIRONMENT \
    static auto* const sibrelJuceEnvironment = ::testing::AddGlobalTestEnvironment (new ::sibrel::test::JuceTestEnvironment())
