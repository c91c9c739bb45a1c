# Writes a C++ source defining one string constant with the whole text of a file:
#   cmake -D INPUT=<file> -D OUTPUT=<file.cpp> -D NAMESPACE=<ns> -D SYMBOL=<name> -P EmbedText.cmake
# The text goes in a raw string literal, so it must not contain the delimiter ")embedded"".
file(READ "${INPUT}" text)
if(text MATCHES "\\)embedded\"")
    message(FATAL_ERROR "${INPUT} contains the raw string delimiter; it cannot be embedded as it is")
endif()
file(WRITE "${OUTPUT}.new"
    "// Generated from ${INPUT} by cmake/EmbedText.cmake; edit that file instead.\n"
    "namespace ${NAMESPACE}\n{\nextern const char* const ${SYMBOL};\n"
    "const char* const ${SYMBOL} = R\"embedded(${text})embedded\";\n}\n")
# Unchanged text leaves the source untouched, so nothing recompiles.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
