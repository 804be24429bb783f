#include "GioModule.h"

#include "Module.h"

namespace desktop {

const GioCalls* Gio()
{
    return static_cast<const GioCalls*>(find_module_entry("libdesktop-gio.so", "desktop_gio_calls"));
}

}
