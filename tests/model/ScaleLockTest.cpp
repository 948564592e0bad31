#include <gtest/gtest.h>

#include "model/ScaleLockData.h"

#include <limits>

namespace ScaleLockTestDetail
{
ScaleLockData::Ptr MakeLock(int key, int mode, bool active = true)
{
    ScaleLockData::Ptr lock = new ScaleLockData();
    lock->SetRootKey(key);
    EXPECT_TRUE(lock->SetMode(mode));
    lock->SetActive(active);
    return lock;
}

juce::String WriteText(const ScaleLockData& lock)
{
    juce::XmlElement owner("pattern");
    lock.WriteXml(&owner);
    return owner.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

void ReadText(ScaleLockData& lock, const juce::String& text)
{
    const auto owner = juce::parseXML(text);
    ASSERT_NE(owner, nullptr) << text;
    lock.ReadXml(owner.get());
}

// Every table entry and flag, so that two locks can be compared whole.
juce::String DescribeTables(const ScaleLockData& lock)
{
    juce::String text;
    text << lock.GetRootKey() << "/" << lock.GetMode() << "/" << lock.GetNoteCount() << " spc";
    for (int i = 0; i < ScaleLockData::maximumNoteCount; ++i)
        text << " " << lock.GetScalePitchClass(i);
    text << " pc";
    for (int pc = 0; pc < 12; ++pc)
    {
        const auto entry = lock.GetPitchClassEntry(pc);
        text << " " << entry.degree << (entry.notInScale ? "x" : "") << (entry.belowRoot ? "b" : "");
    }
    text << " flags " << (int) lock.HasBlackToWhiteSemitone() << (int) lock.HasWhiteToBlackSemitone();
    return text;
}
} // namespace ScaleLockTestDetail

//==============================================================================
TEST(ScaleLock, KeyAndScaleNames)
{
    EXPECT_EQ(ScaleLockData::GetKeyCount(), 13);
    const struct { int key; const char* flat; const char* sharp; } keys[] = {
        { 0, "C", "C" }, { 1, "Db", "C#" }, { 3, "Eb", "D#" }, { 6, "F#", "F#" }, { 8, "Ab", "G#" },
        { 10, "Bb", "A#" }, { 11, "B", "B" }, { 12, "NONE", "NONE" }, { 13, "", "" }, { -1, "", "" },
    };
    for (const auto& c : keys)
    {
        EXPECT_EQ(ScaleLockData::GetKeyName(c.key, false), c.flat) << c.key;
        EXPECT_EQ(ScaleLockData::GetKeyName(c.key, true), c.sharp) << c.key;
    }

    const struct { int mode; const char* name; const char* shortName; int noteCount; } modes[] = {
        { 0, "Major", "Major", 7 },
        { 2, "Minor (Harmonic)", "H. Minor", 7 },
        { 3, "Pentatonic", "Pent", 5 },
        { 10, "Augmented", "Augment", 6 },
        { 19, "Bebop Minor (Bebop Dorian)", "Bebop Min", 8 },
        { 29, "Spanish 8 Notes", "Spanish", 8 },
        { 40, "Ryukyu", "Ryukyu", 5 },
        { 41, "", "", 7 },
        { -1, "", "", 7 },
        { 1000, "", "", 7 },
    };
    for (const auto& c : modes)
    {
        EXPECT_EQ(ScaleLockData::GetModeName(c.mode), c.name) << c.mode;
        EXPECT_EQ(ScaleLockData::GetModeShortName(c.mode), c.shortName) << c.mode;
        EXPECT_EQ(ScaleLockData::GetModeNoteCount(c.mode), c.noteCount) << c.mode;
    }
}

// The pitch-class tables: scale degree of each pitch class C...B, "x" = not in the scale,
// "b" = below the root.
TEST(ScaleLock, PitchClassTables)
{
    const struct { int key; int mode; const char* scalePitchClasses; const char* pitchClasses; } cases[] = {
        { 0, 0, "0 2 4 5 7 9 11 11", "0 0x 1 1x 2 3 3x 4 4x 5 5x 6" },                  // C major
        { 2, 17, "2 5 7 9 0 0 0 0", "4b 4xb 0 0x 0x 1 1x 2 2x 3 3x 3x" },               // D minor pentatonic
        { 7, 0, "7 9 11 0 2 4 6 6", "3b 3xb 4b 4xb 5b 5xb 6b 0 0x 1 1x 2" },            // G major
        { 9, 22, "9 11 1 2 4 5 6 8", "1xb 2b 3b 3xb 4b 5b 6b 6xb 7b 0 0x 1" },          // A bebop major
        { 12, 0, "0 2 4 5 7 9 11 11", "0b 0xb 1b 1xb 2b 3b 3xb 4b 4xb 5b 5xb 6b" },     // key "NONE"
    };
    for (const auto& c : cases)
    {
        const auto lock = ScaleLockTestDetail::MakeLock(c.key, c.mode);
        juce::StringArray scale, table;
        for (int i = 0; i < ScaleLockData::maximumNoteCount; ++i)
            scale.add(juce::String(lock->GetScalePitchClass(i)));
        for (int pc = 0; pc < 12; ++pc)
        {
            const auto entry = lock->GetPitchClassEntry(pc);
            table.add(juce::String(entry.degree) + (entry.notInScale ? "x" : "") + (entry.belowRoot ? "b" : ""));
            EXPECT_EQ(lock->IsNoteInScale(60 + pc), !entry.notInScale);
            EXPECT_EQ(lock->GetDegree(60 + pc), entry.degree);
        }
        EXPECT_EQ(scale.joinIntoString(" "), c.scalePitchClasses) << c.key << "/" << c.mode;
        EXPECT_EQ(table.joinIntoString(" "), c.pitchClasses) << c.key << "/" << c.mode;
    }

    // Scales that share their intervals keep their own ids and names.
    const auto byzantine = ScaleLockTestDetail::MakeLock(4, 12);
    const auto bhairav = ScaleLockTestDetail::MakeLock(4, 30);
    EXPECT_NE(byzantine->GetMode(), bhairav->GetMode());
    EXPECT_EQ(ScaleLockTestDetail::DescribeTables(*byzantine).fromFirstOccurrenceOf("spc", false, false),
              ScaleLockTestDetail::DescribeTables(*bhairav).fromFirstOccurrenceOf("spc", false, false));
}

// A semitone step between neighbouring scale notes sets one flag, the first step found from the
// root upwards deciding. Pitch class 0 counts as neither white nor black (C Altered: the step
// C to C# is skipped and Eb to E decides), 12 (C above a B) as white.
TEST(ScaleLock, SemitoneFlags)
{
    const struct { int key; int mode; bool blackToWhite; bool whiteToBlack; } cases[] = {
        { 0, 0, false, false },   // C major: E-F and B-C join white keys only
        { 7, 0, true, false },    // G major: F# to G
        { 0, 25, false, true },   // C diminished whole-half: D to D#
        { 0, 1, false, true },    // C natural minor: D to Eb
        { 0, 23, true, false },   // C altered
        { 6, 18, false, false },  // F# minor blues: B-C and C-C# only
        { 9, 21, false, false },  // A major blues
        { 10, 14, false, false }, // Bb Japanese
    };
    for (const auto& c : cases)
    {
        const auto lock = ScaleLockTestDetail::MakeLock(c.key, c.mode);
        EXPECT_EQ(lock->HasBlackToWhiteSemitone(), c.blackToWhite) << c.key << "/" << c.mode;
        EXPECT_EQ(lock->HasWhiteToBlackSemitone(), c.whiteToBlack) << c.key << "/" << c.mode;
    }
}

TEST(ScaleLock, TransposeInScale)
{
    const struct { int key; int mode; bool active; int note; int steps; int expected; } cases[] = {
        { 0, 0, true, 64, 1, 65 },   // C major: E to F
        { 0, 0, true, 71, 1, 72 },   // B to C
        { 0, 0, true, 60, -1, 59 },
        { 0, 0, true, 60, 7, 72 },
        { 0, 0, true, 61, 0, 60 },   // C# is not in the scale: it snaps to C
        { 0, 0, true, 61, 1, 62 },
        { 0, 0, false, 64, 1, 65 },  // off: semitones
        { 0, 0, false, 60, -3, 57 },
        { 2, 17, true, 62, 1, 65 },  // D minor pentatonic: D to F
        { 2, 17, true, 60, 1, 62 },  // C (below the root in its octave) to D
        { 2, 17, true, 62, -1, 60 },
        { 0, 22, true, 67, 1, 68 },  // C bebop major: G to G#
        { 0, 22, true, 68, 1, 69 },
        { 0, 22, true, 60, 8, 72 },
        // Degrees below the root's lowest octave stay in their octave.
        { 2, 0, true, 1, 0, 1 },     // D major: C#0 stays
        { 2, 0, true, 2, -1, 1 },    // D0 down to C#0
        { 0, 0, true, 0, -1, -1 },   // below the note range: not folded back up
    };
    for (const auto& c : cases)
    {
        const auto lock = ScaleLockTestDetail::MakeLock(c.key, c.mode, c.active);
        EXPECT_EQ(lock->TransposeInScale(c.note, c.steps), c.expected)
            << c.key << "/" << c.mode << " note " << c.note << " steps " << c.steps;
    }
}

// Every scale in every key: a scale note moved by zero steps stays, by one step and back returns,
// and by a whole octave of steps rises by 12.
TEST(ScaleLock, TransposeInScaleIsConsistentForEveryScale)
{
    for (int key = 0; key < 12; ++key)
        for (int mode = 0; mode < ScaleLockData::modeCount; ++mode)
        {
            const auto lock = ScaleLockTestDetail::MakeLock(key, mode);
            const int n = lock->GetNoteCount();
            int failures = 0;
            for (int note = 0; note <= 127 && failures < 3; ++note)
            {
                if (!lock->IsNoteInScale(note))
                    continue;
                const int up = lock->TransposeInScale(note, 1);
                const bool ok = lock->TransposeInScale(note, 0) == note
                             && up > note && lock->IsNoteInScale(up)
                             && lock->TransposeInScale(up, -1) == note
                             && lock->TransposeInScale(note, n) == note + 12
                             && lock->TransposeInScale(note, -n) == note - 12;
                if (!ok)
                {
                    ++failures;
                    ADD_FAILURE() << "key " << key << " mode " << mode << " note " << note;
                }
            }
        }
}

TEST(ScaleLock, WhiteKeyMapping)
{
    const struct { int key; int mode; int note; int scaleNote; } cases[] = {
        { 0, 0, 60, 60 }, { 0, 0, 64, 64 }, { 0, 0, 71, 71 },
        { 2, 17, 60, 62 }, { 2, 17, 62, 65 }, { 2, 17, 65, 69 },   // D minor pentatonic from C4
        { 7, 0, 60, 55 }, { 7, 0, 71, 66 },                         // G major: an octave lower
        { 5, 1, 60, 65 }, { 6, 1, 60, 54 },                         // F stays up, F# goes down
    };
    for (const auto& c : cases)
    {
        const auto lock = ScaleLockTestDetail::MakeLock(c.key, c.mode);
        EXPECT_EQ(lock->MapWhiteKeyToScale(c.note), c.scaleNote) << c.key << "/" << c.mode << " " << c.note;
        EXPECT_EQ(lock->MapScaleToWhiteKey(c.scaleNote), c.note) << c.key << "/" << c.mode << " " << c.scaleNote;
    }

    // A five-note scale runs out at G: G, A and B all play the root above.
    EXPECT_EQ(ScaleLockTestDetail::MakeLock(2, 17)->MapWhiteKeyToScale(67), 72);
    EXPECT_EQ(ScaleLockTestDetail::MakeLock(2, 17)->MapWhiteKeyToScale(69), 72);
    EXPECT_EQ(ScaleLockTestDetail::MakeLock(2, 17)->MapWhiteKeyToScale(71), 72);

    // A black key plays the scale note of the white key below it; off, nothing moves.
    EXPECT_EQ(ScaleLockTestDetail::MakeLock(0, 0)->MapWhiteKeyToScale(61), 60);
    const auto off = ScaleLockTestDetail::MakeLock(7, 0, false);
    EXPECT_EQ(off->MapWhiteKeyToScale(61), 61);
    EXPECT_EQ(off->MapScaleToWhiteKey(66), 66);

    // For every seven-note scale and key, the white keys map there and back.
    for (int key = 0; key < 12; ++key)
        for (int mode = 0; mode < ScaleLockData::modeCount; ++mode)
        {
            if (ScaleLockData::GetModeNoteCount(mode) != 7)
                continue;
            const auto lock = ScaleLockTestDetail::MakeLock(key, mode);
            for (int note = 12; note < 120; ++note)
                if (juce::String("024579B").containsChar(juce::String::toHexString(note % 12).toUpperCase()[0]))
                    ASSERT_EQ(lock->MapScaleToWhiteKey(lock->MapWhiteKeyToScale(note)), note)
                        << "key " << key << " mode " << mode << " note " << note;
        }
}

TEST(ScaleLock, SettersLimitKeyAndRefuseUnknownScales)
{
    ScaleLockData lock;
    EXPECT_FALSE(lock.IsActive());
    EXPECT_EQ(lock.GetRootKey(), 0);
    EXPECT_EQ(lock.GetMode(), 0);
    EXPECT_EQ(lock.GetNoteCount(), 7);

    lock.SetRootKey(20);
    EXPECT_EQ(lock.GetRootKey(), 13);
    lock.SetRootKey(-3);
    EXPECT_EQ(lock.GetRootKey(), 0);

    ASSERT_TRUE(lock.SetMode(3));
    EXPECT_EQ(lock.GetNoteCount(), 5);
    const auto before = ScaleLockTestDetail::DescribeTables(lock);
    for (int bad : { 41, -1, 1000 })
    {
        EXPECT_FALSE(lock.SetMode(bad)) << bad;
        EXPECT_EQ(ScaleLockTestDetail::DescribeTables(lock), before) << bad;
    }

    // Off and on again with the same key and scale leaves the tables as they were.
    lock.SetRootKey(9);
    lock.SetActive(true);
    const auto on = ScaleLockTestDetail::DescribeTables(lock);
    lock.SetActive(false);
    lock.SetActive(true);
    EXPECT_EQ(ScaleLockTestDetail::DescribeTables(lock), on);

    ScaleLockData copy;
    copy.CopyFrom(&lock);
    EXPECT_TRUE(copy.IsActive());
    EXPECT_EQ(ScaleLockTestDetail::DescribeTables(copy), on);
    copy.CopyFrom(nullptr);
    copy.CopyFrom(&copy);
    EXPECT_EQ(ScaleLockTestDetail::DescribeTables(copy), on);
}

// Notes outside 0...127 (and far outside) never index past a table.
TEST(ScaleLock, NotesOutsideTheRange)
{
    const auto lock = ScaleLockTestDetail::MakeLock(2, 17);
    for (int note : { 128, 1000, -1, -13, std::numeric_limits<int>::min() + 12 })
        EXPECT_TRUE(lock->IsNoteInScale(note)) << note;
    EXPECT_FALSE(lock->IsNoteInScale(63));

    EXPECT_EQ(lock->GetDegree(-1), lock->GetDegree(11));        // wraps upwards: B
    EXPECT_EQ(lock->GetDegree(-12), lock->GetDegree(0));
    EXPECT_EQ(lock->GetAbsoluteDegree(-5), -5);
    EXPECT_EQ(lock->GetScalePitchClass(8), -1);
    EXPECT_EQ(lock->GetScalePitchClass(-1), -1);
    EXPECT_EQ(lock->GetPitchClassEntry(-22).degree, lock->GetPitchClassEntry(2).degree);

    // Whatever the note, the results land on the scale (the white-key map on a white key).
    const auto pitchClassOf = [](int note) { return ((note % 12) + 12) % 12; };
    for (int note : { -1, -100, 128, 1000 })
    {
        EXPECT_TRUE(lock->IsNoteInScale(60 + pitchClassOf(lock->MapWhiteKeyToScale(note)))) << note;
        EXPECT_TRUE(lock->IsNoteInScale(60 + pitchClassOf(lock->TransposeInScale(note, 0)))) << note;
        EXPECT_TRUE(juce::String("0 2 4 5 7 9 11").containsWholeWord(juce::String(pitchClassOf(lock->MapScaleToWhiteKey(note)))))
            << note;
    }
    EXPECT_EQ(lock->TransposeInScale(128, 0), 127); // G# is not in D minor pentatonic: G

    ScaleLockData off;
    EXPECT_EQ(off.GetDegree(-1), 6);    // white-key degree of B
    EXPECT_EQ(off.GetDegree(134), 1);   // D
}

//==============================================================================
TEST(ScaleLock, XmlRoundTrip)
{
    const auto lock = ScaleLockTestDetail::MakeLock(9, 22);
    EXPECT_EQ(ScaleLockTestDetail::WriteText(*lock), "<pattern><scale_lock active=\"1\" key=\"9\" mode=\"22\"/></pattern>");

    ScaleLockData read;
    ScaleLockTestDetail::ReadText(read, ScaleLockTestDetail::WriteText(*lock));
    EXPECT_EQ(ScaleLockTestDetail::DescribeTables(read), ScaleLockTestDetail::DescribeTables(*lock));
    EXPECT_TRUE(read.IsActive());
    EXPECT_TRUE(read.IsNoteInScale(68));
    EXPECT_FALSE(read.IsNoteInScale(70));

    // The element has no optional keys: a lock at its defaults writes every key, so that reading
    // it into a lock that holds other values (which keeps the current value of a missing key)
    // restores the defaults.
    const ScaleLockData defaults;
    const auto defaultText = ScaleLockTestDetail::WriteText(defaults);
    EXPECT_EQ(defaultText, "<pattern><scale_lock active=\"0\" key=\"0\" mode=\"0\"/></pattern>");
    ScaleLockTestDetail::ReadText(read, defaultText);
    EXPECT_EQ(ScaleLockTestDetail::DescribeTables(read), ScaleLockTestDetail::DescribeTables(defaults));
    EXPECT_FALSE(read.IsActive());

    // No element, a null owner: nothing changes; missing keys keep their values.
    const auto reference = ScaleLockTestDetail::MakeLock(7, 4);
    ScaleLockData target;
    target.CopyFrom(reference.get());
    ScaleLockTestDetail::ReadText(target, "<pattern><note/></pattern>");
    target.ReadXml(nullptr);
    EXPECT_EQ(ScaleLockTestDetail::DescribeTables(target), ScaleLockTestDetail::DescribeTables(*reference));
    ScaleLockTestDetail::ReadText(target, "<pattern><scale_lock mode=\"0\"/></pattern>");
    EXPECT_TRUE(target.IsActive());
    EXPECT_EQ(target.GetRootKey(), 7);
    EXPECT_EQ(target.GetMode(), 0);
    EXPECT_TRUE(target.HasBlackToWhiteSemitone()); // the tables follow: G major
}

// Malformed values keep the current value; an unknown scale id or name keeps the scale.
TEST(ScaleLock, XmlBadValuesReadSafely)
{
    const struct { const char* attributes; bool active; int key; int mode; } cases[] = {
        { "mode=\"41\"", true, 4, 5 },
        { "mode=\"-1\"", true, 4, 5 },
        { "mode=\"99999999999999999999\"", true, 4, 5 },
        { "mode=\"Dorian\"", true, 4, 5 },
        { "mode=\"4.5\"", true, 4, 5 },
        { "mode=\"\"", true, 4, 5 },
        { "mode=\" 6 \"", true, 4, 6 },
        { "key=\"abc\" mode=\"12x\"", true, 4, 5 },
        { "key=\"20\"", true, 13, 5 },
        { "key=\"-7\"", true, 0, 5 },
        { "key=\"99999999999\"", true, 13, 5 },
        { "active=\"yes\"", true, 4, 5 },
        { "active=\"0\" key=\"11\" mode=\"40\"", false, 11, 40 },
        { "active=\"2\"", true, 4, 5 },
    };
    for (const auto& c : cases)
    {
        const auto lock = ScaleLockTestDetail::MakeLock(4, 5);
        ScaleLockTestDetail::ReadText(*lock, juce::String("<pattern><scale_lock ") + c.attributes + "/></pattern>");
        EXPECT_EQ(lock->IsActive(), c.active) << c.attributes;
        EXPECT_EQ(lock->GetRootKey(), c.key) << c.attributes;
        EXPECT_EQ(lock->GetMode(), c.mode) << c.attributes;
        EXPECT_EQ(ScaleLockTestDetail::DescribeTables(*lock),
                  ScaleLockTestDetail::DescribeTables(*ScaleLockTestDetail::MakeLock(lock->GetRootKey(), lock->GetMode())))
            << c.attributes;
    }
}
