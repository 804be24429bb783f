// Which keys the user's sway config has taken, read as sway reads it.

#include "input/SwayConfigKeys.h"

#include <gtest/gtest.h>

namespace {

// Feeds small sway configs to SwayConfigKeys and checks whether Binds reports a given key as
// taken. Each row is one parameterised test: the fixture passes it to the test body, and its name
// labels the test and any printed failure. The rows cover spelling, variables, line forms and
// blocks.
struct Row {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* config;
    const char* key;
    bool taken;
};

// Some rows guard a particular trap. In LongerVariableFirst, replacing $m inside $mod would give
// "Shiftod+F3" instead of Ctrl+F3. In UnbalancedBraces, surplus closing braces must not make the
// later top-level binding look nested. Bindings inside a mode or bar block don't count, but a
// bindsym block's do.
const Row g_rows[] = {
    { "PlainBinding", "bindsym F3 exec foot\n", "F3", true },
    { "OtherKey", "bindsym F4 exec foot\n", "F3", false },
    { "AnyCaseAndOptions", "bindsym --release --no-repeat f3 exec foot\n", "F3", true },
    { "ModifiersInAnyOrderAndSpelling", "bindsym control+SHIFT+F3 exec foot\n", "Shift+Ctrl+F3", true },
    { "ShiftIsNotPlain", "bindsym Shift+F3 exec foot\n", "F3", false },
    { "PlainIsNotShift", "bindsym F3 exec foot\n", "Shift+F3", false },
    { "Variable", "set $mod Mod4\nset $hyper Ctrl\nbindsym $hyper+F3 exec foot\n", "Ctrl+F3", true },
    { "VariableThatIsNoOurs", "set $mod Mod4\nbindsym $mod+F3 exec foot\n", "F3", false },
    { "LongerVariableFirst", "set $m Shift\nset $mod Ctrl\nbindsym $mod+F3 exec x\n", "Ctrl+F3", true },
    { "Comment", "# bindsym F3 exec foot\n", "F3", false },
    { "ContinuedLine", "bindsym \\\n  F3 exec foot\n", "F3", true },
    { "BindsymBlock", "bindsym {\n  F2 exec a\n  --locked F3 exec b\n}\n", "F3", true },
    { "OtherModesAreNotTheDefault", "mode \"resize\" {\n  bindsym F3 resize grow width\n}\n", "F3", false },
    { "AfterAModeBlock", "mode \"resize\" {\n  bindsym F2 nop\n}\nbindsym F3 exec foot\n", "F3", true },
    { "InsideABarBlock", "bar {\n  bindsym F3 nop\n}\n", "F3", false },
    { "WindowsLineEnds", "bindsym F3 exec foot\r\n", "F3", true },
    { "Empty", "", "F3", false },
    { "OnlyModifiersIsNoKey", "bindsym Shift exec foot\n", "F3", false },
    { "UnbalancedBraces", "}\n}\nbindsym F3 exec foot\n{\n", "F3", true },
};

class SwayConfigKeysRows : public testing::TestWithParam<Row> { };

// googletest finds this by argument-dependent lookup, so it must stay in Row's namespace. Without
// it, a failure would show the struct's raw bytes.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

}

TEST_P(SwayConfigKeysRows, TellsWhetherTheConfigBindsTheKey)
{
    const Row& row = GetParam();
    EXPECT_EQ(SwayConfigKeys(row.config).Binds(row.key), row.taken) << row.config;
}

// The generator replaces the default numeric suffixes with the row names, so one config can be
// picked out by a test filter.
INSTANTIATE_TEST_SUITE_P(Configs, SwayConfigKeysRows, testing::ValuesIn(g_rows),
    [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });
