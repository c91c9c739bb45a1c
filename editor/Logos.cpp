/*
 * Turns the two SVG documents embedded as binary resources into strings by decoding their bytes as
 * UTF-8, using the sizes the resource table gives.
 */
#include "editor/Logos.h"

#include <SibrelResources.h>

namespace sibrel::editor
{

juce::String brandLogoDocument()
{
    return juce::String::fromUTF8 (SibrelResources::BrandLogo_svg, SibrelResources::BrandLogo_svgSize);
}

juce::String makerLogoDocument()
{
    return juce::String::fromUTF8 (SibrelResources::MakerLogo_svg, SibrelResources::MakerLogo_svgSize);
}

} // namespace sibrel::editor
