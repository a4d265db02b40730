// The call-phase diagram on the left half of the 80-column text screen: four
// stacked boxes joined by arrows under the title "CALL PHASES", any one of them
// in the highlight scheme. Every drawing leaves the colour of its last output
// in force and the cursor after its last character.
#pragma once

#include "frame/console.h"

namespace call_phase {

// One box (phase 1 to 4) in the normal or the highlight scheme; phase 1 draws
// the title first.
void draw_phase_box(frame::Console& console, int phase, bool highlighted);

// Boxes 1 to 4 in order, box `highlight` (1-4) highlighted, 0 for none.
void draw_phase_diagram(frame::Console& console, int highlight);

// The highlight runs once down the four boxes; the diagram ends plain.
void phase_ripple(frame::Console& console);

}  // namespace call_phase
