#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// Whether optional editors are shown and whether views may animate. Message thread.

// False unless the option lesson_editor_mode is on; then the graph's answer to
// (DT_GLOBAL, DF_SHOW_LESSON_EDITOR).
bool IsLessonEditorShown();

// False unless the library holds an "Auto Test" folder (found when the library location is set);
// then the graph's answer to (DT_GLOBAL, DF_SHOW_AUTO_TEST_EDITOR).
bool IsAutoTestEditorShown();

// True only when the interface is drawn through OpenGL (the option use_open_gl and the main
// window's context attached, which the caller knows), lean_and_mean_ui is off,
// animation_time_ms is at least 1, the interface scaler is not rebuilding the interface and no
// lesson is active (DT_LESSON, DF_ACTIVE).
bool ShouldAnimateViews(bool openGlContextAttached);
