#pragma once
#include "model/ChildListData.h"
#include "model/ClipSceneData.h"

#include <atomic>

class ClipPaletteSource;

//==============================================================================
// The ordered list of a song's clip scenes (its children, in column order), stored in the song
// file as the element "clip_scene_list" with one child "clip_scene" per scene. The colour and
// name counters of new scenes and the visible range of columns (scene indices as doubles,
// fractional while scrolling) are not saved: a list read from a file starts them at 0.
class ClipSceneListData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ClipSceneListData>;

    // The letters A to Z name new scenes in turn.
    static constexpr int sceneLetterCount = 26;

    ClipSceneListData();
    ~ClipSceneListData() override;

    // The clip palette of the current scheme, registered by the interface; null removes it.
    // Without a source the palette is empty.
    static void SetPaletteSource(ClipPaletteSource* source);
    static ClipPaletteSource* GetPaletteSource();
    // Entries of the registered palette (0 without a source).
    static int GetPaletteSize();

    //==========================================================================
    // Replaced operations.

    // False (list untouched) unless the tag is "clip_scene_list". Otherwise every scene is
    // released, the list's own attributes are read (its uid and selected scene), and each child
    // "clip_scene" in document order becomes a scene; other children are skipped.
    bool ReadXml(const juce::XmlElement* element) override;
    // The ChildListData keys, then one "clip_scene" child per scene in order.
    void WriteXml(juce::XmlElement* element) const override;
    // The ChildListData removal; then a viewport end beyond the new scene count is lowered to it.
    void RemoveChild(int index, bool keepPlace) override;

    //==========================================================================
    int GetNumScenes() const                        { return GetNumChildren(); }
    ClipSceneData* GetScene(int index) const;
    // A new scene at index (-1 appends): the next palette colour (the colour counter wraps at the
    // palette size) and the next letter as its name, "A" to "Z" and again "A" (the given name
    // never survives; the letter counter only grows). Returns the scene.
    ClipSceneData* CreateScene(const juce::String& name, int index);
    // The ChildListData add; index -1 appends.
    void AddScene(ClipSceneData* scene, int index)  { AddChild(scene, index); }

    double GetViewportStart() const                 { return viewportStart; }
    double GetViewportEnd() const                   { return viewportEnd; }
    // x raised to 0 at least; a change of 1e-4 or more is stored and posts (DT_CLIP_SCENE,
    // DF_VIEWPORT_START).
    void SetViewportStart(double x);
    // x lowered to (scene count - 1) at most; a change of 1e-4 or more is stored and posts
    // (DT_CLIP_SCENE, DF_VIEWPORT_END).
    void SetViewportEnd(double x);
    // Keeps the width: start := x clamped to [0, scene count - 1 - width], end := start + width.
    // Returns the new end; posts nothing.
    double MoveViewport(double x);

private:
    int nextColourCounter = 0;
    int nextNameCounter = 0;
    double viewportStart = 0.0;
    double viewportEnd = 0.0;

    static std::atomic<ClipPaletteSource*> paletteSource;

    JUCE_DECLARE_NON_COPYABLE(ClipSceneListData)
};
