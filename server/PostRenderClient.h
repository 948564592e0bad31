#pragma once

//==============================================================================
// Something that must run after every render block of the engine, such as a hosted plug-in
// process that hands on what the block produced. A client registers with the graph server
// (GraphTE::AddPostRenderClient) and must remove itself (GraphTE::RemovePostRenderClient) before
// it is destroyed; it may do so from inside its own PostRender.
class PostRenderClient
{
public:
    virtual ~PostRenderClient() = default;

    // Audio thread, once after each block, outside every lock of the graph server's client list.
    // Allocates nothing and does not wait.
    virtual void PostRender() = 0;
};
