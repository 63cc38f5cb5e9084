// The parameter flags a VST3 host reads from the edit controller: choices are lists (hosts show
// menus), nothing else is.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include "host/PluginHost.h"
#include "support/ParameterTable.h"

using namespace Steinberg;

namespace
{
// Releases a COM-style interface when it goes out of scope.
template <typename Interface> struct Held
{
    // Holds one counted reference, so a Held is not to be copied: both copies would release it.
    Interface* ptr = nullptr;
    ~Held()
    {
        if (ptr != nullptr)
            ptr->release();
    }
    Interface* operator->() const { return ptr; }
    // For calls that write an interface pointer whose reference the caller then owns. Use it only
    // while ptr is null, since an overwritten pointer is never released.
    void** out() { return reinterpret_cast<void**> (&ptr); }
};
}  // namespace

TEST (Vst3, ChoicesAreListsAndNothingElseIs)
{
    host::PluginHost pluginHost;
    auto instance = pluginHost.load (host::Format::vst3);
    // Borrowed from the instance, so it is not put in a Held and is good only while the instance
    // lives.
    auto* component = static_cast<Vst::IComponent*> (instance->getPlatformSpecificData());
    ASSERT_NE (component, nullptr);

    // A second edit controller from the module the host loaded, connected to the same component.
    const auto library = host::vst3Bundle().getChildFile ("Contents/x86_64-linux/TAVRO Phaser.so");
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so a wrong path
    // fails here instead of loading a second copy.
    void* module = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE (module, nullptr) << dlerror();
    auto* getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (module, "GetPluginFactory"));
    ASSERT_NE (getFactory, nullptr);

    Held<IPluginFactory> factory { getFactory() };
    TUID controllerId {};
    ASSERT_EQ (component->getControllerClassId (controllerId), kResultTrue);

    // Keyed by title and filled with copies, so it can be read after the controller is gone.
    std::map<juce::String, std::pair<int32, int32>> flagsAndSteps;
    {
        Held<Vst::IEditController> controller;
        ASSERT_EQ (factory->createInstance (controllerId, Vst::IEditController_iid, controller.out()),
                   kResultOk);
        ASSERT_EQ (controller->initialize (nullptr), kResultOk);

        Held<Vst::IConnectionPoint> componentPoint, controllerPoint;
        ASSERT_EQ (component->queryInterface (Vst::IConnectionPoint_iid, componentPoint.out()), kResultOk);
        ASSERT_EQ (controller->queryInterface (Vst::IConnectionPoint_iid, controllerPoint.out()), kResultOk);
        // Only the controller's side is connected; the component is not told of this second
        // controller.
        controllerPoint->connect (componentPoint.ptr);

        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            ASSERT_EQ (controller->getParameterInfo (i, info), kResultOk);
            const juce::String title (juce::CharPointer_UTF16 (
                reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title)));
            flagsAndSteps[title] = { info.flags, info.stepCount };
        }

        // Teardown runs backwards: disconnect, terminate, then the Helds release both points
        // before the controller, all ahead of dlclose.
        controllerPoint->disconnect (componentPoint.ptr);
        controller->terminate();
    }
    dlclose (module);

    for (const auto& e : expected::kParameters)
    {
        // Checked before the lookup, because operator[] would add a missing name as { 0, 0 }.
        ASSERT_EQ (flagsAndSteps.count (e.name), 1u) << e.name;
        const auto [flags, steps] = flagsAndSteps[e.name];
        const bool isChoice = e.kind == expected::Kind::choice;

        EXPECT_EQ ((flags & Vst::ParameterInfo::kIsList) != 0, isChoice) << e.name;
        // stepCount counts the steps between values, not the values: four items make 3.
        if (isChoice)
            EXPECT_EQ (steps, (int32) e.items.size() - 1) << e.name;
    }
}
