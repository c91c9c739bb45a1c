// The built LV2 bundle read through lilv, the library LV2 hosts read plug-in descriptions
// with: identity, maker, class, and the parameters as properties with their units, steps and
// groups.

#include "Lv2World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using namespace sibrel::test;

TEST (Lv2Bundle, IdentityMakerAndClass)
{
    Lv2World lv2World;
    ASSERT_NE (lv2World.plugin, nullptr) << "no " << pluginUri << " in " << bundleFolder;
    EXPECT_TRUE (lilv_plugin_verify (lv2World.plugin));

    EXPECT_EQ (take (lilv_plugin_get_name (lv2World.plugin)), "Orvanel Sibrel");
    EXPECT_EQ (take (lilv_plugin_get_author_name (lv2World.plugin)), "KORVANE Audiolab");
    // The maker has no web site or address to give; none may point back at the .ttl itself.
    EXPECT_EQ (take (lilv_plugin_get_author_homepage (lv2World.plugin)), "(none)");
    EXPECT_EQ (take (lilv_plugin_get_author_email (lv2World.plugin)), "(none)");
    EXPECT_EQ (lv2World.firstValue (lilv_plugin_get_uri (lv2World.plugin), "http://usefulinc.com/ns/doap#description"),
               "Multi-band noise vocoder");

    const auto* pluginClass = lilv_plugin_get_class (lv2World.plugin);
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (pluginClass)), (lv2 + "SpectralPlugin").c_str());
}

/** The unit a host should show for a parameter: an LV2 unit, a custom unit's symbol, or
    nothing for counts, choices and switches. */
std::string expectedUnit (const std::string& id)
{
    if (id.rfind ("bandGain", 0) == 0)
        return units + "db";

    const struct
    {
        const char* id;
        std::string unit;
    } table[] = {
        { "start", units + "hz" },       { "end", units + "hz" },
        { "sampleRate", units + "hz" },  { "attack", units + "ms" },
        { "release", units + "ms" },     { "fftLowMs", units + "ms" },
        { "gain", units + "db" },        { "inputWidth", units + "pc" },
        { "outputWidth", units + "pc" }, { "carrierBandwidth", units + "pc" },
        { "bitDepth", "bits" },
    };
    for (const auto& entry : table)
        if (id == entry.id)
            return entry.unit;
    return "";
}

TEST (Lv2Bundle, ParametersAreWritablePropertiesWithUnits)
{
    Lv2World lv2World;
    ASSERT_NE (lv2World.plugin, nullptr);

    // The parameters are patch:writable properties; the only control ports are the
    // latency report, free-wheeling and enable switches every JUCE plug-in carries.
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (lv2World.plugin, lv2World.uri (lv2 + "ControlPort"), nullptr), 3u);

    auto* writable = lilv_plugin_get_value (lv2World.plugin, lv2World.uri ("http://lv2plug.in/ns/ext/patch#writable"));
    ASSERT_NE (writable, nullptr);
    EXPECT_EQ (lilv_nodes_size (writable), 145u);

    const std::string separator = pluginUri + ":";
    std::string wrongUnits;
    LILV_FOREACH (nodes, i, writable)
    {
        const auto* parameter = lilv_nodes_get (writable, i);
        const std::string uri = lilv_node_as_uri (parameter);
        ASSERT_EQ (uri.rfind (separator, 0), 0u) << uri;
        const auto id = uri.substr (separator.size());

        EXPECT_EQ (lv2World.firstValue (parameter, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"),
                   lv2 + "Parameter")
            << id;
        EXPECT_FALSE (lv2World.firstValue (parameter, "http://www.w3.org/2000/01/rdf-schema#label").empty()) << id;

        auto* unit = lilv_world_get (lv2World.world, parameter, lv2World.uri (units + "unit"), nullptr);
        std::string unitText;
        if (unit != nullptr && lilv_node_is_blank (unit))
            unitText = lv2World.firstValue (unit, units + "symbol");
        else if (unit != nullptr)
            unitText = lilv_node_as_uri (unit);
        lilv_node_free (unit);
        if (unitText != expectedUnit (id))
            wrongUnits += "\n" + id + ": \"" + unitText + "\" instead of \"" + expectedUnit (id) + "\"";
    }
    lilv_nodes_free (writable);
    EXPECT_EQ (wrongUnits, "");
}

/** Every value of a property, as text. */
std::vector<std::string> allValues (Lv2World& lv2World, const LilvNode* subject, const std::string& property)
{
    std::vector<std::string> texts;
    auto* values = lilv_world_find_nodes (lv2World.world, subject, lv2World.uri (property), nullptr);
    LILV_FOREACH (nodes, i, values)
    texts.push_back (lilv_node_as_string (lilv_nodes_get (values, i)));
    lilv_nodes_free (values);
    return texts;
}

TEST (Lv2Bundle, WholeNumbersChoicesAndBandGainGroups)
{
    Lv2World lv2World;
    ASSERT_NE (lv2World.plugin, nullptr);
    const std::string rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
    const std::string rdfs = "http://www.w3.org/2000/01/rdf-schema#";
    const std::string group = "http://lv2plug.in/ns/ext/port-groups#group";
    auto parameter = [&] (const std::string& id) { return lv2World.uri (pluginUri + ":" + id); };
    // lilv reads a plug-in's description when first asked about the plug-in itself.
    ASSERT_TRUE (lilv_plugin_verify (lv2World.plugin));

    // The band count is a whole number, not a list of 128 choices.
    EXPECT_EQ (allValues (lv2World, parameter ("bands"), lv2 + "portProperty"),
               std::vector<std::string>{ lv2 + "integer" });
    EXPECT_TRUE (allValues (lv2World, parameter ("bands"), lv2 + "scalePoint").empty());

    // A host sends the value of the scale point picked as the plain value: the choice's index.
    const std::vector<std::string> frames{ "128 Fast", "256 Balanced", "512 Fine", "1024", "2048", "4096" };
    auto* points =
        lilv_world_find_nodes (lv2World.world, parameter ("fftFrame"), lv2World.uri (lv2 + "scalePoint"), nullptr);
    EXPECT_EQ (lilv_nodes_size (points), frames.size());
    LILV_FOREACH (nodes, i, points)
    {
        const auto* point = lilv_nodes_get (points, i);
        const auto label = lv2World.firstValue (point, rdfs + "label");
        const auto index = std::find (frames.begin(), frames.end(), label) - frames.begin();
        EXPECT_EQ (lv2World.firstValue (point, rdf + "value"), std::to_string (index)) << label;
    }
    lilv_nodes_free (points);

    // The band gains in two groups named for their bands; nothing else in a group.
    for (int n = 1; n <= 128; ++n)
    {
        auto* folder =
            lilv_world_get (lv2World.world, parameter ("bandGain" + std::to_string (n)), lv2World.uri (group), nullptr);
        ASSERT_NE (folder, nullptr) << n;
        EXPECT_EQ (lv2World.firstValue (folder, lv2 + "name"), n <= 64 ? "Band gains 1\xe2\x80\x93"
                                                                         "64"
                                                                       : "Band gains 65\xe2\x80\x93"
                                                                         "128")
            << n;
        lilv_node_free (folder);
    }
    for (const auto* id : { "bands", "gain", "mode", "carrierBandwidth" })
        EXPECT_EQ (lv2World.firstValue (parameter (id), group), "") << id;
}

} // namespace
