/*
 * Looks up the logind module's table of calls and starts a watch through it, leaving the status at
 * CannotFollow when no watch can be started.
 */
#include "LoginSessionModule.h"

#include "Module.h"

#include <cerrno>
#include <cstdio>

namespace input {

const LogindCalls* Logind()
{
    return static_cast<const LogindCalls*>(find_module_entry("libinput-logind.so", "input_logind_calls"));
}

LoginSessionWatch* FollowLoginSession(SessionStatus& status, const LogindCalls** calls)
{
    *calls = Logind();
    // A missing module and a start that returns nullptr are handled alike below.
    LoginSessionWatch* watch = *calls ? (*calls)->start(&status) : nullptr;
    if (!watch) {
        // Failing closed: keys typed into another session must not launch.
        std::fprintf(stderr,
            "%s: cannot follow the login session (its module cannot be loaded): no key counts, so that keys "
            "typed in another session or on the lock screen start nothing\n",
            program_invocation_short_name);
        status.Set(SessionStatus::State::CannotFollow);
    }
    return watch;
}

}
