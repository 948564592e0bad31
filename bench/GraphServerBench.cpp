// The request path and the notice path of the graph server: a query as a control makes it on the
// message thread, and one change notice from Post to every receiver through the message loop.
#include <benchmark/benchmark.h>

#include "server/DataVar.h"
#include "server/GraphNotice.h"
#include "server/GraphRequests.h"
#include "server/GraphTE.h"
#include "server/GuiCallback.h"
#include "server/GuiCallbackBroadcaster.h"
#include "server/RequestVocabulary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace GraphServerBenchDetail
{
// The message manager on the benchmark's thread, for the whole run. Like the server below it is
// left for the process's end to clean up: torn down among the exit handlers, after the
// framework's own statics, it would crash.
void EnsureMessageThread()
{
    static auto* juceInit = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused(juceInit);
}

// An initialised server in g_graph_server, its first content load over.
GraphTE& GetServer()
{
    static GraphTE* server = [] {
        EnsureMessageThread();
        auto* made = new GraphTE();
        g_graph_server = made;
        made->Initialize();
        while (made->IsLoadingContent())
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        return made;
    }();
    return *server;
}

class CountingReceiver : public GuiCallback
{
public:
    void HandleGuiNotice(const GraphNotice& notice) override { sum += notice.dataFunction; }
    long long sum = 0;
};
} // namespace GraphServerBenchDetail

// A query that reaches a case of the command table (undo availability).
static void BM_SendGraphQuery(benchmark::State& state)
{
    GraphServerBenchDetail::GetServer();
    for (auto _ : state)
    {
        auto result = SendGraphQuery(DT_GLOBAL, DF_UNDO);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_SendGraphQuery);

// A query of a data function without a case: the frame alone.
static void BM_SendGraphQueryWithoutCase(benchmark::State& state)
{
    GraphServerBenchDetail::GetServer();
    for (auto _ : state)
    {
        auto result = SendGraphQuery(DT_TRACK, DF_NAME, DataVar::FromInt(3));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_SendGraphQueryWithoutCase);

// The same as a request: the server lock (uncontended) and the counters on top.
static void BM_SendGraphRequest(benchmark::State& state)
{
    GraphServerBenchDetail::GetServer();
    for (auto _ : state)
    {
        auto result = SendGraphRequest(DT_GLOBAL, DF_UNDO);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_SendGraphRequest);

// One notice with a value, from PostGuiNotice until every one of N receivers has had it: the
// queue, the message and its dispatch on the message loop, the drain and the delivery pass.
static void BM_NoticeDelivery(benchmark::State& state)
{
    using namespace GraphServerBenchDetail;
    auto& server = GetServer();
    std::vector<std::unique_ptr<CountingReceiver>> receivers;
    for (int i = 0; i < state.range(0); ++i)
    {
        receivers.push_back(std::make_unique<CountingReceiver>());
        AddGuiCallback(receivers.back().get());
    }
    auto* mm = juce::MessageManager::getInstance();
    auto& last = *receivers.back();
    const auto value = DataVar::FromInt(7);

    for (auto _ : state)
    {
        const auto before = last.sum;
        PostGuiNotice(DT_TRACK, DF_MUTE, value);
        while (last.sum == before)
            mm->runDispatchLoopUntil(0);
    }

    for (auto& receiver : receivers)
        RemoveGuiCallback(receiver.get());
    server.GetBroadcaster().ClearPending();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NoticeDelivery)->Arg(1)->Arg(8)->Arg(64);

// The delivery pass alone: one notice to N receivers.
static void BM_CallCallbacks(benchmark::State& state)
{
    using namespace GraphServerBenchDetail;
    EnsureMessageThread();
    GuiCallbackBroadcaster broadcaster;
    std::vector<std::unique_ptr<CountingReceiver>> receivers;
    for (int i = 0; i < state.range(0); ++i)
    {
        receivers.push_back(std::make_unique<CountingReceiver>());
        broadcaster.AddCallback(receivers.back().get());
    }
    const GraphNotice notice(DT_TRACK, DF_MUTE, DataVar::FromInt(7), DataVar(), DataVar());

    for (auto _ : state)
        broadcaster.CallCallbacks(notice);

    benchmark::DoNotOptimize(receivers.back()->sum);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CallCallbacks)->Arg(1)->Arg(8)->Arg(64);
