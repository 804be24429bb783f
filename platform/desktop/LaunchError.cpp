#include "LaunchError.h"

#include <LaunchReport.h>

#include <cerrno>
#include <cstdio>

namespace {

thread_local std::string t_label;
thread_local std::string t_error;
thread_local std::string t_passingFailure;

}

void set_launch_label(const char* label)
{
    t_label = label ? label : "";
}

const char* last_launch_error()
{
    return t_error.c_str();
}

namespace desktop {

void SetLaunchError(std::string reason)
{
    t_error = std::move(reason);
}

void ClearLaunchError()
{
    t_error.clear();
}

void MarkPassingFailure(const std::string& path)
{
    t_passingFailure = path;
}

bool IsPassingFailure(const std::string& path)
{
    return !path.empty() && t_passingFailure == path;
}

std::string LaunchLabel()
{
    return t_label;
}

void PrintLaunchFailure(const std::string& label, const std::string& reason)
{
    // One write, so that lines of launches ending at once are not mixed.
    std::string line = std::string(program_invocation_short_name) + ": ";
    if (!label.empty())
        line += label + ": ";
    line += reason + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

}
