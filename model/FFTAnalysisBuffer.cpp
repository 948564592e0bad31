#include "model/FFTAnalysisBuffer.h"

#include <kissfft/kiss_fftr.h>

static_assert(sizeof(FFTAnalysisBuffer::Complex) == sizeof(kiss_fft_cpx), "one complex value is two floats");
static_assert(std::is_same<kiss_fft_scalar, float>::value, "the single-precision library");

FFTAnalysisBuffer::FFTAnalysisBuffer() = default;

FFTAnalysisBuffer::~FFTAnalysisBuffer()
{
    ReleaseBuffers();
}

FFTAnalysisBuffer::Complex* FFTAnalysisBuffer::Prepare()
{
    ReleaseBuffers();
    size = kTransformSize;
    // The library allocates the plan itself; a plan it cannot allocate stays null.
    plan = kiss_fftr_alloc(kTransformSize, 0, nullptr, nullptr);
    input = new float[(size_t) kTransformSize];
    fill = 0;
    output = new Complex[(size_t) kTransformSize];
    return output;
}

void FFTAnalysisBuffer::ReleaseBuffers()
{
    if (plan != nullptr)
        kiss_fftr_free(plan);
    delete[] input;
    delete[] output;
    plan = nullptr;
    input = nullptr;
    output = nullptr;
}

int FFTAnalysisBuffer::GetSize() const
{
    return size;
}

int FFTAnalysisBuffer::GetFill() const
{
    return fill;
}

kiss_fftr_state* FFTAnalysisBuffer::GetPlan() const
{
    return plan;
}

float* FFTAnalysisBuffer::GetInput() const
{
    return input;
}

FFTAnalysisBuffer::Complex* FFTAnalysisBuffer::GetOutput() const
{
    return output;
}
