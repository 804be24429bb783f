#pragma once

// Environment variables a test object changes for the programs it starts:
// made, it notes the named variables' values (or that they were unset);
// destroyed, it puts each back as it was.

#include <initializer_list>
#include <map>
#include <optional>
#include <string>

namespace testsupport {

class SavedEnvironment {
public:
    explicit SavedEnvironment(std::initializer_list<const char*> names);
    ~SavedEnvironment();
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;

private:
    std::map<std::string, std::optional<std::string>> m_values;
};

}
