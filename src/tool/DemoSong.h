#pragma once

#include "base/Bytes.h"

namespace parvel {

// The bundled demo song ("Harbour Lights", an original piece in D minor): a conductor track with tempo,
// time and key signature and a closing ritardando; melody, bass (finger bass), strings and drums on
// channel 10. resources/demo-song.mid holds exactly these bytes.
Bytes demoSong();

} // namespace parvel
