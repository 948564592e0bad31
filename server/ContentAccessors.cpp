#include "server/ContentAccessors.h"

#include "library/packs/FilePack.h"
#include "server/GraphTE.h"

namespace ContentAccessorsDetail
{
AudioFileCollection* CollectionOf(GraphTE::ContentList list)
{
    auto* server = g_graph_server;
    if (server == nullptr)
        return nullptr;
    auto* pack = server->GetContentList(list);
    return pack != nullptr ? &pack->GetCollection() : nullptr;
}
} // namespace ContentAccessorsDetail

AudioFileCollection* ServerGetDrumKitCollection()
{
    return ContentAccessorsDetail::CollectionOf(GraphTE::ContentList::drumKits);
}

AudioFileCollection* ServerGetDrumPatternCollection()
{
    return ContentAccessorsDetail::CollectionOf(GraphTE::ContentList::drumPatterns);
}
