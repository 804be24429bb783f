#include "StartSequence.h"

namespace start {

int RunStart(const StartSteps& steps, int argc, char** argv, char** envp)
{
    steps.holdStandardDescriptors();
    steps.settleSessionBus();
    if (std::optional<int> status = steps.answerCommandLine(argc, argv))
        return *status;
    // Before anything is registered, written or locked.
    if (std::optional<std::string> problem = steps.chooseKeyboard()) {
        steps.report(*problem);
        return 1;
    }
    if (!steps.checkUserFolder())
        return 1;
    int status = steps.main(argc, argv, envp);
    return steps.startFailed() ? 1 : status;
}

}
