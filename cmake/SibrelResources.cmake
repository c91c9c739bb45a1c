# What the plug-in carries inside its binary: the editor's two faces, cut down to the characters
# of its texts by tools/subset-fonts.py, and the About panel's logos (tools/make-logos.py).
# Code reads them from <SibrelResources.h>.
set(SIBREL_RESOURCE_FILES
    "${PROJECT_SOURCE_DIR}/resources/fonts/SibrelSans.ttf"
    "${PROJECT_SOURCE_DIR}/resources/fonts/SibrelSansCJK.otf"
    "${PROJECT_SOURCE_DIR}/resources/logos/BrandLogo.svg"
    "${PROJECT_SOURCE_DIR}/resources/logos/MakerLogo.svg")

juce_add_binary_data(sibrel_resources
    HEADER_NAME SibrelResources.h
    NAMESPACE SibrelResources
    SOURCES ${SIBREL_RESOURCE_FILES})

# JUCE regenerates the data only when the list of files changes; a changed file must do it too.
add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_sibrel_resources/JuceLibraryCode/BinaryData1.cpp"
    APPEND DEPENDS ${SIBREL_RESOURCE_FILES})
