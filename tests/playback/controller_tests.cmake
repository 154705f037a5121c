# The player controller, the playback state and the coordinators, against a hand-driven fake player.
find_package(Qt6 REQUIRED COMPONENTS Core)
parvel_add_test(parvel_playback_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/PlaybackTestMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MIDIPlayerControllerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ParvelPlaybackStateTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ParvelTransportCoordinatorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ParvelLoadCoordinatorTest.cpp
  LIBS parvel_playback parvel_services Qt6::Core
)
