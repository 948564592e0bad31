#include "audio/RecordingCalibrationProcessor.h"

struct RecordingCalibrationProcessor::State
{
};

RecordingCalibrationProcessor::RecordingCalibrationProcessor() = default;
RecordingCalibrationProcessor::~RecordingCalibrationProcessor() = default;
