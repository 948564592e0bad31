// The shell's row of the process-wide objects (see core/ProcessObjects.cpp for the order): the
// crash handler goes in after the plain texts and the request names and before everything else.
#include "core/ProcessObjects.h"

#include "shell/CrashHandler.h"

namespace
{
struct CrashHandlerInstaller
{
    CrashHandlerInstaller() { InstallCrashHandler(); }
};
} // namespace

static const ProcessObjects::OrderMark processObjectsMark11 TESSARO_PROCESS_OBJECT_ROW(11) { 11 };
static const CrashHandlerInstaller g_crash_handler_installer TESSARO_PROCESS_OBJECT_ROW(11);
