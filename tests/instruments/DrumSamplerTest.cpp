#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "instruments/DrumMidiMap.h"
#include "instruments/DrumSampler.h"
#include "instruments/DrumSound.h"

#include <functional>
#include <vector>

namespace DrumSamplerTestDetail
{
// A drum machine whose MIDI map lives in its own file of the test home.
struct Kit
{
    explicit Kit(int numSounds = 4)
        : map(new DrumMidiMap(home.GetFolder().getChildFile("drum_midi_map.xml"))),
          drums(map.get())
    {
        drums.ClearKit();
        while (drums.GetNumSounds(true) < numSounds)
            drums.AddEmptySound(false);
    }

    // The sounds by identity, in kit order.
    std::vector<DrumSound*> Sounds() const
    {
        std::vector<DrumSound*> result;
        for (int i = 0; i < drums.GetNumSounds(true); ++i)
            result.push_back(drums.GetSound(i).get());
        return result;
    }

    std::vector<int> Notes() const
    {
        std::vector<int> result;
        for (int i = 0; i < drums.GetNumSounds(true); ++i)
            result.push_back(drums.GetSoundNote(i));
        return result;
    }

    TestHome home;
    DrumMidiMap::Ptr map;
    DrumSampler drums;
};
} // namespace DrumSamplerTestDetail

using namespace DrumSamplerTestDetail;

//==============================================================================
TEST(DrumSamplerTest, KitKeepsFourSoundsNumberedFromThirtySix)
{
    TestHome home;
    DrumSampler fresh(new DrumMidiMap(home.GetFolder().getChildFile("map.xml")));
    EXPECT_EQ(fresh.GetNumSounds(true), 0) << "a new machine holds no sounds";
    EXPECT_EQ(fresh.GetSound(-1), nullptr);

    fresh.releaseResources();
    ASSERT_EQ(fresh.GetNumSounds(true), 4);
    EXPECT_EQ(fresh.GetNumSounds(false), 0) << "empty trailing sounds are not counted";
    EXPECT_EQ(fresh.FindFirstEmptySound(), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fresh.GetSoundNote(i), 36 + i);
    EXPECT_EQ(fresh.GetSoundNote(4), -1);
    EXPECT_EQ(fresh.GetSoundNote(-1), -1) << "nothing selected";

    fresh.AddEmptySound(false);
    EXPECT_EQ(fresh.GetNumSounds(true), 5);
    EXPECT_EQ(fresh.GetSelectedSoundIndex(), 4);
    EXPECT_EQ(fresh.GetSoundNote(-1), 40);
    EXPECT_TRUE(fresh.IsModified()) << "a structural change marks the kit";

    fresh.RemoveAllSounds();
    EXPECT_EQ(fresh.GetNumSounds(true), 0) << "removing all applies no minimum";
    EXPECT_EQ(fresh.GetSelectedSoundIndex(), -1);
}

TEST(DrumSamplerTest, RemovingAndInsertingRenumbersAndKeepsTheMinimum)
{
    {
        Kit kit;
        auto before = kit.Sounds();
        kit.drums.SetSelectedSound(3);
        EXPECT_EQ(kit.drums.RemoveSound(-1), 39);
        EXPECT_EQ(kit.drums.GetSelectedSoundIndex(), 2);
        ASSERT_EQ(kit.drums.GetNumSounds(true), 4) << "a new empty sound takes position 3";
        EXPECT_NE(kit.drums.GetSound(3).get(), before[3]);
        EXPECT_EQ(kit.Notes(), (std::vector<int> { 36, 37, 38, 39 }));
    }
    {
        Kit kit(5);
        auto before = kit.Sounds();
        EXPECT_EQ(kit.drums.RemoveSound(1), 37);
        EXPECT_EQ(kit.Sounds(), (std::vector<DrumSound*> { before[0], before[2], before[3], before[4] }));
        EXPECT_EQ(kit.Notes(), (std::vector<int> { 36, 37, 38, 39 })) << "the following sounds move down a note";
        EXPECT_EQ(kit.drums.RemoveSound(9), -1);
        kit.drums.RemoveAllSounds();
        EXPECT_EQ(kit.drums.RemoveSound(-1), -1) << "nothing selected";
    }
    {
        Kit kit;
        DrumSound::Ptr inserted = new DrumSound();
        kit.drums.InsertSound(inserted.get(), 1, false);
        EXPECT_EQ(kit.drums.GetNumSounds(true), 4) << "the empty last sound makes room";
        EXPECT_EQ(kit.drums.GetSound(1).get(), inserted.get());
        EXPECT_EQ(kit.drums.GetSelectedSoundIndex(), 1);
        EXPECT_EQ(inserted->GetMidiNote(), 37);

        DrumSound::Ptr appended = new DrumSound();
        kit.drums.InsertSound(appended.get(), 10, false);
        EXPECT_EQ(kit.drums.GetSound(4).get(), appended.get()) << "an appended empty sound is not dropped again";
        EXPECT_EQ(kit.drums.GetSelectedSoundIndex(), 4);

        DrumSound::Ptr filling = new DrumSound();
        kit.drums.InsertSound(filling.get(), -1, true);
        EXPECT_EQ(kit.drums.GetSound(0).get(), filling.get()) << "the first empty sound is replaced";
        EXPECT_EQ(kit.drums.GetNumSounds(true), 5);
    }
}

TEST(DrumSamplerTest, MovingKeepsNotesAndHardwareMappingsWithThePositions)
{
    Kit kit;
    kit.map->SetMapping(0, juce::MidiMessage::noteOn(10, 38, (juce::uint8) 127));
    kit.drums.RelinkSounds();
    auto before = kit.Sounds();

    kit.drums.MoveSound(0, 3);
    EXPECT_EQ(kit.Sounds(), (std::vector<DrumSound*> { before[1], before[2], before[3], before[0] }));
    EXPECT_EQ(kit.Notes(), (std::vector<int> { 36, 37, 38, 39 }));
    EXPECT_TRUE(kit.drums.GetSound(0)->HasInputMapping()) << "entry 0 stays with position 0";
    EXPECT_EQ(kit.drums.GetSound(0)->GetInputMapping().getNoteNumber(), 38);
    EXPECT_FALSE(before[0]->HasInputMapping());
    EXPECT_EQ(kit.drums.MapInputNote(38), 36);
    EXPECT_EQ(kit.drums.MapInputNote(50), 50);
    EXPECT_EQ(kit.drums.FindDrumNoteForInput(38), 36);

    kit.drums.MoveSound(1, 99);
    EXPECT_EQ(kit.drums.GetSound(3).get(), before[2]) << "a target outside the kit is the last position";
    kit.drums.MoveSound(7, 0);
    EXPECT_EQ(kit.drums.GetSound(3).get(), before[2]) << "a source outside the kit moves nothing";
}

TEST(DrumSamplerTest, SelectionMarksOnlyTheSelectedSound)
{
    Kit kit;
    kit.drums.SetSelectedSound(2);
    EXPECT_EQ(kit.drums.GetSound(-1).get(), kit.drums.GetSound(2).get());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(kit.drums.GetSound(i)->IsSelected(), i == 2) << i;

    kit.drums.SetKeyboardMode(true);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(kit.drums.GetSound(i)->IsKeyboardMode());
        EXPECT_EQ(kit.drums.GetSound(i)->IsSelected(), i == 2);
    }

    kit.drums.SetSelectedSound(-1);
    EXPECT_EQ(kit.drums.GetSound(-1), nullptr);
    EXPECT_FALSE(kit.drums.GetSound(2)->IsSelected());
}

TEST(DrumSamplerTest, SoloAndMuteAcrossTheKit)
{
    Kit kit;
    auto sounds = kit.Sounds();
    kit.drums.SetSoundMute(1, true);
    kit.drums.SetSoundSolo(1, true);
    EXPECT_FALSE(sounds[1]->IsMuted()) << "soloing clears the sound's mute";
    EXPECT_FALSE(sounds[1]->IsMutedBySolo());
    for (int i : { 0, 2, 3 })
        EXPECT_TRUE(sounds[(size_t) i]->IsMutedBySolo()) << i;

    kit.drums.SetSoundMute(1, true);
    EXPECT_FALSE(sounds[1]->IsSoloed()) << "muting clears the sound's solo";
    for (auto* sound : sounds)
        EXPECT_FALSE(sound->IsMutedBySolo());

    kit.drums.SetSoundSolo(7, true);
    EXPECT_FALSE(kit.drums.GetSoundSolo(7));
}

TEST(DrumSamplerTest, PerSoundSettingsAddressTheSelectedSoundAndDefaultOutOfRange)
{
    Kit kit;
    kit.drums.SetSelectedSound(1);
    struct Case
    {
        const char* what;
        std::function<void(int)> set;
        std::function<double(int)> get;
        double expected;
        double outOfRange;
    };
    const std::vector<Case> cases {
        { "post gain", [&](int i) { kit.drums.SetSoundPostGain(i, 0.7); }, [&](int i) { return kit.drums.GetSoundPostGain(i); }, 0.7, 0.0 },
        { "gain", [&](int i) { kit.drums.SetSoundGain(i, 0.25); }, [&](int i) { return kit.drums.GetSoundGain(i); }, 0.25, 0.0 },
        { "post pan", [&](int i) { kit.drums.SetSoundPostPan(i, -0.5); }, [&](int i) { return kit.drums.GetSoundPostPan(i); }, -0.5, 0.5 },
        { "pan", [&](int i) { kit.drums.SetSoundPanLinear(i, 1.5); }, [&](int i) { return kit.drums.GetSoundPanLinear(i); }, 1.5, 0.5 },
        { "pitch", [&](int i) { kit.drums.SetSoundPitch(i, 0.8); }, [&](int i) { return kit.drums.GetSoundPitch(i); }, 0.8, 0.0 },
        { "fine pitch (clamped)", [&](int i) { kit.drums.SetSoundFinePitchOffset(i, 3.0); }, [&](int i) { return kit.drums.GetSoundFinePitchOffset(i); }, 1.0, 0.0 },
        { "low cut (clamped)", [&](int i) { kit.drums.SetSoundFilterLowCut(i, -2.0, false); }, [&](int i) { return kit.drums.GetSoundFilterLowCut(i); }, 0.0, 0.0 },
        { "high cut", [&](int i) { kit.drums.SetSoundFilterHighCut(i, 0.6, false); }, [&](int i) { return kit.drums.GetSoundFilterHighCut(i); }, 0.6, 0.0 },
        { "relative high cut keeps the stored cut", [&](int i) { kit.drums.SetSoundFilterHighCut(i, 0.2, true); }, [&](int i) { return kit.drums.GetSoundFilterHighCut(i); }, 0.6, 0.0 },
    };
    for (const auto& c : cases)
    {
        c.set(-1);
        EXPECT_DOUBLE_EQ(c.get(1), c.expected) << c.what;
        EXPECT_DOUBLE_EQ(c.get(-1), c.expected) << c.what;
        c.set(9);
        EXPECT_DOUBLE_EQ(c.get(9), c.outOfRange) << c.what;
    }

    kit.drums.SetSoundName(-1, "Snare");
    EXPECT_EQ(kit.drums.GetSoundName(1), "Snare");
    EXPECT_EQ(kit.drums.GetSoundName(9), "");
    EXPECT_TRUE(kit.drums.SetMainVolume(1.0f)) << "an unchanged volume answers true";
    EXPECT_FALSE(kit.drums.SetMainVolume(0.5f));
    EXPECT_FLOAT_EQ(kit.drums.GetMainVolume(), 0.5f);
}

// The sound an audition puts into the kit carries the preview mark; in place of the selected
// sound, the selected sound is held aside as the replaced sound until the audition ends.
TEST(DrumSamplerTest, AuditionsReserveTheReplacedSound)
{
    Kit kit;
    auto before = kit.Sounds();
    kit.drums.SetSelectedSound(2);

    DrumSound::Ptr first = new DrumSound();
    DrumSound::Ptr second = new DrumSound();
    kit.drums.PlaceAuditionSound(first.get(), false);
    kit.drums.PlaceAuditionSound(second.get(), false);
    EXPECT_EQ(kit.drums.GetSound(2).get(), second.get());
    EXPECT_TRUE(second->IsPreview());
    EXPECT_TRUE(second->IsTriggerRequested());
    EXPECT_EQ(second->GetMidiNote(), 38);
    EXPECT_EQ(kit.drums.GetAuditionReplacedSound().get(), before[2]) << "the sound from before the first audition";

    kit.drums.EndAudition();
    EXPECT_EQ(kit.drums.GetSound(2).get(), before[2]);
    EXPECT_EQ(kit.drums.GetAuditionReplacedSound(), nullptr);

    DrumSound::Ptr preview = new DrumSound();
    kit.drums.PlaceAuditionSound(preview.get(), true);
    EXPECT_EQ(kit.drums.GetSound(0).get(), preview.get()) << "the preview takes the first empty place";
    EXPECT_EQ(kit.drums.GetSelectedSoundIndex(), 0);
    EXPECT_EQ(kit.drums.GetNumSounds(true), 3) << "the kit shows one sound fewer while a preview plays";
    EXPECT_EQ(kit.drums.GetAuditionReplacedSound(), nullptr);

    kit.drums.EndAudition();
    EXPECT_EQ(kit.drums.GetPreviewSound(), nullptr);
    EXPECT_EQ(kit.drums.GetNumSounds(true), 4);
    EXPECT_EQ(kit.drums.FindFirstEmptySound(), 0);
    for (auto* sound : kit.Sounds())
        EXPECT_NE(sound, preview.get());

    Kit none;
    DrumSound::Ptr unused = new DrumSound();
    none.drums.PlaceAuditionSound(unused.get(), false);
    EXPECT_EQ(none.drums.GetAuditionReplacedSound(), nullptr) << "nothing without a selected sound";
    EXPECT_FALSE(unused->IsPreview());
}

TEST(DrumSamplerTest, CopyStateMakesNewSoundsWithTheSameSettings)
{
    Kit source(5);
    source.drums.SetSoundName(3, "Clap");
    source.drums.SetSoundGain(3, 0.4);
    source.drums.GetSound(3)->SetChokeGroup(2);
    source.drums.SetSelectedSound(3);
    source.drums.SetMainVolume(0.5f);

    Kit copy(4);
    copy.drums.CopyStateFrom(&source.drums);
    ASSERT_EQ(copy.drums.GetNumSounds(true), 5);
    auto copied = copy.drums.GetSound(3);
    EXPECT_NE(copied.get(), source.drums.GetSound(3).get());
    EXPECT_EQ(copied->GetName(), "Clap");
    EXPECT_DOUBLE_EQ(copied->GetGain(), 0.4);
    EXPECT_EQ(copied->GetChokeGroup(), 2);
    EXPECT_EQ(copied->GetMidiNote(), 39);
    EXPECT_EQ(copy.drums.GetSelectedSoundIndex(), 3);
    EXPECT_FLOAT_EQ(copy.drums.GetMainVolume(), 1.0f) << "the main volume is not copied";
}

// Sounds 1 and 2 of mute group 0 both get a note-on in one block: sound 2 is the group's last,
// whatever the order of the events; the memory stays for the following blocks.
TEST(DrumSamplerTest, MuteGroupRemembersTheHighestTriggeredSound)
{
    Kit kit;
    for (int i : { 1, 2 })
        kit.drums.GetSound(i)->SetChokeGroup(0);
    kit.drums.GetSound(3)->SetChokeGroup(7);
    kit.drums.prepareToPlay(48000.0, 64);

    for (bool highFirst : { false, true })
    {
        juce::AudioBuffer<float> buffer(2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, highFirst ? 38 : 37, (juce::uint8) 100), 0);
        midi.addEvent(juce::MidiMessage::noteOn(1, highFirst ? 37 : 38, (juce::uint8) 100), 10);
        midi.addEvent(juce::MidiMessage::noteOn(1, 39, (juce::uint8) 100), 20);
        kit.drums.ProcessBlock(buffer, midi, 64);
        EXPECT_EQ(kit.drums.GetLastTriggeredInGroup(0), 2) << highFirst;
        EXPECT_EQ(buffer.getMagnitude(0, 64), 0.0f);
    }

    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer quiet;
    kit.drums.ProcessBlock(buffer, quiet, 64);
    EXPECT_EQ(kit.drums.GetLastTriggeredInGroup(0), 2) << "kept across blocks";
    EXPECT_EQ(kit.drums.GetLastTriggeredInGroup(3), -1) << "sound 3's group 7 counts as none";
}

//==============================================================================
TEST(DrumMidiMapTest, FileRoundTripAndClamping)
{
    TestHome home;
    const auto file = home.GetFolder().getChildFile("drum_midi_map.xml");
    file.replaceWithText("<drum_midi_map>"
                         "<midi_map drum_sound_index=\"3\" input_semitone=\"40\" input_channel=\"2\"/>"
                         "<midi_map drum_sound_index=\"3\" input_semitone=\"200\" input_channel=\"0\"/>"
                         "<foo drum_sound_index=\"4\"/>"
                         "<midi_map drum_sound_index=\"500\" input_semitone=\"38\" input_channel=\"10\"/>"
                         "</drum_midi_map>");
    DrumMidiMap::Ptr map = new DrumMidiMap(file);
    map->LoadFromFile();

    const auto third = map->GetMapping(3);
    EXPECT_TRUE(third.isNoteOn());
    EXPECT_EQ(third.getNoteNumber(), 72) << "the second entry for 3 wins; 200 keeps its low 7 bits";
    EXPECT_EQ(third.getChannel(), 1) << "channel 0 reads as 1";
    EXPECT_EQ(third.getVelocity(), 127);
    EXPECT_EQ(map->GetMapping(127).getNoteNumber(), 38) << "an index above 127 maps to 127";
    EXPECT_FALSE(map->GetMapping(4).isNoteOn());
    EXPECT_FALSE(map->GetMapping(300).isNoteOn());
    EXPECT_EQ(map->FindDrumNote(38), 36 + 127);
    EXPECT_EQ(map->FindDrumNote(41), -1);

    map->SetMapping(130, juce::MidiMessage::noteOn(1, 41, (juce::uint8) 90));
    EXPECT_EQ(map->FindDrumNote(41), -1) << "an index past the map is ignored";
    map->SetMapping(5, juce::MidiMessage::noteOn(16, 41, (juce::uint8) 90));
    map->handleAsyncUpdate();

    DrumMidiMap::Ptr reread = new DrumMidiMap(file);
    reread->LoadFromFile();
    EXPECT_EQ(reread->GetMapping(5).getChannel(), 16);
    EXPECT_EQ(reread->GetMapping(5).getVelocity(), 127) << "the velocity is not stored";
    EXPECT_EQ(reread->GetMapping(3).getNoteNumber(), 72);

    file.replaceWithText("<other/>");
    reread->LoadFromFile();
    EXPECT_FALSE(reread->GetMapping(5).isNoteOn()) << "a foreign file gives an empty map";
}
