#pragma once
#include <juce_core/juce_core.h>

#include <memory>

namespace juce
{
class AudioPluginInstance;
}

//==============================================================================
// A processor instance, built-in or hosted, held by counted reference: the framework's processor
// is not reference counted, so slots share this holder instead. It owns the instance (deleted
// with the last reference) and carries a display-name text, which the built-in factory sets to
// the processor's name and which a slot shows in place of the instance's name when it is not
// empty.
//
// Threads: the holder's count is atomic; the display name is set by whoever creates the holder,
// before it is shared, and read afterwards.
class CountedProcessor : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<CountedProcessor>;

    explicit CountedProcessor(std::unique_ptr<juce::AudioPluginInstance> instance);
    ~CountedProcessor() override;

    juce::AudioPluginInstance* Get() const { return instance.get(); }
    juce::AudioPluginInstance* operator->() const { return instance.get(); }

    // The instance as a T (for example InternalPlugin), or null when it is none.
    template <class T>
    T* GetAs() const
    {
        return dynamic_cast<T*>(instance.get());
    }

    void SetDisplayName(const juce::String& name) { displayName = name; }
    const juce::String& GetDisplayName() const { return displayName; }

private:
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String displayName;

    JUCE_DECLARE_NON_COPYABLE(CountedProcessor)
};
