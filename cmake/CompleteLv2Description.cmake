# Completes the plug-in description that JUCE 7.0.5 writes into the LV2 bundle's dsp.ttl
# with what its LV2 wrapper has no setting for, and adds the factory presets that
# sibrel-presets wrote into PRESETS (presets.ttl, and manifest-presets.ttl for the manifest).
# Runs after JUCE's manifest helper:
#   cmake -D TTL=<bundle>/dsp.ttl -D PRESETS=<folder> -P CompleteLv2Description.cmake
# Running it again on a completed file changes nothing; it fails the build when JUCE's
# output no longer has the shape it edits.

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
