/*
 * Finds the windows' call table by library name and exported symbol.
 */
#include "WindowModule.h"

#include <Module.h>

const WindowModule* LoadWindowModule()
{
    return static_cast<const WindowModule*>(find_module_entry("libtrundo-windows.so", "trundo_windows"));
}
