# The MIDI file player engine: our own sequencer over FluidSynth, real-time output and offline rendering.
# No Qt here.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FLUIDSYNTH REQUIRED IMPORTED_TARGET GLOBAL fluidsynth)
find_package(Threads REQUIRED)

add_library(parvel_audio STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AudioOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChannelStateChase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FluidSynthMIDIFilePlayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FluidSynthMIDIFilePlayerFactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OfflineRenderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlaybackEngine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SequencedSong.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Sequencer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SMFHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SoundFontLocator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SynthLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Synthesizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TempoMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WavWriter.cpp
)
target_link_libraries(parvel_audio PUBLIC parvel_core Threads::Threads PRIVATE PkgConfig::FLUIDSYNTH)
# Only to keep the ALSA library's own error printing quiet; it comes with the FluidSynth development files.
pkg_check_modules(PARVEL_ALSA IMPORTED_TARGET GLOBAL alsa)
if(PARVEL_ALSA_FOUND)
  target_link_libraries(parvel_audio PRIVATE PkgConfig::PARVEL_ALSA)
  target_compile_definitions(parvel_audio PRIVATE PARVEL_HAVE_ALSA)
endif()
