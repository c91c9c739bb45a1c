#pragma once

#include "editor/ChannelBank.h"
#include "editor/PixelCache.h"
#include "editor/SibrelLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

class SibrelProcessor;

/** The plug-in's window: a fixed 960 × 566 panel that owns every control, binds each to its
    parameter, draws the captions and readouts around them and, behind the title, the About
    panel. Everything here runs on the message thread. */
class SibrelEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit SibrelEditor (SibrelProcessor& processorToEdit);
    ~SibrelEditor() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The strip that carries the band faders inside the scrolling viewport. */
    class ChannelStrip : public juce::Component
    {
    public:
        explicit ChannelStrip (SibrelEditor& editor) : owner (editor) {}

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

    private:
        /** Everything the strip's own drawing depends on. */
        struct LayerKey
        {
            int bandCount = 0;
            double slotWidth = 0.0;
            float minFrequency = 0.0f, maxFrequency = 0.0f, internalRate = 0.0f;
            int language = -1, width = 0;

            bool operator== (const LayerKey& o) const noexcept
            {
                return bandCount == o.bandCount && slotWidth == o.slotWidth && minFrequency == o.minFrequency
                       && maxFrequency == o.maxFrequency && internalRate == o.internalRate && language == o.language
                       && width == o.width;
            }
        };
        void paintLayer (juce::Graphics& g, const LayerKey& key);

        SibrelEditor& owner;
        sibrel::editor::PixelCache layer;
        LayerKey layerKey;
    };

    //==============================================================================
    void setLanguage (int newLanguage);
    void applyTexts();
    void updateBandCount();
    void setAboutVisible (bool show);

    /** The text of the current language. */
    juce::String tr (const char* english, const char* chinese, const char* japanese) const;

    // Drawing band gains across the bank with the mouse.
    void beginBandDrawing (const juce::MouseEvent& e);
    void continueBandDrawing (const juce::MouseEvent& e);
    void finishBandDrawing();
    void setBandFromY (int band, float y);

    /** Runs one tick of the 33 ms timer now (the timer calls it too). */
    void timerCallback() override;

    /** Opens the maker's page; replaceable so that tests see the request instead of a browser. */
    std::function<void (const juce::URL&)> openLink = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

    /** The maker's web page behind the designer's name; empty draws the name as plain text. */
    juce::String makerAddress;

    int getLanguage() const noexcept { return language; }
    bool isAboutVisible() const noexcept { return aboutVisible; }
    const juce::String& getHintText() const noexcept { return hintText; }
    float getBandMeter (int band) const noexcept { return bandMeter[(size_t) band]; }
    float getBandHold (int band) const noexcept { return bandHold[(size_t) band]; }
    int getShownBandCount() const noexcept { return shownBandCount; }
    double getChannelWidth() const noexcept { return channelWidth; }
    juce::Rectangle<float> linkArea() const;

    static constexpr int width = 960;
    static constexpr int height = 566;
    static constexpr int timerIntervalMs = 33;

private:
    void addControls();
    void addKnobs();
    void bindSampleRateKnob();
    void followSampleRate();
    void addBankAndSliders();
    void addButtonsAndBoxes();
    void createLogos();
    void applyEnablement();
    void updateBypassButton();
    void updateHint();
    void updateMeters (bool spectralMode);
    void applyAccessibleTexts();
    juce::String linkText() const;
    bool cjk() const noexcept { return language != 0; }

    void paintMain (juce::Graphics& g);
    void repaintLiveTexts();
    void paintStaticLayer (juce::Graphics& g);
    void paintWordmark (juce::Graphics& g);
    /** Where the band faders draw their track and ticks, in the editor's coordinates. */
    juce::Rectangle<float> faderTrackInEditor();
    void paintAbout (juce::Graphics& g);
    void drawParagraph (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float textHeight);

    juce::RangedAudioParameter* parameter (const juce::String& id) const;
    juce::RangedAudioParameter* bandParameter (int band) const;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    static constexpr int bandCount = 128;
    static constexpr int knobCount = 8;

    ChannelStrip channelStrip{ *this };
    juce::Point<float> pressPosition;
    bool linkPressed = false, linkHover = false;

    // Band drawing: one open change gesture per touched band until the stroke ends.
    std::array<bool, bandCount> gestureOpen{};
    float lastDrawX = 0.0f, lastDrawY = 0.0f;
    bool drawingBands = false;

    SibrelProcessor& processor;
    sibrel::editor::SibrelLookAndFeel lookAndFeel;
    juce::Path wordmark;

    juce::Slider bandsSlider, noiseWidthSlider, gainSlider, lowDelaySlider;
    std::array<juce::Slider, knobCount> knobs;
    std::array<std::unique_ptr<SliderAttachment>, 12> sliderAttachments;
    std::array<sibrel::editor::ChannelFader, bandCount> faders;
    std::array<std::unique_ptr<SliderAttachment>, bandCount> faderAttachments;
    sibrel::editor::ChannelViewport channelViewport;
    juce::TextButton languageButton, bypassButton, resetButton;
    std::unique_ptr<juce::Drawable> brandLogo, makerLogo;
    juce::String hintText;
    bool aboutVisible = false, titleHover = false, closeHover = false, sampleRateGesture = false;
    juce::ComboBox modeBox, frameBox, carrierBox;
    std::array<std::unique_ptr<ComboBoxAttachment>, 3> comboAttachments;

    std::array<float, bandCount> bandMeter{}, bandHold{};
    std::array<int32_t, bandCount> holdTicks{};
    bool lastSpectralMode = false;
    int32_t language = 0;
    int32_t shownBandCount = 16;
    float inputMeter = 0.0f, outputMeter = 0.0f;
    double channelWidth = 38.0;
    sibrel::editor::PixelCache staticLayer; // the main panel's drawing that changes only with the language
    int staticLayerLanguage = -1;
    bool staticLayerNoiseEnabled = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SibrelEditor)
};
