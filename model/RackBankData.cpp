#include "model/RackBankData.h"

#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "server/RequestVocabulary.h"

RackBankData::RackBankData()
{
    SetTypeTag(DT_RACK_BANK);
    CreateMasterRack();
}

RackBankData::~RackBankData() = default;

void RackBankData::Clear()
{
    ChildListData::Clear();
}

RackData* RackBankData::GetRack(int index) const
{
    if (! juce::isPositiveAndBelow(index, GetNumChildren()))
        return nullptr;
    return dynamic_cast<RackData*>(GetChild(index));
}

RackData* RackBankData::GetMasterRack() const
{
    return GetRack(GetNumChildren() - 1);
}

RackData* RackBankData::FindRackByUid(const juce::String& uidText) const
{
    return GetRack(FindChildIndexByUid(uidText));
}

//==============================================================================
RackData* RackBankData::CreateMasterRack()
{
    RackData::Ptr rack = new RackData(RackData::typeAudio | RackData::typeMaster);
    rack->SetName("Master Rack", true);
    rack->LoadChainFile({});
    return AddRack(rack.get(), -1);
}

RackData* RackBankData::AddRackForPlugin(const juce::PluginDescription& description, int index)
{
    RackData::Ptr rack = new RackData(RackData::typeNote);
    rack->AddSignalChainForPlugin(description, -1);
    rack->SetName("Rack 1", false);
    return AddRack(rack.get(), index);
}

RackData* RackBankData::AddRack(RackData* rack, int index)
{
    if (rack == nullptr)
        return nullptr;

    RackData::Ptr held(rack);
    rack->SetParent(this);
    if (IndexOfChildObject(rack) >= 0 && index < 0)
        return rack;
    if (! rack->GetNameSetByUser())
        rack->SetName(rack->GetRawName(), false);
    if (FindChildIndexByUuid(rack->GetUid()) >= 0)
        return rack;

    const int count = GetNumChildren();
    int position;
    if (rack->IsMain() || count == 0)
        position = count;
    else if (index >= 0 && index < count)
        position = index;
    else
        position = count - 1;

    InsertChildAt(rack, position);
    SetSelectedIndex(IndexOfChildObject(rack), true);
    UpdateMuteBySolo();
    return rack;
}

void RackBankData::AppendRackKeepingMasterLast(RackData* rack)
{
    RackData::Ptr held(rack);
    const int selected = GetStoredSelectedIndex();
    const int count = GetNumChildren();
    auto* last = GetRack(count - 1);
    const bool beforeMaster = ! rack->IsMain() && last != nullptr && last->IsMain();
    InsertChildAt(rack, beforeMaster ? count - 1 : count);
    SetStoredSelectedIndex(selected);
}

void RackBankData::RemoveChildAt(int index, bool keepPlace)
{
    auto* rack = GetRack(index);
    if (rack == nullptr || rack->IsMain())
        return;

    RackData::Ptr held(rack);
    SetRackSolo(rack, false);
    ChildListData::RemoveChildAt(index, keepPlace);
}

void RackBankData::RemoveAllButMaster()
{
    for (int i = GetNumChildren() - 1; i >= 0; --i)
    {
        auto* rack = GetRack(i);
        if (rack == nullptr || ! rack->IsMain())
            ChildListData::RemoveChildAt(i, false);
    }
}

//==============================================================================
void RackBankData::SelectChild(int index, bool exclusive)
{
    SetSelectedIndex(index, exclusive);
}

void RackBankData::SetSelectedIndex(int index, bool exclusive)
{
    juce::ignoreUnused(exclusive);
    ChildListData::SelectChild(index, true);

    const int selected = GetSelectedIndex();
    for (int i = 0; i < GetNumChildren(); ++i)
    {
        auto* rack = GetRack(i);
        if (rack == nullptr)
            continue;

        if (i != selected)
        {
            if (auto* chain = rack->GetFirstChain())
                chain->DeselectAll();
            rack->DeselectAll();
        }
        else if (rack->GetFirstChain() != nullptr)
        {
            rack->SelectChild(0, true);
        }
    }
}

//==============================================================================
void RackBankData::SetRackSolo(RackData* rack, bool on)
{
    if (rack == nullptr || on == rack->GetSolo())
        return;

    if (rack->IsMain())
    {
        if (on)
            ToggleMasterSolo();
        return;
    }

    rack->SetSolo(on);
    rememberedSolos.clear();
    UpdateMuteBySolo();
}

void RackBankData::ToggleMasterSolo()
{
    if (IsAnySoloed())
    {
        rememberedSolos.clear();
        for (int i = 0; i < GetNumChildren(); ++i)
        {
            auto* rack = GetRack(i);
            if (rack != nullptr && rack->GetSolo())
            {
                rememberedSolos.push_back(rack->GetUid());
                rack->SetSolo(false);
            }
        }
    }
    else
    {
        for (const auto& uid : rememberedSolos)
            if (auto* rack = GetRack(FindChildIndexByUuid(uid)))
                rack->SetSolo(true);
        rememberedSolos.clear();
    }
    UpdateMuteBySolo();
}

void RackBankData::UpdateMuteBySolo()
{
    bool soloActive = false;
    for (int i = 0; i < GetNumChildren(); ++i)
    {
        auto* rack = GetRack(i);
        if (rack != nullptr && ! rack->IsMain() && rack->GetSolo())
            soloActive = true;
    }

    for (int i = 0; i < GetNumChildren(); ++i)
    {
        auto* rack = GetRack(i);
        if (rack == nullptr || rack->IsMain())
            continue;

        if (! soloActive)
        {
            if (rack->GetMuteBySolo())
                rack->SetMuteBySolo(false);
            continue;
        }

        if (rack->GetSolo())
            continue;

        bool mutedBySolo = true;
        if (rack->IsSubTrackMaster())
        {
            if (! IsLinkedToSoloedRack(rack))
                continue;
            mutedBySolo = false;
        }
        else if (auto* master = rack->GetSubTrackMasterRack(); master != nullptr && master->GetSolo())
        {
            mutedBySolo = false;
        }

        if (rack->GetMuteBySolo() != mutedBySolo)
            rack->SetMuteBySolo(mutedBySolo);
    }
}

bool RackBankData::HasSoloState() const
{
    return ! rememberedSolos.empty() || IsAnySoloed();
}

bool RackBankData::IsAnySoloed() const
{
    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* rack = GetRack(i))
            if (rack->GetSolo())
                return true;
    return false;
}

bool RackBankData::IsAnyMuted() const
{
    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* rack = GetRack(i))
            if (rack->GetMute())
                return true;
    return false;
}

bool RackBankData::IsLinkedToSoloedRack(const RackData* rack) const
{
    if (rack == nullptr || ! rack->IsSubTrackMaster())
        return false;

    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* other = GetRack(i))
            if (other->GetSubTrackMasterRack() == rack)
                return other->GetSolo();
    return false;
}

int RackBankData::GetMaxLatency() const
{
    int ordinary = 0;
    int late = 0;
    for (int i = 0; i < GetNumChildren(); ++i)
    {
        auto* rack = GetRack(i);
        if (rack == nullptr || rack->IsMain())
            continue;
        if (rack->IsNoSendInputRack())
            late = juce::jmax(late, rack->GetLatency());
        else
            ordinary = juce::jmax(ordinary, rack->GetLatency());
    }
    return ordinary + late;
}

void RackBankData::SetJackRampLength(int samples)
{
    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* rack = GetRack(i))
            rack->SetJackRampLength(samples);
}

//==============================================================================
void RackBankData::CopyFrom(const GraphTEObject* other)
{
    auto* source = dynamic_cast<const RackBankData*>(other);
    if (source == nullptr || source == this)
        return;

    Clear();
    ChildListData::CopyFrom(source);
    for (int i = 0; i < source->GetNumChildren(); ++i)
    {
        auto* sourceRack = source->GetRack(i);
        if (sourceRack == nullptr)
            continue;
        RackData::Ptr copy = new RackData(sourceRack->GetRackType());
        copy->CopyFrom(sourceRack);
        copy->SetParent(this);
        AppendRackKeepingMasterLast(copy.get());
    }
    UpdateMuteBySolo();
    SetStoredSelectedIndex(source->GetStoredSelectedIndex());
}

//==============================================================================
bool RackBankData::ReadXml(const juce::XmlElement* element)
{
    return ReadXml(element, {});
}

void RackBankData::WriteXml(juce::XmlElement* element) const
{
    WriteXml(element, {});
}

bool RackBankData::ReadXml(const juce::XmlElement* element, const juce::File& songFolder)
{
    if (element == nullptr)
        return false;

    Clear();
    if (! ChildListData::ReadXml(element))
        return false;

    for (auto* child : element->getChildIterator())
    {
        if (! child->hasTagName("rack") && ! child->hasTagName("master_rack"))
            continue;

        RackData::Ptr rack = new RackData(0);
        rack->ReadXml(child, songFolder);
        rack->SetParent(this);
        AppendRackKeepingMasterLast(rack.get());
    }

    auto* last = GetMasterRack();
    if (last == nullptr || ! last->IsMain())
        CreateMasterRack();

    UpdateMuteBySolo();
    SetSelectedIndex(0, true);
    return true;
}

void RackBankData::WriteXml(juce::XmlElement* element, const juce::File& songFolder) const
{
    if (element == nullptr)
        return;

    element->setAttribute("version", GetFormatVersion());
    element->setAttribute("selected_child", GetSelectedIndex());
    element->setAttribute("uid", GetUidText());

    for (int i = 0; i < GetNumChildren(); ++i)
    {
        auto* rack = GetRack(i);
        if (rack == nullptr || rack->GetAttachedDrumSound() != nullptr)
            continue;
        rack->WriteXml(element->createNewChildElement("rack"), songFolder);
    }
}

bool RackBankData::CopyChainSettingsFrom(const RackBankData* other)
{
    if (other == nullptr || other == this)
        return true;

    const int count = juce::jmin(GetNumRacks(), other->GetNumRacks());
    for (int i = 0; i < count; ++i)
        if (auto* rack = GetRack(i))
            rack->CopyChainSettingsFrom(other->GetRack(i), 0);
    return true;
}
