# User defaults and the application's bundle information.
find_package(Qt6 REQUIRED COMPONENTS Core)

# parvel_json_string(<out> <text>): <text> as a JSON string literal.
function(parvel_json_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

set(parvel_identifier "${PARVEL_BUNDLE_IDENTIFIER}")
if(PARVEL_BETA AND NOT parvel_identifier MATCHES "\\.beta$")
  string(APPEND parvel_identifier ".beta")
endif()
parvel_json_string(PARVEL_INFO_IDENTIFIER "${parvel_identifier}")
parvel_json_string(PARVEL_INFO_DISPLAY_NAME "${PARVEL_DISPLAY_NAME}")
parvel_json_string(PARVEL_INFO_NAME "Parvel")
parvel_json_string(PARVEL_INFO_SHORT_VERSION "${PARVEL_SHORT_VERSION}")
parvel_json_string(PARVEL_INFO_BUILD_NUMBER "${PARVEL_BUILD_NUMBER}")
parvel_json_string(PARVEL_INFO_MAKER_NAME "${PARVEL_MAKER_NAME}")
parvel_json_string(PARVEL_INFO_MAKER_WEB_SITE_NAME "${PARVEL_MAKER_WEB_SITE_NAME}")
parvel_json_string(PARVEL_INFO_MAKER_WEB_SITE_URL "${PARVEL_MAKER_WEB_SITE_URL}")
parvel_json_string(PARVEL_INFO_SUPPORT_EMAIL "${PARVEL_SUPPORT_EMAIL}")
if(PARVEL_DIAGNOSTICS_ENABLED STREQUAL "")
  set(PARVEL_INFO_DIAGNOSTICS_ENTRY "")
else()
  parvel_json_string(parvel_diagnostics_json "${PARVEL_DIAGNOSTICS_ENABLED}")
  set(PARVEL_INFO_DIAGNOSTICS_ENTRY "\n  \"ParvelDiagnosticsEnabled\": ${parvel_diagnostics_json},")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/ParvelInfo.json.in ${CMAKE_CURRENT_BINARY_DIR}/ParvelInfo.json @ONLY)

# The identifier the build wrote, for tests that check the generated information.
set(PARVEL_EFFECTIVE_BUNDLE_IDENTIFIER "${parvel_identifier}" CACHE INTERNAL "")

add_library(parvel_services STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ParvelBundleInformation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParvelMachineInformation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParvelSystemProfiler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParvelUserDefaults.cpp
)
target_link_libraries(parvel_services PUBLIC parvel_core Qt6::Core)

# The machine overview of full bug reports: installed with the program, run from the source tree before.
include(GNUInstallDirs)
set(parvel_overview_source ${PROJECT_SOURCE_DIR}/resources/parvel-system-overview)
set(parvel_overview_installed ${CMAKE_INSTALL_FULL_LIBEXECDIR}/parvel/parvel-system-overview)
target_compile_definitions(parvel_services PRIVATE
  "PARVEL_SYSTEM_OVERVIEW_SOURCE=\"${parvel_overview_source}\""
  "PARVEL_SYSTEM_OVERVIEW_INSTALLED=\"${parvel_overview_installed}\"")
install(PROGRAMS ${parvel_overview_source} DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/parvel)
qt_add_resources(parvel_services parvel_bundle_information
  PREFIX "/parvel"
  BASE ${CMAKE_CURRENT_BINARY_DIR}
  FILES ${CMAKE_CURRENT_BINARY_DIR}/ParvelInfo.json
)
