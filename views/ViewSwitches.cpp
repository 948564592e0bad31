#include "views/ViewSwitches.h"

#include "core/Options.h"
#include "gui/InterfaceScaler.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

bool IsLessonEditorShown()
{
    return g_options.lesson_editor_mode && SendGraphQuery(DT_GLOBAL, DF_SHOW_LESSON_EDITOR).GetBool();
}

bool IsAutoTestEditorShown()
{
    return g_options.auto_test_folder_present && SendGraphQuery(DT_GLOBAL, DF_SHOW_AUTO_TEST_EDITOR).GetBool();
}

bool ShouldAnimateViews(bool openGlContextAttached)
{
    if (!g_options.use_open_gl || !openGlContextAttached || g_options.lean_and_mean_ui
        || g_options.animation_time_ms < 1)
        return false;
    if (g_interface_scaler != nullptr && g_interface_scaler->IsRecreating())
        return false;
    return !SendGraphQuery(DT_LESSON, DF_ACTIVE).GetBool();
}
