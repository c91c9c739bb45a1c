# Flags for our own targets (never for the JUCE library), for GCC/Clang (Linux, MinGW) and MSVC;
# the hardening at the end applies to every target.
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

# Debian's hardening, as dpkg-buildflags gives it with hardening=+all on Debian 12, plus the
# stack-clash protection of Debian 13's set, for every target of the build: the JUCE library
# too, as all of it ends up in the shipped binaries. GCC makes position-independent executables
# by default there. Not -fcf-protection (Debian 13's too): Debian 12's C start-up files lack its
# marking, so no binary linked there would carry it. Linux only: MinGW has no stack protector
# runtime of its own and its linker knows no -z options. Left out of the sanitized builds, which
# are never shipped, check more than this, and do not see into fortified calls. Fortification
# needs optimisation (glibc warns without it).
option(SIBREL_HARDENING "Build with Debian's hardening flags (stack protector, FORTIFY_SOURCE, BIND_NOW)" ON)
if(SIBREL_HARDENING AND NOT SIBREL_SANITIZE AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT MSVC)
    add_compile_options(-fstack-protector-strong -fstack-clash-protection -Wformat -Werror=format-security)
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
