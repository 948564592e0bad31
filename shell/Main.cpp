// The process entry: the framework runs the main loop with the application object that
// CreateHostApplication builds; its return value is the process's exit code.
#include "shell/HostApplication.h"

int main(int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &CreateHostApplication;
    return juce::JUCEApplicationBase::main(argc, (const char**) argv);
}
