#pragma once

namespace parvel::gallery {

class Gallery;

// One function per family of views, each adding its views' states; the gallery shows them in this order.
void addRetroControlsShots(Gallery& gallery);
void addCounterShots(Gallery& gallery);
void addActivityShots(Gallery& gallery);
void addTimelineShots(Gallery& gallery);
void addTrackBarsShots(Gallery& gallery);
void addDropPanelShots(Gallery& gallery);

// A page of its own: the whole face after each way a load can fail.
void addFailedFaceShots(Gallery& gallery);

} // namespace parvel::gallery
