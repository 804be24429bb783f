// The program and its modules as built, read from their ELF files: each is
// hardened as distributions build theirs (relocations read-only from the
// start, a stack protector, checked buffer calls, control-flow marks) and
// none lets the loader search a folder it did not mean to.

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Built {
    const char* name;
    const char* path;
    // Whether its code makes checked buffer calls; some modules call none of
    // the functions that have checked variants.
    bool checksBuffers;
};

const Built kBuilt[] = {
    { "trundo", TRUNDO_PATH, true },
    { "trundo-windows", WINDOWS_MODULE_PATH, true },
    { "desktop-gio", GIO_MODULE_PATH, false },
    { "input-logind", LOGIND_MODULE_PATH, true },
    { "input-portal", PORTAL_MODULE_PATH, true },
    { "input-gnome", GNOME_MODULE_PATH, false },
};

void PrintTo(const Built& built, std::ostream* out)
{
    *out << built.name;
}

// What a tool prints about file; the tools come with binutils.
std::string Output(const std::string& command)
{
    std::string text;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return text;
    std::array<char, 65536> buffer;
    size_t count;
    while ((count = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
        text.append(buffer.data(), count);
    return text;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The entries of a RUNPATH or RPATH line: "Library runpath: [a:b]".
std::vector<std::string> PathEntries(const std::string& line)
{
    std::vector<std::string> entries;
    size_t open = line.find('[');
    size_t close = line.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return entries;
    std::string list = line.substr(open + 1, close - open - 1);
    size_t start = 0;
    for (;;) {
        size_t colon = list.find(':', start);
        entries.push_back(list.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            return entries;
        start = colon + 1;
    }
}

class Hardening : public testing::TestWithParam<Built> { };

}

TEST_P(Hardening, RelocationsAreReadOnlyFromTheStart)
{
    const Built& built = GetParam();
    std::string segments = Output(std::string("readelf -W -l ") + built.path);
    ASSERT_TRUE(Contains(segments, "LOAD")) << "readelf could not read " << built.path;
    EXPECT_TRUE(Contains(segments, "GNU_RELRO")) << built.name << " has no read-only relocation segment";
    std::string dynamic = Output(std::string("readelf -W -d ") + built.path);
    EXPECT_TRUE(Contains(dynamic, "BIND_NOW")) << built.name << " binds its symbols lazily:\n" << dynamic;
    EXPECT_TRUE(Contains(dynamic, "Flags: NOW")) << built.name << " lacks the NOW flag:\n" << dynamic;
}

TEST_P(Hardening, SearchesNoFolderByAnEmptyOrRelativeRunpath)
{
    const Built& built = GetParam();
    std::string dynamic = Output(std::string("readelf -W -d ") + built.path);
    ASSERT_TRUE(Contains(dynamic, "NEEDED")) << "readelf could not read " << built.path;
    for (const std::string& line : Lines(dynamic)) {
        if (!Contains(line, "(RUNPATH)") && !Contains(line, "(RPATH)"))
            continue;
        for (const std::string& entry : PathEntries(line)) {
            // An empty entry is the working folder; a relative one is as bad.
            EXPECT_TRUE(!entry.empty() && (entry[0] == '/' || entry.rfind("$ORIGIN", 0) == 0))
                << built.name << " has the search path entry \"" << entry << "\": " << line;
        }
    }
}

TEST_P(Hardening, ProtectsItsStackAndChecksItsBufferCalls)
{
    const Built& built = GetParam();
    std::string symbols = Output(std::string("readelf -W --dyn-syms ") + built.path);
    ASSERT_TRUE(Contains(symbols, "Symbol table")) << "readelf could not read " << built.path;
    EXPECT_TRUE(Contains(symbols, " __stack_chk_fail")) << built.name << " has no stack protector";
    if (built.checksBuffers) {
        bool checked = false;
        for (const std::string& line : Lines(symbols)) {
            if (Contains(line, " UND ") && Contains(line, "_chk") && !Contains(line, "__stack_chk_fail"))
                checked = true;
        }
        EXPECT_TRUE(checked) << built.name << " calls no checked buffer function (_FORTIFY_SOURCE)";
    }
}

TEST_P(Hardening, MarksItsFunctionsForControlFlowProtection)
{
#if defined(__x86_64__) || defined(__i386__)
    const Built& built = GetParam();
    // The C library's start files carry no property note on every
    // distribution, so the program's own note may lack the marks that its
    // code has: count the functions whose first instruction is the mark.
    std::vector<std::string> lines
        = Lines(Output(std::string("objdump -d --no-show-raw-insn ") + built.path));
    size_t functions = 0;
    size_t marked = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty() || line.back() != ':' || !Contains(line, " <"))
            continue;
        functions++;
        if (Contains(lines[i + 1], "endbr"))
            marked++;
    }
    ASSERT_GT(functions, 10u) << "objdump found no functions in " << built.path;
    // Without -fcf-protection next to none are; with it every function that
    // may be called indirectly is.
    EXPECT_GE(marked * 10, functions)
        << built.name << ": " << marked << " of " << functions << " functions begin with an endbr mark";
#else
    GTEST_SKIP() << "control-flow marks are checked on x86 only";
#endif
}

INSTANTIATE_TEST_SUITE_P(Built, Hardening, testing::ValuesIn(kBuilt), [](const auto& paramInfo) {
    std::string name = paramInfo.param.name;
    for (char& c : name) {
        if (c == '-')
            c = '_';
    }
    return name;
});
