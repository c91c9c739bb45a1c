# Completes the plug-in description that JUCE 7.0.5 writes into the LV2 bundle's dsp.ttl
# with what its LV2 wrapper has no setting for, and adds the factory presets that
# sibrel-presets wrote into PRESETS (presets.ttl, and manifest-presets.ttl for the manifest).
# Runs after JUCE's manifest helper:
#   cmake -D TTL=<bundle>/dsp.ttl -D PRESETS=<folder> -P CompleteLv2Description.cmake
# Running it again on a completed file changes nothing; it fails the build when JUCE's
# output no longer has the shape it edits.

cmake_policy(VERSION 3.22)

# Parameter ID (a regular expression) and its LV2 unit. Counts, choices and switches have none.
set(parameter_units
    "bandGain[0-9]+" "units:db"
    "gain" "units:db"
    "start" "units:hz"
    "end" "units:hz"
    "sampleRate" "units:hz"
    "attack" "units:ms"
    "release" "units:ms"
    "fftLowMs" "units:ms"
    "inputWidth" "units:pc"
    "outputWidth" "units:pc"
    "carrierBandwidth" "units:pc"
    "bitDepth" "[ a units:Unit ; rdfs:label \"bits\" ; units:symbol \"bits\" ; units:render \"%.1f bits\" ]")

# Whole-number parameters.
set(integer_parameters bands)

file(READ "${TTL}" ttl)

# The maker has no web site or e-mail; JUCE writes the empty settings as <>, which
# resolves to the .ttl file itself.
string(REPLACE "\t\tfoaf:homepage <> ;\n" "" ttl "${ttl}")
string(REPLACE "\t\tfoaf:mbox <> ;\n" "" ttl "${ttl}")

# JUCE only knows lv2:Plugin and lv2:InstrumentPlugin; hosts sort effects by this class.
string(REPLACE "\ta lv2:Plugin ;\n\tdoap:name" "\ta lv2:Plugin , lv2:SpectralPlugin ;\n\tdoap:name" ttl "${ttl}")

# JUCE writes no unit for a parameter; the unit goes right after its type.
list(LENGTH parameter_units count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
    math(EXPR u "${i} + 1")
    list(GET parameter_units ${i} id)
    list(GET parameter_units ${u} unit)
    string(REGEX REPLACE "\nplug:(${id})\n\ta lv2:Parameter ;\n\trdfs:label"
                         "\nplug:\\1\n\ta lv2:Parameter ;\n\tunits:unit ${unit} ;\n\trdfs:label" ttl "${ttl}")
    if(NOT ttl MATCHES "\nplug:${id}\n\ta lv2:Parameter ;\n\tunits:unit ")
        message(FATAL_ERROR "${TTL}: no parameter ${id} to give a unit")
    endif()
endforeach()

# A whole-number parameter reports itself as stepped, and JUCE then lists every value as a
# scale point of an enumeration, with its normalised value where hosts take the plain one
# (value 1/127 for 2 bands); hosts should offer it as an integer instead.
foreach(id IN LISTS integer_parameters)
    string(FIND "${ttl}" "\nplug:${id}\n" start)
    if(start EQUAL -1)
        message(FATAL_ERROR "${TTL}: no parameter ${id} to make an integer")
    endif()
    string(SUBSTRING "${ttl}" ${start} -1 rest)
    string(FIND "${rest}" " .\n" statement_end)
    string(SUBSTRING "${rest}" 0 ${statement_end} statement)
    if(statement MATCHES "\tlv2:portProperty lv2:integer$")
        continue()
    endif()
    string(FIND "${rest}" "\t ;\n\tlv2:portProperty lv2:enumeration ;\n\tlv2:scalePoint [" points)
    string(FIND "${rest}" "\t] .\n" points_end)
    math(EXPR enumeration_end "${statement_end} - 2")
    if(points EQUAL -1 OR NOT points_end EQUAL enumeration_end)
        message(FATAL_ERROR "${TTL}: parameter ${id} is not the enumeration JUCE writes for a stepped one")
    endif()
    math(EXPR head_length "${start} + ${points}")
    math(EXPR tail_start "${start} + ${statement_end} + 3")
    string(SUBSTRING "${ttl}" 0 ${head_length} head)
    string(SUBSTRING "${ttl}" ${tail_start} -1 tail)
    set(ttl "${head} ;\n\tlv2:portProperty lv2:integer .\n${tail}")
endforeach()

# JUCE gives each choice's scale point its normalised value (0.2 for the second of six), but a
# host sends the value of the point picked as the parameter's plain value: the choice's index.
set(rewritten "")
set(rest "${ttl}")
string(LENGTH "\tlv2:scalePoint [" points_start_length)
string(LENGTH "\t\trdf:value " value_key_length)
while(TRUE)
    string(FIND "${rest}" "\tlv2:scalePoint [" points)
    if(points EQUAL -1)
        break()
    endif()
    math(EXPR points "${points} + ${points_start_length}")
    string(SUBSTRING "${rest}" 0 ${points} head)
    string(SUBSTRING "${rest}" ${points} -1 rest)
    string(FIND "${rest}" "\t] .\n" points_end)
    string(SUBSTRING "${rest}" 0 ${points_end} block)
    string(SUBSTRING "${rest}" ${points_end} -1 rest)
    set(index 0)
    set(numbered "")
    while(TRUE)
        string(FIND "${block}" "\t\trdf:value " value)
        if(value EQUAL -1)
            break()
        endif()
        math(EXPR value "${value} + ${value_key_length}")
        string(SUBSTRING "${block}" 0 ${value} before)
        string(SUBSTRING "${block}" ${value} -1 block)
        string(FIND "${block}" " ;" value_end)
        string(SUBSTRING "${block}" ${value_end} -1 block)
        set(numbered "${numbered}${before}${index}")
        math(EXPR index "${index} + 1")
    endwhile()
    set(rewritten "${rewritten}${head}${numbered}${block}")
endwhile()
set(ttl "${rewritten}${rest}")

if(ttl MATCHES "<>" OR NOT ttl MATCHES "lv2:SpectralPlugin ;\n\tdoap:name")
    message(FATAL_ERROR "${TTL}: JUCE's plug-in description has changed shape; update this script")
endif()

file(WRITE "${TTL}" "${ttl}")

# The factory presets: their file beside dsp.ttl, and their entries in the manifest, which
# JUCE's helper rewrites on every link.
get_filename_component(bundle "${TTL}" DIRECTORY)
file(COPY_FILE "${PRESETS}/presets.ttl" "${bundle}/presets.ttl" ONLY_IF_DIFFERENT)
file(READ "${bundle}/manifest.ttl" manifest)
file(READ "${PRESETS}/manifest-presets.ttl" preset_entries)
foreach(prefix lv2 pset rdfs)
    if(NOT manifest MATCHES "@prefix ${prefix}: ")
        message(FATAL_ERROR "${bundle}/manifest.ttl: JUCE's manifest no longer declares ${prefix}:; update this script")
    endif()
endforeach()
string(FIND "${manifest}" "${preset_entries}" found)
if(found EQUAL -1)
    file(APPEND "${bundle}/manifest.ttl" "${preset_entries}")
endif()
