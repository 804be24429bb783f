/*
 * Copies the named environment variables when made and writes them back when destroyed, with
 * nullopt marking one that was unset, which differs from one set to an empty string.
 */
#include "SavedEnvironment.h"

#include <cstdlib>

namespace testsupport {

SavedEnvironment::SavedEnvironment(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const char* value = std::getenv(name);
        m_values[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
}

SavedEnvironment::~SavedEnvironment()
{
    for (auto& [name, value] : m_values) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

}
