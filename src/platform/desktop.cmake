# Hand-offs to the desktop: mail program, file manager, URL handlers, the alert sound.
find_package(Qt6 REQUIRED COMPONENTS Gui Widgets DBus)
add_library(parvel_desktop STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ParvelDesktopHandOffs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParvelEmailComposer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParvelFileRevealer.cpp
)
target_include_directories(parvel_desktop PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(parvel_desktop PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets Qt6::DBus)
