# cmake -DGIT=<git> -DSOURCE_DIR=<tree> -DOUTPUT=<header> -P WriteBuildStamp.cmake
# Writes the UTC commit time of the checked-out commit, in seconds since 1970, or -1 when the
# tree is not a git checkout; leaves the header untouched when the time is unchanged.
set(seconds -1)
if(GIT)
    execute_process(COMMAND "${GIT}" log -1 --format=%ct
        WORKING_DIRECTORY "${SOURCE_DIR}"
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(result EQUAL 0 AND output MATCHES "^[0-9]+$")
        set(seconds "${output}")
    endif()
endif()

set(content "// Written at build time by cmake/WriteBuildStamp.cmake.\n#pragma once\n\n#define SIBREL_COMMIT_TIME ${seconds}LL\n")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL content)
    file(WRITE "${OUTPUT}" "${content}")
endif()
