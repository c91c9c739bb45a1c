# The libraries Debian's JUCE expects from the system, for the Windows cross build: zlib from
# the MinGW sysroot, libpng and libjpeg cross-built from Debian's sources by
# tools/build-windows-libraries.sh into SIBREL_WINDOWS_LIBRARIES. FLAC and Ogg Vorbis are left
# out: nothing built for Windows reads or writes those files.
set(SIBREL_WINDOWS_LIBRARIES "${CMAKE_BINARY_DIR}/windows-libraries" CACHE PATH
    "Prefix of the cross-built libpng and libjpeg (tools/build-windows-libraries.sh)")

foreach(header png.h jpeglib.h jpegint.h)
    if(NOT EXISTS "${SIBREL_WINDOWS_LIBRARIES}/include/${header}")
        message(FATAL_ERROR "No ${header} in ${SIBREL_WINDOWS_LIBRARIES}: "
                            "run tools/build-windows-libraries.sh ${SIBREL_WINDOWS_LIBRARIES} first")
    endif()
endforeach()
find_library(SIBREL_MINGW_ZLIB NAMES libz.a REQUIRED)

target_include_directories(sibrel_juce SYSTEM PUBLIC "${SIBREL_WINDOWS_LIBRARIES}/include")
target_link_libraries(sibrel_juce
    PUBLIC
        "${SIBREL_WINDOWS_LIBRARIES}/lib/libpng16.a"
        "${SIBREL_WINDOWS_LIBRARIES}/lib/libjpeg.a"
        "${SIBREL_MINGW_ZLIB}")
target_compile_definitions(sibrel_juce PUBLIC JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)
