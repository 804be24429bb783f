#include "LoginSessionModule.h"

#include "Module.h"

#include <cerrno>
#include <cstdio>

namespace input {

const LogindCalls* Logind()
{
    return static_cast<const LogindCalls*>(find_module_entry("libinput-logind.so", "input_logind_calls"));
}

void FollowLoginSession(SessionStatus& status)
{
    const LogindCalls* calls = Logind();
    if (!calls || !calls->start(&status)) {
        std::fprintf(stderr,
            "%s: cannot follow the login session (its module is missing): keys count whichever session is "
            "in front\n",
            program_invocation_short_name);
        status.Set(SessionStatus::State::CannotAsk);
    }
}

}
