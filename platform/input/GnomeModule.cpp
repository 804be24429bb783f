/*
 * Fetches the module's call table by its exported name.
 */
#include "GnomeModule.h"

#include "Module.h"

namespace gnome {

const GnomeCalls* Gnome()
{
    return static_cast<const GnomeCalls*>(find_module_entry("libinput-gnome.so", "input_gnome_calls"));
}

}
