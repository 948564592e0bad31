#include "server/GuiCallback.h"

#include "server/GraphNotice.h"

GuiCallback::GuiCallback() = default;

GuiCallback::~GuiCallback()
{
    masterReference.clear();
}

void GuiCallback::HandleGuiNotice(const GraphNotice&)
{
}
