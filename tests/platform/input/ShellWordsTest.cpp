// The command line a desktop runs for a key: hostile paths reach the
// program word for word through the shell, and through sway's two readings
// of a bindsym before it.

#include "input/ShellWords.h"
#include "input/SwayCommand.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// Runs quoted command lines through real shells and compares the words that come out with those
// that went in. These paths feed two tests: one has sh and bash print the words of
// ShellCommandLine's result, the other scans the same kind of line for what SwayBindCommand would
// refuse. The last test pins the text of sway's bind and unbind commands.
const char* const g_hostilePaths[] = {
    "/usr/bin/trundo",
    "/opt/my apps/trundo",
    "/home/o'brien/bin/trundo",
    "/tmp/\"quoted\"/trundo",
    "/tmp/$HOME/$(touch pwned)/`id`/trundo",
    "/tmp/semi;colon,comma/[criteria]/trundo",
    "/tmp/back\\slash\\/trundo\\",
    "/tmp/'\"'\\\"'/trundo",
    "/tmp/tab\there/new\nline/trundo",
    "/tmp/*?~!#&|<>(){}/trundo",
    "/tmp/\xc3\xa9t\xc3\xa9/$$/trundo",
};

// What a shell prints for "printf '%s\n' LINE", one word per line.
std::string ShellPrints(const char* shell, const std::string& line)
{
    // The shell's printf repeats its format for each argument, and the brackets show where a word
    // begins and ends, even an empty one or one holding a newline.
    std::string script = "printf '[%s]\\n' " + line;
    std::vector<const char*> argv { shell, "-c", script.c_str(), nullptr };
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return "pipe failed";
    pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        // execvp returns only on failure. _exit then ends the child at once, so it doesn't go on
        // running the tests as a second copy of the parent.
        execvp(shell, const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    // The parent must drop its own write end, or read would never see the end of the output and
    // the loop below would hang.
    close(pipeFds[1]);
    std::string out;
    std::array<char, 512> chunk;
    ssize_t got;
    while ((got = read(pipeFds[0], chunk.data(), chunk.size())) > 0)
        out.append(chunk.data(), size_t(got));
    close(pipeFds[0]);
    // Reaps the child once its output has been drained. Waiting first could deadlock on a full
    // pipe.
    waitpid(child, nullptr, 0);
    return out;
}

}

TEST(ShellWords, HostilePathsReachTheProgramWordForWordInEveryShell)
{
    for (const char* path : g_hostilePaths) {
        std::string line = ShellCommandLine({ path, "--press", "Shift+F3" });
        std::string expected = std::string("[") + path + "]\n[--press]\n[Shift+F3]\n";
        // dash is Debian's sh; bash reads $'...' where dash does not.
        for (const char* shell : { "sh", "bash" })
            EXPECT_EQ(ShellPrints(shell, line), expected) << shell << " read " << line;
    }
}

TEST(ShellWords, LeavesNoBackslashOutsideDoubleQuotesNorAWordBeginningWithAQuote)
{
    for (const char* path : g_hostilePaths) {
        std::string line = ShellCommandLine({ path, "--press", "F3" });
        bool inSingle = false;
        bool inDouble = false;
        // The scan knows no escapes: a quote counts as text only inside the other kind of quotes,
        // and a double quote flips inDouble even after a backslash.
        for (size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            if (c == '\\') {
                EXPECT_TRUE(inDouble) << "a backslash outside double quotes at " << i << " of " << line;
            }
            if (c == '\'' && !inDouble)
                inSingle = !inSingle;
            else if (c == '"' && !inSingle)
                inDouble = !inDouble;
        }
        EXPECT_TRUE(SwayBindCommand("F3", line)) << "sway would strip a quote of " << line;
    }
}

TEST(ShellWords, AnEmptyWordStaysAWord)
{
    // An unquoted empty word would vanish from the line and leave only "[x]".
    EXPECT_EQ(ShellPrints("sh", ShellCommandLine({ "", "x" })), "[]\n[x]\n");
}

TEST(SwayCommand, DoublesEachDollarOncePerReadingAndRefusesWhatSwayWouldStrip)
{
    struct Row {
        const char* key;
        const char* line;
        const char* expected; // nullptr: refused
    };
    // Each reading turns two dollars into one, so $b is written with four: four become two, then
    // one. A quote inside a word, as in /a'..., passes, while a word that begins with one is
    // refused, first or later, and so is an empty line.
    const Row rows[] = {
        { "F3", "/usr/bin/trundo --press F3", "bindsym --no-repeat F3 exec /usr/bin/trundo --press F3" },
        { "Shift+F3", "/a'$b' --press Shift+F3",
            "bindsym --no-repeat Shift+F3 exec /a'$$$$b' --press Shift+F3" },
        { "F3", "'/quoted first' --press F3", nullptr },
        { "F3", "/a \"b\"", nullptr },
        { "F3", "", nullptr },
    };
    for (const Row& row : rows) {
        std::optional<std::string> command = SwayBindCommand(row.key, row.line);
        if (row.expected)
            EXPECT_EQ(command, std::optional<std::string>(row.expected)) << row.line;
        else
            EXPECT_EQ(command, std::nullopt) << row.line;
    }
    EXPECT_EQ(SwayUnbindCommand("Ctrl+F3"), "unbindsym --no-repeat Ctrl+F3");
}
