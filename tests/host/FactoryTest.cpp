// The bundle's VST3 factory read directly, as a host's scanner reads it: vendor, classes,
// class IDs, categories and versions.

#include "Vst3Module.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

using namespace Steinberg;

using sibrel::test::Module;

#if JUCE_WINDOWS
// The class IDs as COM lays them out on Windows: the first word and the two half-words of
// the second little-endian, the rest as written.
constexpr const char* componentId = "01EFCDAB8291EBFA4B72766E5362726C";
constexpr const char* controllerId = "01EFCDAB3412CDAB4B72766E5362726C";
#else
// The codes "Krvn" and "Sbrl" read as big-endian words end both IDs.
constexpr const char* componentId = "ABCDEF019182FAEB4B72766E5362726C";
constexpr const char* controllerId = "ABCDEF011234ABCD4B72766E5362726C";
#endif

std::string hexOf (const TUID id)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < 16; ++i)
    {
        s += digits[((uint8_t) id[i]) >> 4];
        s += digits[((uint8_t) id[i]) & 15];
    }
    return s;
}

TEST (Factory, IdentityAndClasses)
{
    Module module;
    ASSERT_NE (module.handle, nullptr) << Module::lastError();
    ASSERT_TRUE (module.entered);
    ASSERT_NE (module.factory, nullptr);

    PFactoryInfo factoryInfo{};
    ASSERT_EQ (module.factory->getFactoryInfo (&factoryInfo), kResultOk);
    EXPECT_STREQ (factoryInfo.vendor, "KORVANE Audiolab");
    EXPECT_STREQ (factoryInfo.url, "");
    EXPECT_STREQ (factoryInfo.email, "");

    ASSERT_EQ (module.factory->countClasses(), 2);

    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (module.factory->queryInterface (IPluginFactory2_iid, (void**) &factory2), kResultOk);
    ASSERT_NE (factory2, nullptr);

    struct Expected
    {
        const char* category;
        const char* cid;
    };
    const Expected expected[] = {
        { "Audio Module Class", componentId },
        { "Component Controller Class", controllerId },
    };

    for (int i = 0; i < 2; ++i)
    {
        PClassInfo2 info{};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);
        EXPECT_STREQ (info.category, expected[i].category);
        EXPECT_EQ (hexOf (info.cid), expected[i].cid);
        EXPECT_STREQ (info.name, "Orvanel Sibrel");
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (info.vendor, "KORVANE Audiolab");
        EXPECT_STREQ (info.version, "1.0.0");
        EXPECT_EQ (std::strncmp (info.sdkVersion, "VST 3.", 6), 0) << info.sdkVersion;
        if (i == 0)
        {
            EXPECT_STREQ (info.subCategories, "Fx|Vocoder");
        }
    }

    factory2->release();
}

} // namespace
