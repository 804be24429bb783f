#pragma once

// FLTK 1.3 reads its options (Fl::option) from a preferences file under
// /etc/fltk and one under ~/.fltk the first time any option is asked for,
// and writes both files back at once, creating ~/.fltk: reading adds an
// "options" group to each. A program of ours writes nothing in the user's
// home beyond its own settings, so that first read is made here, with HOME
// naming a folder that cannot be made; FLTK keeps the options it read for
// the rest of the process. Internal to the interface kit.

namespace display {

/// Makes FLTK read its options without writing into the user's home. Call
/// once, before anything else of FLTK runs.
void ReadToolkitOptions();

}
