// The factory presets in the built LV2 bundle as LV2 hosts see them through lilv: every one
// listed with its name and description, and each one, applied by lilv to an instance of the
// plug-in, restoring exactly the preset's state.

#include "Lv2World.h"

#include "render/FactoryPresets.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <map>

namespace
{

using namespace sibrel;
using namespace sibrel::test;

const std::string rdfs = "http://www.w3.org/2000/01/rdf-schema#";

/** JUCE's own entry for the plug-in's single program, which its manifest always lists. */
const std::string programPreset = pluginUri + ":preset1";

/** The URI map a host gives a plug-in. */
class UridMap
{
public:
    // Gives each URI the position it has in the list plus one, adding URIs it has not seen to the
    // end, so the first URI mapped is 1 and asking for it again returns 1 again. Zero is never
    // handed out, as LV2 reserves it, and the lookup is a linear search.
    LV2_URID map (const std::string& uri)
    {
        const auto found = std::find (uris.begin(), uris.end(), uri);
        if (found != uris.end())
            return (LV2_URID) (found - uris.begin()) + 1;
        uris.push_back (uri);
        return (LV2_URID) uris.size();
    }

    // This is the C form that lilv and the plug-in call. Its handle is this object, so a UridMap
    // must outlive every instance and state given the feature, and must not be copied or moved.
    LV2_URID_Map feature{ this, [] (LV2_URID_Map_Handle self, const char* uri)
                          { return static_cast<UridMap*> (self)->map (uri); } };

private:
    std::vector<std::string> uris;
};

/** Every preset lilv finds for the plug-in, by URI. */
std::vector<const LilvNode*> presetNodes (Lv2World& world, LilvNodes*& owner)
{
    // The returned pointers live inside `owner`, so the caller frees `owner` only after it has
    // finished with them. Loading each preset's resource makes its label and comment readable
    // through the world.
    owner = lilv_plugin_get_related (world.plugin, world.uri (LV2_PRESETS__Preset));
    std::vector<const LilvNode*> nodes;
    LILV_FOREACH (nodes, i, owner)
    {
        const auto* node = lilv_nodes_get (owner, i);
        lilv_world_load_resource (world.world, node);
        nodes.push_back (node);
    }
    return nodes;
}

TEST (Lv2Presets, EveryPresetListedWithItsNameAndDescription)
{
    Lv2World world;
    ASSERT_NE (world.plugin, nullptr);
    LilvNodes* owner = nullptr;
    std::map<std::string, std::string> listed; // label -> description
    // JUCE's program entry is skipped because it is not one of the factory presets.
    for (const auto* node : presetNodes (world, owner))
        if (lilv_node_as_uri (node) != programPreset)
            listed[world.firstValue (node, rdfs + "label")] = world.firstValue (node, rdfs + "comment");
    lilv_nodes_free (owner);

    // Labels are map keys, so two presets sharing a name would collapse into one entry. The size
    // check then fails, and with the lookups below it shows each factory preset listed exactly
    // once.
    EXPECT_EQ (listed.size(), render::factoryPresets().size());
    for (const auto& preset : render::factoryPresets())
    {
        const auto found = listed.find (preset.name.toStdString());
        ASSERT_NE (found, listed.end()) << preset.name << " not listed";
        EXPECT_EQ (found->second, preset.description.toStdString());
    }
}

/** What the plug-in stores under JUCE's state property when asked to save its state. */
struct SavedState
{
    // Both must be set from the same map the plug-in uses before `save` runs. Left at zero, they
    // match no key or type, since the map never returns 0.
    LV2_URID stateProperty = 0, stringType = 0;
    std::string text;

    static LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                                   uint32_t)
    {
        auto& self = *static_cast<SavedState*> (handle);
        if (key == self.stateProperty && type == self.stringType)
            self.text.assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));
        return LV2_STATE_SUCCESS;
    }
};

TEST (Lv2Presets, EachAppliedByLilvRestoresItsState)
{
    Lv2World world;
    ASSERT_NE (world.plugin, nullptr);

    UridMap urids;
    const int32_t maxBlock = 512;
    // The all-zero entry ends the options list, and the block length it reports is the one
    // `boundedFeature` promises.
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
          urids.map (LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature{ LV2_URID__map, &urids.feature };
    const LV2_Feature boundedFeature{ LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature optionsFeature{ LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature* const features[] = { &mapFeature, &boundedFeature, &optionsFeature, nullptr };

    auto* instance = lilv_plugin_instantiate (world.plugin, 48000.0, features);
    ASSERT_NE (instance, nullptr);
    const auto* stateInterface =
        static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    ASSERT_NE (stateInterface, nullptr);

    LilvNodes* owner = nullptr;
    int applied = 0;
    for (const auto* node : presetNodes (world, owner))
    {
        if (lilv_node_as_uri (node) == programPreset)
            continue;
        auto* state = lilv_state_new_from_world (world.world, &urids.feature, node);
        ASSERT_NE (state, nullptr) << lilv_node_as_uri (node);
        // Looking the preset up by the label lilv read ties each listed preset to the state it
        // should produce.
        const auto& preset = render::findFactoryPreset (lilv_state_get_label (state));
        SCOPED_TRACE (preset.name);

        lilv_state_restore (state, instance, nullptr, nullptr, 0, features);
        lilv_state_free (state);

        SavedState saved;
        // Mapping these again returns the ids the plug-in already received, because the map keeps
        // every URI.
        saved.stateProperty = urids.map (pluginUri + ":StateString");
        saved.stringType = urids.map (LV2_ATOM__String);
        ASSERT_EQ (stateInterface->save (lilv_instance_get_handle (instance), SavedState::store, &saved, 0, features),
                   LV2_STATE_SUCCESS);
        juce::MemoryBlock block;
        // The stored string is base64 text; decoded, it must equal the preset's state byte for
        // byte.
        ASSERT_TRUE (block.fromBase64Encoding (saved.text));
        EXPECT_EQ (block, render::presetState (preset));
        ++applied;
    }
    lilv_nodes_free (owner);
    lilv_instance_free (instance);
    // Counting restores separately shows that every factory preset went through lilv, not just
    // those that happened to be found.
    EXPECT_EQ ((size_t) applied, render::factoryPresets().size());
}

} // namespace
