# Windows only: the VST3 library's version resource carries its own file/product version
# (the DLL's release number), apart from the plug-in version the factory reports.
set(SIBREL_WINDOWS_FILE_VERSION "1.6.0")
set(SIBREL_WINDOWS_FILE_VERSION_NUMERIC "1,6,0,0")

function(sibrel_windows_version_resource target)
    if(NOT WIN32)
        return()
    endif()

    # Replace JUCE's generated resource script, where it adds one, with ours.
    get_target_property(sources ${target} SOURCES)
    if(sources)
        list(FILTER sources EXCLUDE REGEX "resources\\.rc$")
        set_property(TARGET ${target} PROPERTY SOURCES ${sources})
    endif()

    set(rc_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/VersionResource.rc.in" "${rc_file}" @ONLY)
    target_sources(${target} PRIVATE "${rc_file}")
endfunction()
