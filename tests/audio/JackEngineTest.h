#pragma once
#include "JackTestServer.h"
#include "common/TestHome.h"
#include "core/FolderHelpers.h"
#include "core/Options.h"
#include "server/GraphTE.h"

#include <memory>

//==============================================================================
// A JACK test server and a graph server of the test's own, whose initialisation opens the device
// named in the options: the audio options start blank, the options file and the session log live
// in the test's folder, and everything is handed back afterwards.
//
// Subclasses let go of what they attached to the engine before calling JackEngineTest::TearDown,
// which deletes the graph server (closing the device) and then stops the JACK server; clients of
// their own that must close before the server stops go after ReleaseGraph.
class JackEngineTest : public JackServerTest
{
protected:
    void SetUp() override
    {
        JackServerTest::SetUp();
        if (HasFatalFailure())
            return;

        g_options.audio_device_name.clear();
        g_options.audio_input_channels.clear();
        g_options.audio_output_channels.clear();
        g_options.audio_device_buffer_size = 0;
        g_options.audio_recording_latency_samples = 0;
        g_options.ios_force_44k = false;
        g_options.song_sample_rate = 0.0;

        savedLogs = GetLogsFolder();
        savedUserFolder = g_options.user_user_directory;
        const auto user = home.GetFolder().getChildFile("User");
        user.createDirectory();
        SetLogsFolder(user);
        g_options.user_user_directory = user;
    }

    // Waits for the content loader and deletes the graph server, closing the device.
    void ReleaseGraph()
    {
        if (graph != nullptr)
        {
            RunMessageLoopUntil([this] { return ! graph->IsLoadingContent(); }, 10000);
            graph.reset();
        }
        g_graph_server = nullptr;
    }

    void TearDown() override
    {
        ReleaseGraph();
        g_options.ios_force_44k = false;
        g_options.audio_recording_latency_samples = 0;
        g_options.user_user_directory = savedUserFolder;
        SetLogsFolder(savedLogs);
        JackServerTest::TearDown();
    }

    TestHome home;
    juce::File savedLogs, savedUserFolder;
    std::unique_ptr<GraphTE> graph;
};
