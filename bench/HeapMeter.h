#pragma once

#include <cstddef>

// Live heap bytes of the whole process, counted by replacing the global allocation functions.
namespace parvel::HeapMeter {

// Starts a new measurement: the peak is set to what is live now.
void resetPeak();
std::size_t liveBytes();
std::size_t peakBytes();

} // namespace parvel::HeapMeter
