#pragma once

// The settings save's temporary files: ".trundo.prefs.XXXXXX" beside the file.

#include <dirent.h>
#include <string>

namespace temporaries {

/// How many stand in folder; -1 when it cannot be read.
inline int Count(const std::string& folder)
{
    int count = 0;
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return -1;
    while (dirent* entry = readdir(directory)) {
        if (std::string(entry->d_name).rfind(".trundo.prefs.", 0) == 0)
            ++count;
    }
    closedir(directory);
    return count;
}

}
