// Loops for the menus and the missions and an ambience per level, made to wrap seamlessly
// (what rings past the end is mixed back into the start).
#pragma once

#include "synth.h"

namespace gen {

Buffer menuMusic();          // 20 s: a slow minor pad with a plucked arpeggio
Buffer missionMusic();       // 16 s: drums, a driving bass and minor stabs
Buffer ambience(int place);  // 20 s: 0 the yard (wind, birds), 1 the warehouse (hum, draughts,
                             // creaks), 2 the street (traffic far off, a horn, wind)

}  // namespace gen
