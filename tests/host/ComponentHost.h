#pragma once

// The built VST3's component as a host drives its state: JUCE's VST3 hosting holds the plug-in,
// and IComponent::getState and setState go through streams of the host's own, which may serve
// a block in pieces, report a size they do not hold, or fail.

#include "HostedPlugin.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace sibrel::test
{

using Bytes = std::vector<char>;

/** How a host's stream serves its bytes. */
struct StreamBehaviour
{
    bool sizeable = true;               // offers ISizeableStream
    Steinberg::int64 reportedSize = -1; // what it says it holds; -1: the truth
    Steinberg::int32 bytesPerRead = 0;  // the most one read serves; 0: all asked for
    int failingRead = -1;               // this read (from 0) and later ones fail
    bool errorAtEnd = false;            // a read at the end answers an error
};

// The SDK's interfaces have no virtual destructors; objects are never deleted through them here.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")

/** A host's stream over a byte array. Lives on the stack: reference counts are only counted. */
class HostStream : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    explicit HostStream (Bytes content, StreamBehaviour how = {}) : bytes (std::move (content)), behaviour (how)
    {
        if (behaviour.reportedSize < 0)
            behaviour.reportedSize = (Steinberg::int64) bytes.size();
    }

    virtual ~HostStream() = default;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        using namespace Steinberg;
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, IBStream::iid))
            return found (static_cast<IBStream*> (this), obj);
        if (behaviour.sizeable && FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
            return found (static_cast<ISizeableStream*> (this), obj);
        *obj = nullptr;
        return kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesRead) override
    {
        using namespace Steinberg;
        if (numBytesRead != nullptr)
            *numBytesRead = 0;
        if (behaviour.failingRead >= 0 && reads++ >= behaviour.failingRead)
            return kResultFalse;
        const auto available = (int64) bytes.size() - position;
        if (available <= 0 && behaviour.errorAtEnd)
            return kResultFalse;
        const auto limit = behaviour.bytesPerRead > 0 ? behaviour.bytesPerRead : std::numeric_limits<int32>::max();
        const auto n = (int32) std::max<int64> (0, std::min<int64> ({ numBytes, available, limit }));
        if (n > 0)
            std::memcpy (buffer, bytes.data() + position, (size_t) n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return kResultTrue;
    }

    Steinberg::tresult PLUGIN_API write (void*, Steinberg::int32, Steinberg::int32*) override
    {
        return Steinberg::kNotImplemented;
    }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        using namespace Steinberg;
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) bytes.size();
        if (base + pos < 0 || base + pos > (int64) bytes.size())
            return kInvalidArgument;
        position = base + pos;
        if (result != nullptr)
            *result = position;
        return kResultTrue;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        *pos = position;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override
    {
        size = behaviour.reportedSize;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64) override { return Steinberg::kNotImplemented; }

    Bytes bytes;

private:
    Steinberg::tresult found (void* interface, void** obj)
    {
        *obj = interface;
        addRef();
        return Steinberg::kResultOk;
    }

    StreamBehaviour behaviour;
    Steinberg::int64 position = 0;
    int reads = 0;
    int references = 1;
};

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

/** The plug-in's component as JUCE's VST3 hosting holds it. */
struct Component
{
    Component() : instance (load())
    {
        if (instance == nullptr)
            return;
        struct Visitor : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        } visitor;
        instance->getExtensions (visitor);
        component = visitor.component;
    }

    /** The component state as a host stores it. */
    Bytes state() const
    {
        struct Sink : HostStream
        {
            using HostStream::HostStream;
            Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes,
                                                 Steinberg::int32* written) override
            {
                bytes.insert (bytes.end(), static_cast<char*> (buffer), static_cast<char*> (buffer) + numBytes);
                if (written != nullptr)
                    *written = numBytes;
                return Steinberg::kResultTrue;
            }
        } sink (Bytes{});
        EXPECT_EQ (component->getState (&sink), Steinberg::kResultTrue);
        return sink.bytes;
    }

    Steinberg::tresult setState (const Bytes& block, StreamBehaviour how = {})
    {
        HostStream stream (block, how);
        return component->setState (&stream);
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    Steinberg::Vst::IComponent* component = nullptr;
};

} // namespace sibrel::test
