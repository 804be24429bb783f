/*
 * Runs the start's steps one after another and ends at the first that settles the exit status, so
 * main is reached only when each has let it.
 */
#include "StartSequence.h"

namespace start {

int RunStart(const StartSteps& steps, int argc, char** argv, char** envp)
{
    steps.holdStandardDescriptors();
    steps.settleSessionBus();
    CommandLineAnswer answer = steps.answerCommandLine(argc, argv);
    // Tests whether a status exists, not its value: 0 ends here too.
    if (answer.status)
        return *answer.status;
    // Before anything is registered, written or locked.
    std::optional<std::string> problem;
    if (answer.readsKeyboard)
        problem = steps.chooseKeyboard();
    if (problem) {
        steps.report(*problem);
        return 1;
    }
    if (!steps.checkUserFolder())
        return 1;
    int status = steps.main(argc, argv, envp);
    return steps.startFailed() ? 1 : status;
}

}
