#pragma once

// The built LV2 bundle as lilv, the library LV2 hosts read plug-in descriptions with, sees it.

#include <lilv/lilv.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sibrel::test
{

inline const std::string pluginUri = SIBREL_LV2_URI;
inline const std::string bundleFolder = SIBREL_LV2_BUNDLE;

inline const std::string lv2 = "http://lv2plug.in/ns/lv2core#";
inline const std::string units = "http://lv2plug.in/ns/extensions/units#";

/** A lilv world that knows the installed LV2 specifications and, of this plug-in, only the
    built bundle: never one installed in the user's LV2 folder or by the package beside the
    specifications (lilv would list the built one but might load the other's binary). */
class Lv2World
{
public:
    Lv2World()
    {
        for (const auto& entry : std::filesystem::directory_iterator (SIBREL_LV2_SPECS))
            if (entry.path().extension() == ".lv2" && ! describesThisPlugin (entry.path()))
            {
                auto* bundle = lilv_new_file_uri (world, nullptr, (entry.path().string() + "/").c_str());
                lilv_world_load_bundle (world, bundle);
                lilv_node_free (bundle);
            }
        const auto builtFolder = std::filesystem::path (bundleFolder).parent_path().string();
        auto* path = lilv_new_string (world, builtFolder.c_str());
        lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path);
        lilv_node_free (path);
        lilv_world_load_all (world);
        auto* uri = node (pluginUri);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
    }

    ~Lv2World()
    {
        for (auto* n : owned)
            lilv_node_free (n);
        lilv_world_free (world);
    }

    /** A URI node that lives as long as the world. */
    const LilvNode* uri (const std::string& text) { return owned.emplace_back (node (text)); }

    /** The first value of a property, as text; empty when there is none. */
    std::string firstValue (const LilvNode* subject, const std::string& property)
    {
        auto* value = lilv_world_get (world, subject, uri (property), nullptr);
        std::string text = value != nullptr ? lilv_node_as_string (value) : "";
        lilv_node_free (value);
        return text;
    }

    LilvWorld* const world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;

private:
    LilvNode* node (const std::string& text) { return lilv_new_uri (world, text.c_str()); }

    static bool describesThisPlugin (const std::filesystem::path& bundle)
    {
        std::ifstream manifest (bundle / "manifest.ttl");
        const std::string text ((std::istreambuf_iterator<char> (manifest)), std::istreambuf_iterator<char>());
        return text.find (pluginUri) != std::string::npos;
    }

    std::vector<LilvNode*> owned;
};

/** Text of a node lilv hands over, freed here; "(none)" for a null node. */
inline std::string take (LilvNode* node)
{
    std::string text = node != nullptr ? lilv_node_as_string (node) : "(none)";
    lilv_node_free (node);
    return text;
}

} // namespace sibrel::test
