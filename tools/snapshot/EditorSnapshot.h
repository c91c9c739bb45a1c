#pragma once

#include "render/CommandLine.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace sibrel::snapshot
{

/** What the window should show: settings (a state file first, then each `--set`), the
    language, which panel, and how long a test signal plays through the processor first so the
    meters move. */
struct SnapshotRequest
{
    juce::File stateFile;
    std::vector<render::ParameterSetting> settings;
    int language = 0; // 0 English, 1 Chinese, 2 Japanese; below 0 keeps the state's
    bool about = false;
    double signalSeconds = 2.0;
    double sampleRate = 48000.0;
    float scale = 1.0f; // the screen's pixels per logical pixel: 2 for a 200 % display
};

/** Opens the editor on a fresh processor, plays the signal with the editor's timer ticking
    every 33 ms of audio, and draws the window with the software renderer at the request's
    scale, as a scaled screen shows it (the picture is the scale times 960 × 566). Throws
    render::RenderError for a bad state file or setting. Needs no screen. */
juce::Image renderEditor (const SnapshotRequest& request);

} // namespace sibrel::snapshot
