# Installs into a scratch prefix and checks the desktop entry, the MIME package and the icons.
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${STAGE}/usr
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0 OR out MATCHES "error|warning")
    message(FATAL_ERROR "${ARGN}:\n${out}")
  endif()
endfunction()

set(share ${STAGE}/usr/share)
run(desktop-file-validate ${share}/applications/parvel.desktop)
run(xmllint --noout ${share}/mime/packages/parvel.xml)

# The package registers the clip type for its extensions and signature.
run(update-mime-database ${share}/mime)
file(READ ${share}/mime/globs2 globs)
foreach(extension midi2 smf2 clip)
  if(NOT globs MATCHES "audio/midi-clip:\\*\\.${extension}\n")
    message(FATAL_ERROR "no glob for .${extension} in ${share}/mime/globs2:\n${globs}")
  endif()
endforeach()
file(READ ${share}/mime/magic magic HEX)
string(HEX "SMF2CLIP" signature)
if(NOT magic MATCHES "${signature}")
  message(FATAL_ERROR "the clip signature is not in the MIME magic")
endif()

# One name for the program on the desktop: the desktop entry is parvel.desktop (the media controls'
# DesktopEntry), and its icon, the window's and the sound stream's have that name too.
file(STRINGS ${share}/applications/parvel.desktop icon_line REGEX "^Icon=")
if(NOT icon_line STREQUAL "Icon=parvel")
  message(FATAL_ERROR "the desktop entry names its icon \"${icon_line}\", not \"Icon=parvel\"")
endif()
foreach(icon scalable/apps/parvel.svg 16x16/apps/parvel.png 48x48/apps/parvel.png
             256x256/apps/parvel.png 512x512/apps/parvel.png)
  if(NOT EXISTS ${share}/icons/hicolor/${icon})
    message(FATAL_ERROR "icon ${icon} was not installed")
  endif()
endforeach()
file(GLOB_RECURSE installed_icons RELATIVE ${share}/icons/hicolor ${share}/icons/hicolor/*)
foreach(icon IN LISTS installed_icons)
  if(icon MATCHES "/apps/" AND NOT icon MATCHES "/apps/parvel\\.(png|svg)$")
    message(FATAL_ERROR "icon ${icon} is installed under another name than the desktop entry's")
  endif()
endforeach()
if(NOT EXISTS ${STAGE}/usr/bin/parvel)
  message(FATAL_ERROR "parvel was not installed")
endif()
