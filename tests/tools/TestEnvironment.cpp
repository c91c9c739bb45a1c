/*
 * Brings in the shared JUCE test environment macro, instantiated once for this program.
 */
#include "support/JuceTestEnvironment.h"

SIBREL_JUCE_TEST_ENVIRONMENT;
