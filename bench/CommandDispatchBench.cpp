// One command through the dispatch's table: a case that the dispatch carries out itself, a case
// whose handler is not part of the server yet, an id without a case, and the table look-up alone.
#include <benchmark/benchmark.h>

#include "model/SetData.h"
#include "model/SongData.h"
#include "server/CommandTable.h"
#include "server/DataVar.h"
#include "server/GraphRequests.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace CommandDispatchBenchDetail
{
// An initialised server with one new song, left for the process's end to clean up (torn down
// among the exit handlers, after the framework's own statics, it would crash).
GraphTE& GetServer()
{
    static GraphTE* server = [] {
        static auto* juceInit = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused(juceInit);
        auto* made = new GraphTE();
        g_graph_server = made;
        made->Initialize();
        while (made->IsLoadingContent())
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        const juce::ScopedLock sl(made->GetServerLock());
        made->GetSet()->AddSong(SongData::CreateNewSong().get(), -1);
        return made;
    }();
    return *server;
}
} // namespace CommandDispatchBenchDetail

// A query of a dispatch item that reads the selected song (DF_SHOW_TRACKS without a value).
static void BM_QueryDispatchItem(benchmark::State& state)
{
    CommandDispatchBenchDetail::GetServer();
    for (auto _ : state)
    {
        auto result = SendGraphQuery(DT_SONG, DF_SHOW_TRACKS);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_QueryDispatchItem);

// The same item as a request: the server lock (uncontended), the counters and the song's mark.
static void BM_RequestDispatchItem(benchmark::State& state)
{
    CommandDispatchBenchDetail::GetServer();
    for (auto _ : state)
    {
        auto result = SendGraphRequest(DT_SONG, DF_SHOW_TRACKS);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_RequestDispatchItem);

// A case whose handler is not part of the server yet: the row is found and answers empty.
static void BM_QueryNullHandler(benchmark::State& state)
{
    CommandDispatchBenchDetail::GetServer();
    for (auto _ : state)
    {
        auto result = SendGraphQuery(DT_TRACK, DF_NAME, DataVar::FromInt(0));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_QueryNullHandler);

// An id without a case.
static void BM_QueryWithoutCase(benchmark::State& state)
{
    CommandDispatchBenchDetail::GetServer();
    for (auto _ : state)
    {
        auto result = SendGraphQuery(DT_SONG, DF_UNLOAD);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_QueryWithoutCase);

// The table look-up alone, over every id of the range.
static void BM_CommandTableFind(benchmark::State& state)
{
    int id = CommandTable::firstDataFunction;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(CommandTable::Find(id));
        id = id == CommandTable::lastDataFunction ? CommandTable::firstDataFunction : id + 1;
    }
}
BENCHMARK(BM_CommandTableFind);
