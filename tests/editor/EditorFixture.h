#pragma once

// A processor with its editor open, the host's view of parameter gestures, and synthetic mouse
// events, for the editor tests that meet the window the way a person does.

#include "editor/SibrelEditor.h"
#include "plugin/SibrelProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace sibrel::test
{

/** Counts what a host sees of the parameters: gesture begins and ends and the values set. */
class GestureRecorder : public juce::AudioProcessorListener
{
public:
    struct Change
    {
        int index;
        float value;
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.push_back ({ index, value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begun[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ended[index]; }

    int totalBegun() const { return sum (begun); }
    int totalEnded() const { return sum (ended); }
    void clear()
    {
        begun.clear();
        ended.clear();
        changes.clear();
    }

    std::map<int, int> begun, ended;
    std::vector<Change> changes;

private:
    static int sum (const std::map<int, int>& counts)
    {
        int total = 0;
        for (const auto& [index, count] : counts)
            total += count;
        return total;
    }
};

class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<SibrelProcessor>();
        openEditor();
    }

    void TearDown() override
    {
        closeEditor();
        processor.reset();
    }

    void openEditor()
    {
        editor.reset (dynamic_cast<SibrelEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        processor->addListener (&recorder);
    }

    void closeEditor()
    {
        editor.reset();
        processor->removeListener (&recorder);
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor->parameters.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    /** Sets a parameter the way automation does, then lets the editor's timer see it. */
    void set (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        editor->timerCallback();
    }

    float valueOf (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    int indexOf (const juce::String& id) { return parameter (id).getParameterIndex(); }

    /** The control with this component ID, searched through every level of the window. */
    juce::Component* find (const juce::String& id) { return findIn (*editor, id); }

    template <typename T>
    T& control (const juce::String& id)
    {
        auto* c = dynamic_cast<T*> (find (id));
        EXPECT_NE (c, nullptr) << id;
        return *c;
    }

    juce::Component& strip() { return *control<juce::Viewport> ("channelViewport").getViewedComponent(); }

    /** A mouse event at `position` in `target`'s coordinates, as JUCE would deliver it there. */
    static juce::MouseEvent mouseAt (juce::Component& target, juce::Point<float> position,
                                     juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1,
                                     juce::Component* origin = nullptr)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target,
                                 origin != nullptr ? origin : &target, now, position, now, clicks, false);
    }

    static juce::Image render (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }

    std::unique_ptr<SibrelProcessor> processor;
    std::unique_ptr<SibrelEditor> editor;
    GestureRecorder recorder;

private:
    static juce::Component* findIn (juce::Component& parent, const juce::String& id)
    {
        for (auto* child : parent.getChildren())
        {
            if (child->getComponentID() == id)
                return child;
            if (auto* found = findIn (*child, id))
                return found;
        }
        return nullptr;
    }
};

} // namespace sibrel::test
