// Binding texts and paths on their way to stderr: control characters become
// C escapes, so a text can neither start a line of its own nor reach a
// terminal as a control sequence; everything else stays as it was.

#include "LogText.h"

#include <gtest/gtest.h>

TEST(LogText, EscapesControlCharactersAndNothingElse)
{
    const struct {
        std::string text;
        std::string escaped;
    } cases[] = {
        { "/usr/bin/xterm", "/usr/bin/xterm" },
        { "caf\xc3\xa9 tool \\ %", "caf\xc3\xa9 tool \\ %" },
        { "a\nb", "a\\nb" },
        { "a\r\nb\tc", "a\\r\\nb\\tc" },
        { "\x1b[31mred", "\\x1b[31mred" },
        { std::string("nul\0x", 5), "nul\\x00x" },
        { "del\x7f", "del\\x7f" },
        { "", "" },
    };
    for (const auto& row : cases) {
        EXPECT_EQ(EscapedForLog(row.text), row.escaped);
        EXPECT_EQ(EscapedForLog(EscapedForLog(row.text)), row.escaped) << "escaping twice changed more";
    }
}
