#include "audio/EngineMessageRing.h"

bool EngineMessageRing::Push(const Message& message)
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite(1, start1, size1, start2, size2);
    if (size1 + size2 < 1)
    {
        ++dropped;
        return false;
    }

    messages[(size_t) (size1 > 0 ? start1 : start2)] = message;
    fifo.finishedWrite(1);
    return true;
}

bool EngineMessageRing::PushRequest(int dataType, int dataFunction, int valueKind, double value)
{
    return Push({ graphRequest, dataType, dataFunction, valueKind, value });
}

bool EngineMessageRing::PushNotice(int dataType, int dataFunction, int valueKind, double value)
{
    return Push({ guiNotice, dataType, dataFunction, valueKind, value });
}

bool EngineMessageRing::Pop(Message& message)
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead(1, start1, size1, start2, size2);
    if (size1 + size2 < 1)
        return false;

    message = messages[(size_t) (size1 > 0 ? start1 : start2)];
    fifo.finishedRead(1);
    return true;
}
