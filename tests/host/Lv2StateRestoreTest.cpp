// Hostile saved states through the LV2 door: the built bundle instantiated through lilv and its
// state restored through the LV2 state interface, as a host does when it opens a session or a
// preset. The state is a text "<byte count>.<base64>"; the count is outside input.

#include "Lv2World.h"
#include "support/SeededRandom.h"

#include <juce_core/juce_core.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{

/** The host side of one instance: URID map, block length options, the state interface. */
class Lv2Host
{
public:
    Lv2Host()
    {
        if (world.plugin == nullptr)
            return;
        instance = lilv_plugin_instantiate (world.plugin, 48000.0, features);
        if (instance != nullptr)
            state = static_cast<const LV2_State_Interface*> (
                lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    }

    ~Lv2Host()
    {
        if (instance != nullptr)
            lilv_instance_free (instance);
    }

    /** Restores `text` as the state string, `size` bytes of it (its terminating zero included
        unless told otherwise). */
    LV2_State_Status restore (const std::string& text, size_t size)
    {
        given = text;
        givenSize = size;
        return state->restore (lilv_instance_get_handle (instance), retrieve, this, 0, features);
    }

    LV2_State_Status restore (const std::string& text) { return restore (text, text.size() + 1); }

    /** The state string the plug-in stores now. */
    std::string saved()
    {
        stored.clear();
        state->save (lilv_instance_get_handle (instance), store, this, 0, features);
        return stored;
    }

    sibrel::test::Lv2World world;
    LilvInstance* instance = nullptr;
    const LV2_State_Interface* state = nullptr;

private:
    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& ids = static_cast<Lv2Host*> (handle)->ids;
        return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
    }

    static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& host = *static_cast<Lv2Host*> (handle);
        if (key != map (&host, (sibrel::test::pluginUri + ":StateString").c_str()))
            return nullptr;
        *size = host.givenSize;
        *type = map (&host, LV2_ATOM__String);
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return host.given.data();
    }

    static LV2_State_Status store (LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t,
                                   uint32_t)
    {
        static_cast<Lv2Host*> (handle)->stored.assign (static_cast<const char*> (value), size > 0 ? size - 1 : 0);
        return LV2_STATE_SUCCESS;
    }

    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map uridMap{ this, map };
    int32_t maxBlockLength = 512;
    const LV2_Options_Option options[2] = {
        { LV2_OPTIONS_INSTANCE, 0, map (this, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
          map (this, LV2_ATOM__Int), &maxBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature{ LV2_URID__map, &uridMap };
    const LV2_Feature boundedFeature{ LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature optionsFeature{ LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature* features[4] = { &mapFeature, &boundedFeature, &optionsFeature, nullptr };

    std::string given, stored;
    size_t givenSize = 0;
};

/** A state string for the plug-in's own XML, framed and encoded as JUCE's LV2 wrapper does. */
std::string stateString (const std::string& xml)
{
    juce::MemoryOutputStream block;
    block.writeInt (0x21324356);
    block.writeInt ((int) xml.size());
    block.write (xml.data(), xml.size());
    block.writeByte (0);
    return block.getMemoryBlock().toBase64Encoding().toStdString();
}

TEST (Lv2State, CountsThatDoNotFitTheTextAreRefusedWithTheSettingsKept)
{
    Lv2Host host;
    ASSERT_NE (host.instance, nullptr) << "lilv could not instantiate " << sibrel::test::pluginUri;
    ASSERT_NE (host.state, nullptr);

    const auto own = host.saved();
    const auto body = own.substr (own.find ('.'));
    const auto count = std::stoll (own.substr (0, own.find ('.')));

    const std::string refused[] = {
        "-5" + body,
        "-1" + body,
        "4294967296" + body,
        "99999999999" + body,
        "2000000000" + body,
        std::to_string (count + 4) + body,
        "+12" + body,
        " 12" + body,
        body,
        "12",
        "",
    };
    for (const auto& text : refused)
    {
        SCOPED_TRACE (text.substr (0, 24));
        EXPECT_NE (host.restore (text), LV2_STATE_SUCCESS);
        EXPECT_EQ (host.saved(), own) << "the settings changed";
    }

    // The plug-in's own texts still load, with or without a terminating zero in the size.
    const auto three = stateString (R"(<OrvanelSibrelState><PARAM id="bands" value="3"/></OrvanelSibrelState>)");
    EXPECT_EQ (host.restore (three, three.size()), LV2_STATE_SUCCESS);
    EXPECT_NE (host.saved(), own);
    EXPECT_EQ (host.restore (own), LV2_STATE_SUCCESS);
    EXPECT_EQ (host.saved(), own);
}

/** Texts that decode, to blocks the plug-in refuses: each is answered with an error status
    (a host then knows the session or preset did not load), and the settings stay. */
TEST (Lv2State, BlocksThePluginRefusesAreAnsweredAsErrors)
{
    sibrel::test::SeededRandom random;
    Lv2Host host;
    ASSERT_NE (host.state, nullptr);

    const auto encoded = [] (const juce::MemoryBlock& block) { return block.toBase64Encoding().toStdString(); };
    juce::MemoryBlock junk (200);
    for (size_t i = 0; i < junk.getSize(); ++i)
        junk[i] = (char) random.integer (0, 255);
    const std::string xml =
        R"(<OrvanelSibrelState><PARAM id="bands" value="3"/><PARAM id="gain" value="2"/></OrvanelSibrelState>)";

    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        { "200 bytes of junk", encoded (junk) },
        { "another root", stateString (R"(<OtherPluginState><PARAM id="bands" value="3"/></OtherPluginState>)") },
        { "not XML", stateString ("bands = 3") },
        { "XML cut short", stateString (xml.substr (0, xml.size() - 40)) },
        { "an empty block", encoded ({}) },
    };

    ASSERT_EQ (host.restore (stateString (xml)), LV2_STATE_SUCCESS);
    const auto expected = host.saved();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (host.restore (c.text), LV2_STATE_ERR_UNKNOWN);
        EXPECT_EQ (host.saved(), expected) << "the settings changed";
    }
}

/** Seeded mutations of a valid state string and hostile XML inside valid encoding: the plug-in
    survives every one, a refused one leaves the settings as they were, and its own saved state
    always loads back. */
TEST (Lv2State, FuzzThroughTheStateInterface)
{
    sibrel::test::SeededRandom random;
    Lv2Host host;
    ASSERT_NE (host.state, nullptr);
    const auto own = host.saved();
    const std::string xmlJunk[] = {
        "<!DOCTYPE a [<!ENTITY a \"&a;&a;\">]>", "&a;", "<!--", "<![CDATA[", "<?pi?>", "<"
    };
    const char alphabet[] = "0123456789.-+ABCxyz/+=\x01\xff";

    constexpr int iterations = 600;
    for (int iteration = 0; iteration < iterations; ++iteration)
    {
        std::string text;
        if (iteration % 2 == 0)
        {
            text = own;
            for (int edits = random.integer (1, 5); --edits >= 0;)
                text[(size_t) random.integer (0, (int) text.size() - 1)] =
                    alphabet[random.integer (0, (int) sizeof (alphabet) - 2)];
            if (random.integer (0, 2) == 0)
                text = std::to_string ((long long) random.bits32() - (1ll << 31)) + text.substr (text.find ('.'));
        }
        else
        {
            std::string xml = R"(<OrvanelSibrelState><PARAM id="bands" value="5"/></OrvanelSibrelState>)";
            xml.insert ((size_t) random.integer (0, (int) xml.size()), xmlJunk[random.integer (0, 5)]);
            text = stateString (xml);
        }
        const auto size = random.integer (0, 3) == 0 ? (size_t) random.integer (0, (int) text.size()) : text.size() + 1;
        const auto before = host.saved();
        if (host.restore (text, size) != LV2_STATE_SUCCESS)
        {
            ASSERT_EQ (host.saved(), before) << "iteration " << iteration << ": a refused state changed the settings";
        }

        ASSERT_EQ (host.restore (own), LV2_STATE_SUCCESS) << "iteration " << iteration;
        ASSERT_EQ (host.saved(), own) << "iteration " << iteration;
    }
    std::printf ("[          ] %d state strings through the LV2 state interface\n", iterations);
}

} // namespace
