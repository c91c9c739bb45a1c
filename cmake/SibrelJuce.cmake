# The JUCE modules, compiled once into one static library that the plug-in formats, the
# engine (for its FFT), the tests, the host test, the benchmarks and the tools all link.
#
# The library is built with VST3 hosting enabled so the host test can load our bundle;
# JUCE's VST3 client wrapper switches itself to header-only SDK includes in that case,
# so the plug-in and the hosting code share one build without clashing.

add_library(sibrel_juce STATIC)

target_link_libraries(sibrel_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_devices
        juce::juce_dsp
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags)

target_compile_definitions(sibrel_juce
    PUBLIC
        JUCE_PLUGINHOST_VST3=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_VST3_CAN_REPLACE_VST2=0
    INTERFACE
        $<TARGET_PROPERTY:sibrel_juce,COMPILE_DEFINITIONS>)

if(WIN32)
    include(cmake/WindowsLibraries.cmake)
else()
    find_package(PkgConfig REQUIRED)
    # Debian's JUCE uses the system FLAC, Ogg Vorbis, PNG and JPEG libraries.
    pkg_check_modules(SIBREL_CODECS REQUIRED IMPORTED_TARGET flac vorbisfile vorbisenc vorbis ogg)
    target_link_libraries(sibrel_juce PUBLIC PkgConfig::SIBREL_CODECS juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_compile_definitions(sibrel_juce
        PUBLIC
            JUCE_USE_FLAC=1
            JUCE_USE_OGGVORBIS=1
            # The Standalone application offers JACK besides ALSA; JUCE loads libjack at run
            # time, so only the headers are needed to build. The JACK client is named after the
            # product: the JUCE modules here are built outside the plug-in, which would make it
            # "JUCEJack" in every patchbay.
            JUCE_JACK=1
            JUCE_JACK_CLIENT_NAME="Orvanel Sibrel")
endif()

target_include_directories(sibrel_juce
    INTERFACE
        $<TARGET_PROPERTY:sibrel_juce,INCLUDE_DIRECTORIES>)

set_target_properties(sibrel_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
