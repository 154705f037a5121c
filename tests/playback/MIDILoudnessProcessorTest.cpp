#include "playback/MIDILoudnessProcessor.h"
