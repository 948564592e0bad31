// Command handlers of the graph server that find model objects.
#include "server/GraphTE.h"

#include "model/SetData.h"
#include "model/SongData.h"
#include "server/DataVar.h"
#include "server/RequestVocabulary.h"

DataVar GraphTE::HandleFindByUid(int dataType, const DataVar& value1, const DataVar& value2, const DataVar& value3)
{
    juce::ignoreUnused(value3);

    DataVar result;
    const auto uidText = value1.GetString();
    if (uidText.isEmpty())
        return result;
    const bool select = ! value2.IsEmpty() && value2.GetBool();

    switch (dataType)
    {
        case DT_GLOBAL:
        {
            const juce::ReferenceCountedObjectPtr<SetData> set = GetSet();
            if (set == nullptr)
                return result;

            result.SetObjectPointer7(nullptr);
            for (int i = 0; i < set->GetNumChildren(); ++i)
            {
                const SongData::Ptr song = set->GetSongAt(i);
                if (song == nullptr)
                    continue;
                if (auto* found = song->FindObjectByUid(uidText, select))
                {
                    result.SetObjectPointer7(found);
                    break;
                }
            }
            return result;
        }

        default:
            return result;
    }
}
