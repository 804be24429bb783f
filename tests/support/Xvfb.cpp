/*
 * Runs an Xvfb server as a child process and drives it with the xdotool and import programs. The
 * constructor waits until the server has written its display number to a pipe, then points DISPLAY
 * of the whole test process at it; the destructor stops the server and restores DISPLAY. Objects
 * whose lives overlap must therefore go in reverse order of their making.
 */
#include "Xvfb.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

    // Makes text one word for the shell: a quote inside closes the string, adds an escaped quote
    // and opens it again, so it's becomes 'it'\''s'.
    std::string Quote(const std::string& text)
    {
        std::string quoted = "'";
        for (char c : text) {
            if (c == '\'')
                quoted += "'\\''";
            else
                quoted += c;
        }
        return quoted + "'";
    }

    // The command's output without its trailing newlines. Its exit status is dropped, so a failed
    // command looks like one that printed nothing.
    std::string Capture(const std::string& command)
    {
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return output;
        std::array<char, 4096> buffer;
        size_t count;
        while ((count = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            output.append(buffer.data(), count);
        pclose(pipe);
        while (!output.empty() && output.back() == '\n')
            output.pop_back();
        return output;
    }

}

Xvfb::Xvfb()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("Xvfb: pipe failed");
    // The write end must survive exec: pass it as a plain descriptor number.
    int writeEnd = dup(fds[1]);
    close(fds[1]);
    m_server = std::make_unique<Process>(std::vector<std::string> { "Xvfb", "-displayfd",
        std::to_string(writeEnd), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset" });
    // With this copy closed, the server holds the only write end, so read returns 0 if it dies
    // before reporting.
    close(writeEnd);

    std::string number;
    pollfd waitFor { fds[0], POLLIN, 0 };
    // The number may arrive in pieces, so reading goes on until the newline; each poll waits up to
    // 10 seconds.
    while (number.find('\n') == std::string::npos && poll(&waitFor, 1, 10000) > 0) {
        char buffer[16];
        ssize_t count = read(fds[0], buffer, sizeof buffer);
        if (count <= 0)
            break;
        number.append(buffer, count);
    }
    close(fds[0]);
    if (number.empty() || number.find('\n') == std::string::npos)
        throw std::runtime_error("Xvfb: the server never reported its display number");
    // Drops the newline: "99\n" becomes "99", and the display ":99".
    number.pop_back();
    m_displayName = ":" + number;
    if (const char* display = getenv("DISPLAY"))
        m_savedDisplay = display;
    setenv("DISPLAY", m_displayName.c_str(), 1);
}

Xvfb::~Xvfb()
{
    if (m_server)
        m_server->Stop();
    if (m_savedDisplay)
        setenv("DISPLAY", m_savedDisplay->c_str(), 1);
    else
        unsetenv("DISPLAY");
}

void Xvfb::Kill()
{
    m_server->Signal(SIGKILL);
    // Reaps the server, so that Stop in the destructor later finds its status stored and sends no
    // signal.
    m_server->Wait(std::chrono::seconds(5));
}

int Xvfb::Xdotool(const std::vector<std::string>& args) const
{
    std::vector<std::string> argv { "xdotool" };
    argv.insert(argv.end(), args.begin(), args.end());
    Process process(argv, { { "DISPLAY", m_displayName } });
    auto status = process.Wait(std::chrono::seconds(20));
    // On a timeout xdotool still runs; the destructor of process kills it.
    return status ? *status : -1;
}

std::string Xvfb::XdotoolOutput(const std::vector<std::string>& args) const
{
    std::string command = "DISPLAY=" + m_displayName + " xdotool";
    for (auto& arg : args)
        command += " " + Quote(arg);
    return Capture(command + " 2>/dev/null");
}

std::vector<std::string> Xvfb::FindWindows(const std::string& titlePattern) const
{
    std::vector<std::string> ids;
    std::string output = XdotoolOutput({ "search", "--onlyvisible", "--name", titlePattern });
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        // Skips empty lines, so no empty id is returned.
        if (end > start)
            ids.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return ids;
}

bool Xvfb::Screenshot(const std::string& pngPath) const
{
    std::string command
        = "import -display " + m_displayName + " -window root " + Quote(pngPath) + " 2>/dev/null";
    // 0 means that the shell ran and import exited with 0.
    return system(command.c_str()) == 0;
}

}
