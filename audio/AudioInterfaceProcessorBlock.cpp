// The audio thread's side of the audio interface: the device callback and the block's stages,
// the test sound, the mixdown renderer's handshake and the performance recording.
//
// Nothing on the audio thread allocates, sleeps or waits for a lock that other threads hold for
// long: the callback only tries its lock, the audio thread reports to the message thread through
// the engine message ring, and the performance recorder is only tried.
#include "audio/AudioInterfaceProcessor.h"

#include "audio/AudioStreamPlayer.h"
#include "audio/LinkSessionSync.h"
#include "audio/RecordingCalibrationProcessor.h"
#include "audio/ResamplingFifo.h"
#include "core/AppGlobals.h"
#include "core/CpuBenchmark.h"
#include "core/Options.h"
#include "core/SessionLogger.h"
#include "core/VULevels.h"
#include "model/AudioParticle.h"
#include "model/AudioParticlePool.h"
#include "model/ParticlePools.h"
#include "model/SongData.h"
#include "platform/PlatformThreads.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"

#include <cmath>

namespace AudioInterfaceProcessorBlockDetail
{
constexpr double rateTolerance = 0.0001;
constexpr int renderSlotTimeoutMs = 1000;
// The zero samples an idle output FIFO holds from its set-up.
constexpr int outputFifoIdleFill = 3;

void ClearChannels(float* const* channels, int numChannels, int numSamples)
{
    if (channels == nullptr || numSamples <= 0)
        return;
    for (int i = 0; i < numChannels; ++i)
        if (channels[i] != nullptr)
            juce::FloatVectorOperations::clear(channels[i], numSamples);
}

// Sample i of n gets start + i x (end - start) / n.
void ApplyRamp(float* const* channels, int numChannels, int numSamples, float start, float end)
{
    if (channels == nullptr || numSamples <= 0)
        return;
    const float step = (end - start) / (float) numSamples;
    for (int c = 0; c < numChannels; ++c)
    {
        if (auto* samples = channels[c])
            for (int i = 0; i < numSamples; ++i)
                samples[i] *= start + (float) i * step;
    }
}

// The performance save dialog of the interface, or none.
juce::CriticalSection& GetSaveHookLock()
{
    static juce::CriticalSection lock;
    return lock;
}

AudioInterfaceProcessor::PerformanceSaveHook& GetSaveHook()
{
    static AudioInterfaceProcessor::PerformanceSaveHook hook;
    return hook;
}
} // namespace AudioInterfaceProcessorBlockDetail

//==============================================================================
void AudioInterfaceProcessor::audioDeviceIOCallbackWithContext(const float* const* inputChannelData,
                                                               int numInputChannels, float* const* outputChannelData,
                                                               int numOutputChannels, int numSamples,
                                                               const juce::AudioIODeviceCallbackContext&)
{
    using namespace AudioInterfaceProcessorBlockDetail;

    // A block the engine does not render is silent: the device's buffers hold no defined audio.
    if (! deviceOpen.load() && ! blocksWithoutDevice.load())
    {
        ClearChannels(outputChannelData, numOutputChannels, numSamples);
        return;
    }

    const juce::ScopedTryLock callbackGuard(callbackLock);
    if (! callbackGuard.isLocked())
    {
        ClearChannels(outputChannelData, numOutputChannels, numSamples);
        return;
    }

    bool silent = suspended.load();
    if (! silent)
    {
        // A larger block than the device was set up for, another rate or no engine block yet:
        // the message thread sets the device up again and this block stays silent.
        double deviceRate = GetHardwareSampleRate();
        if (auto* device = deviceManager->getCurrentAudioDevice())
            deviceRate = device->getCurrentSampleRate();

        if (GetHardwareBlockSize() < numSamples || std::abs(deviceRate - GetHardwareSampleRate()) >= rateTolerance
            || GetBlockSize() == 0)
        {
            NoticeDeviceChange(numSamples, numInputChannels, numOutputChannels);
            silent = true;
        }
    }

    if (silent || realTimeRender.load())
    {
        ClearChannels(outputChannelData, numOutputChannels, numSamples);
        fadeState = noFade;

        // The mixdown renderer renders one block per device block; the device never waits for it.
        if (realTimeRender.load() && g_options.real_time_render)
            blockReached.signal();
        return;
    }

    EnsureAudioThreadIsOnFastestCPU();
    ProcessBlock(inputChannelData, numInputChannels, numSamples, outputChannelData, numOutputChannels, numSamples,
                 false);
    ApplyFade(outputChannelData, numOutputChannels, numSamples);
}

void AudioInterfaceProcessor::audioDeviceError(const juce::String&) {}

void AudioInterfaceProcessor::ApplyFade(float* const* out, int channels, int samples)
{
    using namespace AudioInterfaceProcessorBlockDetail;

    int state = fadeState.load();
    if (state == fadeIn && fadeState.compare_exchange_strong(state, noFade))
        ApplyRamp(out, channels, samples, 0.0f, 1.0f);
    else if (state == fadeOut && fadeState.compare_exchange_strong(state, noFade))
        ApplyRamp(out, channels, samples, 1.0f, 0.0f);
}

//==============================================================================
void AudioInterfaceProcessor::ProcessBlock(const float* const* inputs, int numInputs, int numInputSamples,
                                           float* const* outputs, int numOutputs, int numSamples, bool direct)
{
    using namespace AudioInterfaceProcessorBlockDetail;

    if (g_shutting_down.load())
    {
        ClearChannels(outputs, numOutputs, numSamples);
        return;
    }

    // The latency tester takes over the whole block while it runs.
    if (calibration != nullptr && calibration->IsRunning())
    {
        calibration->Process(inputs, numInputs, numInputSamples, outputs, numOutputs, numSamples);
        return;
    }

    // Longer blocks than the engine renders are refused; the message thread tells the user (once
    // for a run of such blocks).
    if (numSamples > maxBlockSamples)
    {
        if (! bufferTooBigReported)
            bufferTooBigReported = engineMessages.PushRequest(DT_GLOBAL, DF_ASIO_BUFFER_TOO_BIG,
                                                              EngineMessageRing::boolValue, 1.0);
        return;
    }
    bufferTooBigReported = false;

    // The particle pool grows only at the device set-up: with blocks smaller than the engine's
    // (or none) the block cannot be rendered.
    const int engineBlock = GetBlockSize();
    auto* pool = g_audio_particle_pool;
    if (engineBlock <= 0 || pool == nullptr || pool->GetBlockSize() < engineBlock)
    {
        ClearChannels(outputs, numOutputs, numSamples);
        return;
    }

    if (linkSession != nullptr)
        linkSession->ProcessBlock(numSamples);

    auto* server = g_graph_server;
    if (server != nullptr)
        server->BeginCpuMeasure();

    // Time-critical on every block (the system is asked once per thread; a refusal leaves the
    // device layer's priority).
    PlatformThreads::SetCurrentThreadTimeCritical();

    // Without a server, or without a device (or a ReWire host, once the program acts as a ReWire
    // device) to play to, nothing renders.
    const bool hasTarget = deviceManager->getCurrentAudioDevice() != nullptr || blocksWithoutDevice.load();
    if (server == nullptr || ! hasTarget)
    {
        ClearChannels(outputs, numOutputs, numSamples);
        if (server != nullptr)
            server->EndCpuMeasure();
        return;
    }

    const bool ratesEqual = std::abs(GetSampleRate() - GetHardwareSampleRate()) < rateTolerance;
    const bool scratchReady = scratchChannels != nullptr && scratchSampleCount >= engineBlock;

    // A device block of the engine's size at the engine's rate renders straight into the
    // device's buffers; any other goes through the output FIFO (and the rendered block through
    // the scratch buffer, which holds an engine block), and so do the blocks after it while the
    // FIFO still holds rendered audio, which would otherwise come out of order later. The mixdown
    // renderer always renders.
    const bool fifoHoldsAudio = outputFifo != nullptr && outputFifo->GetFill() > outputFifoIdleFill;
    const bool useOutputFifo = outputFifo != nullptr && ! direct
                               && (! (numSamples == GetHardwareBlockSize() && ratesEqual) || fifoHoldsAudio);
    const bool renderStraight = ! useOutputFifo && numSamples == engineBlock;
    const bool canRender = useOutputFifo ? scratchReady : renderStraight;
    const bool needRender = canRender && (! useOutputFifo || ! outputFifo->HasEnoughInput(numSamples));

    // The device inputs: straight when they hold an engine block, else through the input FIFO at
    // the engine's rate (the mixdown renderer has none).
    const float* const* renderInputs = nullptr;
    int renderInputCount = 0;
    if (! direct && (useOutputFifo || ! ratesEqual) && inputFifo != nullptr)
    {
        const float ratio = inputFifo->GetRatio();
        const int deficit = juce::jmax(0, engineBlock - (int) std::floor((float) numInputSamples / ratio));
        if (! inputFifoPrimed && deficit > 0 && ! inputFifo->HasEnoughInput(deficit))
        {
            inputFifo->WriteSilence(deficit);
            SetRecordingLatency(deficit);
        }
        inputFifoPrimed = true;

        inputFifo->Write(inputs, numInputs, numInputSamples);

        if (inputs != nullptr && numInputs > 0 && numInputSamples > 0 && needRender && scratchReady)
        {
            renderInputs = scratchChannels;
            renderInputCount = juce::jmin(numInputs, scratchChannelCount);
            if (inputFifo->HasEnoughInput(engineBlock))
                inputFifo->Read(scratchChannels, renderInputCount, engineBlock);
            else
                ClearChannels(scratchChannels, renderInputCount, engineBlock);
        }
    }
    else if (! direct && numInputSamples >= engineBlock)
    {
        renderInputs = inputs;
        renderInputCount = numInputs;
    }

    // Outputs that the render does not write straight are silent unless the FIFO supplies them.
    if (! renderStraight)
        ClearChannels(outputs, numOutputs, numSamples);

    if (needRender)
    {
        float* const* out = useOutputFifo ? scratchChannels : outputs;
        const int outCount = useOutputFifo ? juce::jmin(numOutputs, scratchChannelCount) : numOutputs;
        bool songPlaying = false;

        if (! direct)
            server->LockForAudio();

        CallInputCallbacks(renderInputs, renderInputCount, engineBlock);
        ProcessInputs(renderInputs, renderInputCount, engineBlock);

        const double now = juce::Time::getMillisecondCounterHiRes();
        SetLastCallbackTime(now);
        server->RenderBlock(now, this);

        CopyOutputs(out, outCount, engineBlock);
        MixAuditionPlayer(out, outCount, engineBlock);
        MixPreviewSource(out, outCount, engineBlock);
        ClipOutputs(out, outCount, engineBlock);

        server->CallPostRenderClients();
        if (auto* song = server->GetSong(-1))
            songPlaying = song->IsPlaying();

        if (! direct)
            server->UnlockForAudio();

        if (songPlaying)
            RecordPerformance(out, juce::jmin(outCount, 2), engineBlock);

        if (useOutputFifo)
            outputFifo->Write(out, outCount, engineBlock);
    }

    // A starved output FIFO leaves this block silent.
    if (useOutputFifo && outputFifo->HasEnoughInput(numSamples))
        outputFifo->Read(outputs, numOutputs, numSamples);

    server->EndCpuMeasure();
}

//==============================================================================
void AudioInterfaceProcessor::CallInputCallbacks(const float* const* inputs, int channels, int samples)
{
    if (inputs == nullptr || channels <= 0 || samples <= 0)
        return;

    // Held only briefly by AddCallback and RemoveCallback; a removal waits for a call in flight.
    const juce::ScopedLock sl(callbackListLock);
    for (auto* callback : inputCallbacks)
        if (callback != nullptr)
            callback->AudioInputReceived(inputs, channels, samples);
}

void AudioInterfaceProcessor::ProcessInputs(const float* const* inputs, int channels, int samples)
{
    if (inputs == nullptr || samples <= 0)
        return;

    const bool metering = ! g_shutting_down.load() && VULevels::HasReceiver();
    const int pitchChannel = pitchDetectionChannel.load();
    auto* detector = pitchDetector.get();

    for (int i = 0; i < GetNumAudioInputs(); ++i)
    {
        if (i >= channels || inputs[i] == nullptr)
            continue;

        auto* particle = ObtainAudioParticle(inputs[i], samples);
        if (particle == nullptr)
            continue;

        // All channels share one meter, which so holds the loudest.
        if (metering || (i == pitchChannel && detector != nullptr))
        {
            const float level = particle->GetMagnitude();
            if (metering)
                VULevels::Push({ DT_GLOBAL, DF_AUDIO_INPUT_VU, 0, 0 }, level, level);
            if (i == pitchChannel && detector != nullptr && level > 0.0f)
                detector->PushSamples(inputs[i], samples);
        }

        PushAudioInput(particle, i);
    }
}

void AudioInterfaceProcessor::CopyOutputs(float* const* out, int channels, int samples)
{
    if (out == nullptr || samples <= 0)
        return;

    const bool metering = ! g_shutting_down.load() && VULevels::HasReceiver();
    const int jacks = GetNumAudioOutputs();
    for (int i = 0; i < jacks; ++i)
    {
        auto* particle = TakeAudioOutput(i);
        const bool hasChannel = i < channels && out[i] != nullptr;

        if (particle != nullptr && hasChannel && particle->GetBuffer().getNumSamples() >= samples)
        {
            {
                const juce::ScopedLock sl(fadeLock);
                juce::FloatVectorOperations::copy(out[i], particle->GetBuffer().getReadPointer(0), samples);
            }
            if (metering)
            {
                const double level = particle->GetMagnitude();
                VULevels::Push({ DT_GLOBAL, DF_AUDIO_OUTPUT_VU, 0, 0 }, level, level);
            }
        }
        else if (hasChannel)
        {
            juce::FloatVectorOperations::clear(out[i], samples);
        }

        if (particle != nullptr)
            ReleaseParticle(particle);
    }

    // Channels without a jack carry silence rather than what the buffer held.
    for (int i = jacks; i < channels; ++i)
        if (out[i] != nullptr)
            juce::FloatVectorOperations::clear(out[i], samples);
}

void AudioInterfaceProcessor::MixAuditionPlayer(float* const* out, int channels, int samples)
{
    auto* server = g_graph_server;
    if (out == nullptr || channels <= 0 || samples <= 0 || server == nullptr || ! server->HasAuditionPlayer())
        return;

    // The buffer refers to the outputs (no allocation below 32 channels).
    juce::AudioBuffer<float> buffer(out, channels, samples);
    server->RenderAudition(buffer);
}

void AudioInterfaceProcessor::MixPreviewSource(float* const* out, int channels, int samples)
{
    using namespace AudioInterfaceProcessorBlockDetail;

    if (! previewActive.load() || out == nullptr || channels <= 0 || samples <= 0 || testSound == nullptr)
        return;

    // The tone replaces the block.
    juce::AudioBuffer<float> buffer(out, channels, samples);
    testSound->getNextAudioBlock(juce::AudioSourceChannelInfo(buffer));

    if (previewFadeInPending.exchange(false))
        ApplyRamp(out, channels, samples, 0.0f, 1.0f);

    if (previewStopTime.load() < juce::Time::getMillisecondCounter())
    {
        ApplyRamp(out, channels, samples, 1.0f, 0.0f);
        previewActive = false;
        previewFadeInPending = true;
    }
}

void AudioInterfaceProcessor::ClipOutputs(float* const* out, int channels, int samples)
{
    if (out == nullptr)
        return;

    for (int c = 0; c < channels; ++c)
    {
        auto* data = out[c];
        if (data == nullptr)
            continue;
        for (int i = 0; i < samples; ++i)
        {
            const float v = data[i];
            data[i] = std::isnan(v) ? 0.0f : juce::jlimit(-1.0f, 1.0f, v);
        }
    }
}

void AudioInterfaceProcessor::RecordPerformance(float* const* out, int channels, int samples)
{
    if (out == nullptr || channels <= 0 || samples <= 0)
        return;

    // The message thread holds the lock while it starts or stops the recorder: that block goes
    // unrecorded rather than wait.
    const juce::ScopedTryLock sl(performanceLock);
    if (! sl.isLocked() || performanceRecorder == nullptr)
        return;

    juce::AudioBuffer<float> buffer(out, channels, samples);
    performanceRecorder->RecordBlock(juce::AudioSourceChannelInfo(buffer), false);
}

//==============================================================================
bool AudioInterfaceProcessor::WaitForRenderSlot()
{
    return blockReached.wait(AudioInterfaceProcessorBlockDetail::renderSlotTimeoutMs);
}

void AudioInterfaceProcessor::ReleaseRenderSlot()
{
    blockRendered.signal();
}

//==============================================================================
void AudioInterfaceProcessor::StartPerformanceRecording(double tempo)
{
    auto recorder = std::make_unique<AudioStreamPlayer>(tempo);

    const juce::ScopedLock sl(performanceLock);
    if (performanceRecorder != nullptr)
        return;

    // The master output carries no input latency: nothing is dropped at its start.
    recorder->BeginRecording(2, 0);
    performanceRecorder = std::move(recorder);
}

bool AudioInterfaceProcessor::IsRecordingPerformance() const
{
    const juce::ScopedLock sl(performanceLock);
    return performanceRecorder != nullptr;
}

void AudioInterfaceProcessor::StopPerformanceRecording()
{
    std::unique_ptr<AudioStreamPlayer> recorder;
    {
        const juce::ScopedLock sl(performanceLock);
        recorder = std::move(performanceRecorder);
    }
    if (recorder == nullptr)
        return;

    recorder->EndRecording(recorder->GetSamplesRecorded());
    const auto file = recorder->GetFileName();
    recorder.reset();

    // Nothing was written (the song never played, or the recorder has no file): nothing to keep.
    if (file == juce::File() || ! file.existsAsFile())
    {
        LogSessionMessage("No performance was recorded", "AudioInterfaceProcessor::StopPerformanceRecording()");
        return;
    }

    juce::String songName;
    if (auto* server = g_graph_server)
    {
        const juce::ScopedLock serverGuard(server->GetServerLock());
        if (auto* song = server->GetSong(-1))
            songName = song->GetName();
    }
    const auto proposedName = MakePerformanceFileName(songName, juce::Time::getCurrentTime());

    {
        const juce::ScopedLock sl(performanceLock);
        performanceFile = file;
    }

    PerformanceSaveHook hook;
    {
        const juce::ScopedLock sl(AudioInterfaceProcessorBlockDetail::GetSaveHookLock());
        hook = AudioInterfaceProcessorBlockDetail::GetSaveHook();
    }

    if (hook)
        hook(file, proposedName);
    else
        FinishPerformanceSave(1, proposedName);
}

juce::String AudioInterfaceProcessor::MakePerformanceFileName(const juce::String& songName, juce::Time time)
{
    const auto name = songName.isNotEmpty() ? songName : juce::String("Performance");
    return name + " - " + time.formatted("%d %b %H %M %Y") + ".wav";
}

void AudioInterfaceProcessor::InstallPerformanceSaveHook(PerformanceSaveHook hook)
{
    const juce::ScopedLock sl(AudioInterfaceProcessorBlockDetail::GetSaveHookLock());
    AudioInterfaceProcessorBlockDetail::GetSaveHook() = std::move(hook);
}

juce::File AudioInterfaceProcessor::GetPendingPerformanceFile() const
{
    const juce::ScopedLock sl(performanceLock);
    return performanceFile;
}

bool AudioInterfaceProcessor::FinishPerformanceSave(int result, const juce::String& name)
{
    juce::File temporary;
    {
        const juce::ScopedLock sl(performanceLock);
        temporary = performanceFile;
        performanceFile = juce::File();
    }
    if (temporary == juce::File() || ! temporary.existsAsFile())
        return false;

    if (result != 1)
    {
        temporary.deleteFile();
        return false;
    }

    // Only the name counts: a path typed into the dialog does not lead out of the mixes folder.
    auto fileName = juce::File::createLegalFileName(name.fromLastOccurrenceOf("/", false, false)
                                                        .fromLastOccurrenceOf("\\", false, false)
                                                        .trim());
    if (fileName.isEmpty() || fileName == "." || fileName == "..")
        fileName = temporary.getFileName();
    if (! fileName.endsWithIgnoreCase(".wav"))
        fileName << ".wav";

    const auto folder = g_options.user_mixdowns_directory;
    if (folder == juce::File() || ! folder.createDirectory())
    {
        LogSessionMessage("No mixes folder for " + fileName + "; the recording stays at "
                              + temporary.getFullPathName(),
                          "AudioInterfaceProcessor::FinishPerformanceSave()");
        return false;
    }

    const auto target = folder.getChildFile(fileName);
    if (target.exists())
        target.deleteFile();
    if (! temporary.moveFileTo(target))
    {
        LogSessionMessage("Could not move " + temporary.getFullPathName() + " to " + target.getFullPathName(),
                          "AudioInterfaceProcessor::FinishPerformanceSave()");
        return false;
    }
    return true;
}
