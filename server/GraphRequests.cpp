#include "server/GraphRequests.h"

#include "core/AppGlobals.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"

DataVar SendGraphRequest(int dataType, int dataFunction, DataVar value1, DataVar value2, DataVar value3)
{
    if (auto* server = g_graph_server)
        return server->HandleRequest(dataType, dataFunction, value1, value2, value3);
    return {};
}

DataVar SendGraphQuery(int dataType, int dataFunction, DataVar value1, DataVar value2, DataVar value3)
{
    if (auto* server = g_graph_server)
        return server->HandleQuery(dataType, dataFunction, value1, value2, value3);
    return {};
}

void PostGuiNotice(int dataType, int dataFunction, const DataVar& value1, const DataVar& value2,
                   const DataVar& value3)
{
    if (g_shutting_down.load())
        return;
    if (auto* server = g_graph_server)
        server->PostGuiNotice(dataType, dataFunction, value1, value2, value3);
}

void SetGuiNoticesEnabled(bool enabled)
{
    if (auto* server = g_graph_server)
        server->SetGuiNoticesEnabled(enabled);
}

void ClearGuiNotices()
{
    if (auto* server = g_graph_server)
        server->GetBroadcaster().ClearPending();
}

void AddGuiCallback(GuiCallback* receiver)
{
    if (auto* server = g_graph_server)
        server->GetBroadcaster().AddCallback(receiver);
}

void RemoveGuiCallback(GuiCallback* receiver)
{
    if (auto* server = g_graph_server)
        server->GetBroadcaster().RemoveCallback(receiver);
}

void DeleteFocusedObject()
{
    const auto focus = SendGraphQuery(DT_GLOBAL, DF_GET_FOCUS_TARGET);
    if (focus.GetKind() != DataVar::kindInt || focus.GetInt() == 0)
        return;

    const int dataType = focus.GetInt();
    const auto selected = SendGraphQuery(dataType, DF_SELECT);
    if (selected.GetKind() != DataVar::kindInt || selected.GetInt() < 0)
        return;

    SendGraphRequest(dataType, DF_REMOVE);
}
