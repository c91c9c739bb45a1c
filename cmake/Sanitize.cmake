# Adds the chosen sanitizer to one of our own targets (never to the JUCE library).
function(sibrel_sanitize target)
    if(SIBREL_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=${SIBREL_SANITIZE} -fno-omit-frame-pointer)
        # Public, so every target that links an instrumented library (the plug-in formats
        # linking the shared plug-in code, the tests linking the engine) gets the runtime too.
        target_link_options(${target} PUBLIC -fsanitize=${SIBREL_SANITIZE})
    endif()
endfunction()

# Warning flags for our own code.
function(sibrel_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
                                             -Woverloaded-virtual -Wno-unused-parameter)
endfunction()
