# What the About panel tells of the build: the version and the maker's web address, fixed when
# configuring, and the time of the commit the binary is built from, read at every build so that
# it follows new commits without a reconfigure. Never the time of the build: rebuilding the same
# commit gives the same binary.
set(SIBREL_MAKER_URL "" CACHE STRING "The maker's web page behind the About panel's link (empty: no link)")

set(SIBREL_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${PROJECT_SOURCE_DIR}/cmake/SibrelBuildConfig.h.in" "${SIBREL_GENERATED_DIR}/SibrelBuildConfig.h" @ONLY)

find_package(Git QUIET)
set(SIBREL_BUILD_STAMP_HEADER "${SIBREL_GENERATED_DIR}/SibrelBuildStamp.h")
# Runs on every build; the header is rewritten (and BuildInfo.cpp recompiled) only when the commit
# time changed.
add_custom_target(sibrel_build_stamp
    COMMAND "${CMAKE_COMMAND}" "-DGIT=${GIT_EXECUTABLE}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
            "-DOUTPUT=${SIBREL_BUILD_STAMP_HEADER}" -P "${PROJECT_SOURCE_DIR}/cmake/WriteBuildStamp.cmake"
    BYPRODUCTS "${SIBREL_BUILD_STAMP_HEADER}"
    COMMENT "Reading the commit time for the build stamp"
    VERBATIM)
