/*
 * Module loads the shared library, calls the platform's entry function and fetches the plug-in
 * factory; ConnectedPlugin then makes the component and controller through that factory,
 * initialises both and joins their connection points both ways. Teardown runs in reverse:
 * ConnectedPlugin disconnects, releases and terminates its objects, and Module then releases the
 * factory, calls the exit function and unloads the library. A ConnectedPlugin must therefore be
 * destroyed before the Module whose factory made it. textOf turns the fixed-size UTF-16 names and
 * titles these interfaces fill in into JUCE strings.
 */
#pragma once

// The built VST3 module opened the way a host's scanner opens it, without JUCE's hosting:
// its entry points, its factory, and a component and controller connected as hosts connect them.

#include "HostedPlugin.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <string>

namespace sibrel::test
{

using namespace Steinberg;

#if JUCE_WINDOWS
/** The loaded module, entered and left the way Windows hosts do. */
class Module
{
public:
    // Each step runs only if the library loaded; when it fails, factory stays null and lastError
    // reports why.
    Module()
    {
        handle = LoadLibraryW (sibrel::test::moduleFile().getFullPathName().toWideCharPointer());
        if (handle == nullptr)
            return;
        // entered records whether InitDll returned true, so ExitDll is called only for a module
        // that was entered.
        if (auto entry = (bool (*)()) (void*) GetProcAddress (handle, "InitDll"))
            entered = entry();
        // GetPluginFactory is looked up even when InitDll is absent or returned false.
        if (auto get = (IPluginFactory * (*) ()) (void*) GetProcAddress (handle, "GetPluginFactory"))
            factory = get();
    }

    // The factory is released before the module is left, and the library is unloaded last because
    // the factory's code lives in it.
    ~Module()
    {
        if (factory != nullptr)
            factory->release();
        if (entered)
            if (auto exit = (bool (*)()) (void*) GetProcAddress (handle, "ExitDll"))
                exit();
        if (handle != nullptr)
            FreeLibrary (handle);
    }

    // Reads the calling thread's last Windows error code, so it means something only right after a
    // failed load.
    static std::string lastError() { return "Windows error " + std::to_string (GetLastError()); }

    HMODULE handle = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
};

#else
/** The loaded module, entered and left the way Linux hosts do. */
class Module
{
public:
    Module()
    {
        // RTLD_NOW resolves every symbol at load time, so an unresolved one fails here rather than
        // at a later call; RTLD_LOCAL keeps the module's symbols out of the global namespace.
        handle = dlopen (moduleFile().getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        // ModuleEntry is handed the library handle; entered gates the later call to ModuleExit.
        if (auto entry = (bool (*) (void*)) dlsym (handle, "ModuleEntry"))
            entered = entry (handle);
        if (auto get = (IPluginFactory * (*) ()) dlsym (handle, "GetPluginFactory"))
            factory = get();
    }

    ~Module()
    {
        if (factory != nullptr)
            factory->release();
        if (entered)
            if (auto exit = (bool (*)()) dlsym (handle, "ModuleExit"))
                exit();
        if (handle != nullptr)
            dlclose (handle);
    }

    // dlerror reports the last error once and then returns null, which becomes an empty string
    // here.
    static std::string lastError()
    {
        const char* error = dlerror();
        return error != nullptr ? error : "";
    }

    void* handle = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
};

#endif

/** A VST3 text as JUCE's string. */
inline juce::String textOf (const Vst::String128 text)
{
    // Vst::String128 holds null-terminated UTF-16 code units, which are read in place.
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

/** The processor component and its edit controller made through the factory, initialised and
    connected to each other as a host does before it reads parameters or units. */
class ConnectedPlugin
{
public:
    // Walks every class the factory lists, making the audio effect class as the component and the
    // controller class as the controller.
    explicit ConnectedPlugin (IPluginFactory& factory)
    {
        for (int32 i = 0; i < factory.countClasses(); ++i)
        {
            PClassInfo info{};
            // A class whose info cannot be read is skipped.
            if (factory.getClassInfo (i, &info) != kResultOk)
                continue;
            if (std::string (info.category) == kVstAudioEffectClass)
                factory.createInstance (info.cid, Vst::IComponent::iid, (void**) &component);
            else if (std::string (info.category) == kVstComponentControllerClass)
                factory.createInstance (info.cid, Vst::IEditController::iid, (void**) &controller);
        }
        // Without both halves nothing is initialised and connected stays false.
        if (component == nullptr || controller == nullptr)
            return;
        // Both halves are initialised with no host context before they are connected.
        component->initialize (nullptr);
        controller->initialize (nullptr);
        component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentPoint);
        controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerPoint);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint);
            // connected is taken from the controller's connect call.
            connected = controllerPoint->connect (componentPoint) == kResultOk;
        }
    }

    // Tears down in the reverse order of construction: disconnect, release the connection points,
    // then terminate and release the controller before the component.
    ~ConnectedPlugin()
    {
        if (connected)
        {
            controllerPoint->disconnect (componentPoint);
            componentPoint->disconnect (controllerPoint);
        }
        // queryInterface adds a reference to each connection point, so each point is released
        // separately from its object.
        for (FUnknown* point : { (FUnknown*) componentPoint, (FUnknown*) controllerPoint })
            if (point != nullptr)
                point->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    // Both stay null when the factory lists no class of that category.
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    bool connected = false;

private:
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
};

} // namespace sibrel::test
