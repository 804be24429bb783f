// Modules load on first use, by file name from the program's module folder;
// a missing module or entry is a null answer and one line on stderr.

#include "Module.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MissingCase {
    const char* fileName;
    const char* entry;
    const char* named; // what stderr must name
};

}

TEST(Module, AnEntryOfABuiltModuleIsFoundAndStaysTheSame)
{
    void* first = find_module_entry("libdesktop-gio.so", "desktop_gio_calls");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(find_module_entry("libdesktop-gio.so", "desktop_gio_calls"), first);
}

TEST(Module, WhatCannotBeFoundIsNullAndSaysWhy)
{
    const MissingCase cases[] = {
        { "libno-such-module.so", "desktop_gio_calls", "libno-such-module.so" },
        { "libdesktop-gio.so", "no_such_entry", "no_such_entry" },
        // A path outside the module folder is looked up as given, and fails
        // like any missing file.
        { "/nonexistent/libdesktop-gio.so", "desktop_gio_calls", "/nonexistent/libdesktop-gio.so" },
    };
    for (const MissingCase& missing : cases) {
        testing::internal::CaptureStderr();
        void* entry = find_module_entry(missing.fileName, missing.entry);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(entry, nullptr) << missing.fileName << " " << missing.entry;
        EXPECT_NE(said.find(missing.named), std::string::npos) << "stderr: " << said;
    }
    EXPECT_EQ(find_module_entry(nullptr, "x"), nullptr);
    EXPECT_EQ(find_module_entry("libdesktop-gio.so", nullptr), nullptr);
}
