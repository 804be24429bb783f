// The windows module runs on the kits that trundo carries and exports: it
// must define none of their symbols itself. A second copy of a kit in the
// module would hold statics of its own beside trundo's, and whichever copy a
// call reached would depend on the loader's search order.

#include "Files.h"
#include "Process.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>

using namespace std::chrono_literals;

namespace {

// The strong symbols (code and data, not weak) that file defines in its
// dynamic symbol table, as nm lists them; the linker's own markers left out.
std::set<std::string> DefinedSymbols(const std::string& file, const std::string& scratch)
{
    // A file of its own for each run: the output is appended to.
    std::string output = scratch + "/nm-" + std::to_string(std::hash<std::string> {}(file)) + ".out";
    testsupport::Process nm({ "nm", "-D", "--defined-only", file }, {}, output);
    std::optional<int> status = nm.Wait(30s);
    EXPECT_EQ(status, 0) << "nm failed on " << file;
    std::set<std::string> symbols;
    std::istringstream lines(testsupport::ReadFile(output).value_or(""));
    std::string address, type, name;
    while (lines >> address >> type >> name) {
        if (type.size() == 1 && std::string("TDBR").find(type[0]) != std::string::npos)
            symbols.insert(name);
    }
    for (const char* marker : { "__bss_start", "_edata", "_end", "_init", "_fini" })
        symbols.erase(marker);
    return symbols;
}

}

TEST(WindowsModule, DefinesNothingThatTrundoExports)
{
    testsupport::TempHome home;
    std::set<std::string> program = DefinedSymbols(TRUNDO_PATH, home.Root());
    std::set<std::string> module = DefinedSymbols(WINDOWS_MODULE_PATH, home.Root());
    ASSERT_FALSE(program.empty()) << "trundo exports nothing: the module could not run on it";
    ASSERT_FALSE(module.empty());
    std::string twice;
    for (const std::string& symbol : module) {
        if (program.count(symbol))
            twice += "\n  " + symbol;
    }
    EXPECT_TRUE(twice.empty()) << "the windows module defines symbols of trundo's kits again:" << twice;
}
