#pragma once

namespace parvel::RetroAccessibility {

// Makes the face's own views readable by assistive technology (a screen reader through AT-SPI): the
// counter and the labels are static text that gives what they show, in full, as their text and value; the
// timeline is a slider over the song's seconds that can also be moved from there; the drop panel, the
// loaded indicator, the activity lights, the track bars and the logo give the state they draw as their
// value and, unless they have their own, their description. Safe to call again.
void install();

} // namespace parvel::RetroAccessibility
