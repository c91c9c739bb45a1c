# Adds the chosen sanitizer to one of our own targets (never to the JUCE library).
function(sibrel_sanitize target)
    if(SIBREL_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=${SIBREL_SANITIZE} -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=${SIBREL_SANITIZE})
    endif()
endfunction()

# Warning flags for our own code.
function(sibrel_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
                                             -Woverloaded-virtual -Wno-unused-parameter)
endfunction()
