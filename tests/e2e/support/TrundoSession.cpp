#include "TrundoSession.h"

#include "Files.h"
#include "Wait.h"

#include <dirent.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace testsupport {

TrundoSession::TrundoSession(RuntimeDir runtimeDir)
    : m_home(runtimeDir)
    , m_xvfb(std::make_unique<Xvfb>())
{
    std::filesystem::create_directories(m_home.Home() + "/bin");
}

TrundoSession::~TrundoSession()
{
    if (m_trundo)
        m_trundo->Stop();
}

std::string TrundoSession::SettingsBytes(const std::vector<std::string>& texts)
{
    std::string bytes;
    for (size_t slot = 0; slot < 39; ++slot) {
        if (slot < texts.size())
            bytes += texts[slot];
        bytes += '\0';
    }
    return bytes;
}

void TrundoSession::WriteSettings(const std::vector<std::string>& texts)
{
    WriteFile(m_home.SettingsPath(), SettingsBytes(texts), 0600);
}

Process& TrundoSession::Start(const std::string& program)
{
    m_trundo = std::make_unique<Process>(
        std::vector<std::string> { program }, std::map<std::string, std::string> {}, OutputPath());
    return *m_trundo;
}

int TrundoSession::RunFurtherCopy(std::chrono::milliseconds timeout)
{
    Process copy({ TRUNDO_BINARY }, {}, OutputPath());
    auto status = copy.Wait(timeout);
    return status ? *status : -1;
}

std::string TrundoSession::Marker(const std::string& name)
{
    std::string path = m_home.Home() + "/bin/" + name;
    WriteExecutable(path, "#!/bin/sh\necho '" + name + "' >> '" + LogPath() + "'\n");
    return path;
}

std::vector<std::string> TrundoSession::Launches() const
{
    std::vector<std::string> lines;
    std::string text = ReadFile(LogPath()).value_or("");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool TrundoSession::WaitForLaunches(size_t count, std::chrono::milliseconds timeout) const
{
    return WaitUntil([&] { return Launches().size() >= count; }, timeout);
}

int TrundoSession::CountRunningCopies() const
{
    std::string homeEntry = "HOME=" + m_home.Home() + '\0';
    int count = 0;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        char target[4096];
        ssize_t length = readlink(("/proc/" + pid + "/exe").c_str(), target, sizeof target - 1);
        if (length <= 0 || std::string(target, size_t(length)) != TRUNDO_BINARY)
            continue;
        std::string environment = ReadFile("/proc/" + pid + "/environ").value_or("");
        std::string state = ReadFile("/proc/" + pid + "/stat").value_or("");
        bool zombie = state.find(") Z") != std::string::npos;
        if (!zombie && environment.find(homeEntry) != std::string::npos)
            ++count;
    }
    closedir(proc);
    return count;
}

std::vector<std::string> TrundoSession::ConfigWindows() const
{
    return m_xvfb->FindWindows(std::string("^") + kWindowTitle + "$");
}

bool TrundoSession::WaitForConfigWindow(std::chrono::milliseconds timeout) const
{
    return WaitUntil([&] { return !ConfigWindows().empty(); }, timeout);
}

}
