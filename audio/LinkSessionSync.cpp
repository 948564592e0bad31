#include "audio/LinkSessionSync.h"

struct LinkSessionSync::Session
{
};

LinkSessionSync::LinkSessionSync() = default;
LinkSessionSync::~LinkSessionSync() = default;
