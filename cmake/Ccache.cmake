# Reuse object files across clean builds when ccache is around.
find_program(SIBREL_CCACHE ccache)
if(SIBREL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER "${SIBREL_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${SIBREL_CCACHE}")
endif()
