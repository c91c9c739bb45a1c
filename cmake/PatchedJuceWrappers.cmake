# JUCE comes from Debian; fixes to its plug-in wrappers live as patches in cmake/juce-patches/
# (each says what it guards) and are applied here, at configure time, to build-local copies of
# the files they touch. Every plug-in format then compiles the copies instead of the originals.
# A patch that no longer applies (a new JUCE) stops the configuration with its name.

find_program(SIBREL_PATCH patch REQUIRED)

# In order: each applies to the files as the ones before it left them.
set(SIBREL_JUCE_PATCHES
    "${PROJECT_SOURCE_DIR}/cmake/juce-patches/wrapper-state-sizes.patch"
    "${PROJECT_SOURCE_DIR}/cmake/juce-patches/vst3-choice-lists.patch")
set(SIBREL_PATCHED_JUCE "${CMAKE_BINARY_DIR}/juce-patched")
set(sibrel_client "${JUCE_MODULES_DIR}/juce_audio_plugin_client")

file(REMOVE_RECURSE "${SIBREL_PATCHED_JUCE}")
foreach(wrapped VST3/juce_VST3_Wrapper.cpp LV2/juce_LV2_Client.cpp)
    get_filename_component(folder "${wrapped}" DIRECTORY)
    file(COPY "${sibrel_client}/${wrapped}" DESTINATION "${SIBREL_PATCHED_JUCE}/juce_audio_plugin_client/${folder}")
endforeach()

foreach(patch_file IN LISTS SIBREL_JUCE_PATCHES)
    execute_process(
        COMMAND "${SIBREL_PATCH}" --binary --batch --silent -p1 -d "${SIBREL_PATCHED_JUCE}" -i "${patch_file}"
        RESULT_VARIABLE patch_result
        OUTPUT_VARIABLE patch_output
        ERROR_VARIABLE patch_output)
    if(NOT patch_result EQUAL 0)
        message(FATAL_ERROR "${patch_file} does not apply to JUCE ${JUCE_VERSION}:\n${patch_output}")
    endif()
endforeach()
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SIBREL_JUCE_PATCHES})

# The module's translation units include their wrapper by a path relative to themselves; ours
# sit beside the patched copies. The copies' own relative includes ("../utility/...") resolve
# through the original folder, which comes first among the include directories.
foreach(format VST3 LV2)
    file(WRITE "${SIBREL_PATCHED_JUCE}/juce_audio_plugin_client/juce_audio_plugin_client_${format}.cpp"
         "// The module's ${format} translation unit, around the patched wrapper beside it.\n")
endforeach()
file(APPEND "${SIBREL_PATCHED_JUCE}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp"
     "#include \"VST3/juce_VST3_Wrapper.cpp\"\n")
file(APPEND "${SIBREL_PATCHED_JUCE}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp"
     "#include \"LV2/juce_LV2_Client.cpp\"\n")

foreach(kind VST3 LV2 Standalone)
    set(wrapper_target juce_audio_plugin_client_${kind})
    if(NOT TARGET ${wrapper_target})
        continue()
    endif()
    get_target_property(sources ${wrapper_target} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^.*/juce_audio_plugin_client/(juce_audio_plugin_client_(VST3|LV2)\\.cpp)$"
         "${SIBREL_PATCHED_JUCE}/juce_audio_plugin_client/\\1")
    set_target_properties(${wrapper_target} PROPERTIES INTERFACE_SOURCES "${sources}")
    target_include_directories(${wrapper_target} BEFORE INTERFACE "${sibrel_client}/VST3")
endforeach()
