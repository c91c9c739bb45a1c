# Flags for our own targets (never for the JUCE library), for GCC/Clang (Linux, MinGW) and MSVC.
# The vector kernels need no instruction-set flags: GCC and Clang compile them inside target
# regions (engine/simd/TargetRegion.h) and MSVC offers every set's intrinsics anywhere; which
# kernel runs is decided at run time (engine/simd/InstructionSet.cpp).

# Warning flags.
function(sibrel_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /wd4100)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
                                                 -Woverloaded-virtual -Wno-unused-parameter)
    endif()
endfunction()

# Full optimisation for the DSP and its benchmarks, whatever the build type.
function(sibrel_optimise target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /O2)
    else()
        target_compile_options(${target} PRIVATE -O3)
    endif()
endfunction()

# Adds the chosen sanitizer. The link option is public, so every target that links an
# instrumented library (the plug-in formats linking the shared plug-in code, the tests linking
# the engine) gets the runtime too. MSVC has the address sanitizer only.
function(sibrel_sanitize target)
    if(NOT SIBREL_SANITIZE)
        return()
    endif()
    if(MSVC)
        if(NOT SIBREL_SANITIZE STREQUAL "address")
            message(FATAL_ERROR "MSVC builds offer SIBREL_SANITIZE=address only")
        endif()
        target_compile_options(${target} PRIVATE /fsanitize=address)
    else()
        target_compile_options(${target} PRIVATE -fsanitize=${SIBREL_SANITIZE} -fno-omit-frame-pointer)
        target_link_options(${target} PUBLIC -fsanitize=${SIBREL_SANITIZE})
    endif()
endfunction()
