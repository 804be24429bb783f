// Which texts the platform takes for signatures: MIME types whose parts a
// lookup by signature can turn into file names without leaving its folder.

#include <MimeType.h>

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* text;
    bool valid;
};

const Case kCases[] = {
    { "application/x-vnd.velmora-trundo", true },
    { "application/x-vnd.Be-TRAK", true },
    { "image/svg+xml", true },
    { "text/x-c++", true },
    { "application/vnd.ms-excel", true },
    { "application/x-vnd.all!#$%&'*+-.^_`{|}~chars", true },
    { "application/x-vnd.Be-.dotted", true },
    // Paths and malformed types.
    { "/usr/bin/xterm", false },
    { "application", false },
    { "application/", false },
    { "application/x vnd", false },
    // Components that are empty, "." or "..": the desktop entry id after
    // "x-vnd." would walk up out of the applications folders.
    { "application/x-vnd...-..-etc-evil", false },
    { "application/x-vnd.-..-tmp", false },
    { "application/x-vnd..", false },
    { "application/x-vnd.foo-..", false },
    { "application/x-vnd.foo-", false },
    { "application/x-vnd.foo--bar", false },
    { "application/x-vnd.foo-.-bar", false },
    { "text/..", false },
    { "application/-x", false },
    { "-application/x", false },
};

}

TEST(MimeType, TakesOnlyTypesWithoutEmptyDotOrDotDotComponents)
{
    for (const Case& c : kCases)
        EXPECT_EQ(is_valid_mime_type(c.text), c.valid) << c.text;
}
