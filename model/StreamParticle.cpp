#include "model/StreamParticle.h"

StreamParticle::~StreamParticle() = default;

int StreamParticle::GetKind() const
{
    return kindNone;
}
