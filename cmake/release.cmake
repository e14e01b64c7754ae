# The release of this version: PROJECT_VERSION is the one version number. Its entry in
# CHANGELOG.md ("## 1.0.0 - 2026-12-24") gives the release date; the Debian package's version in
# debian/changelog must be the same number. Both are checked here, so that a version raised in one
# place alone stops the configure. Sets AEROCALC_RELEASE_DATE.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md aerocalc_release_line
     REGEX "^## ${PROJECT_VERSION} - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
if(NOT aerocalc_release_line)
  message(FATAL_ERROR "CHANGELOG.md has no entry \"## ${PROJECT_VERSION} - YYYY-MM-DD\" for this version")
endif()
string(REGEX REPLACE "^## [^ ]+ - " "" AEROCALC_RELEASE_DATE "${aerocalc_release_line}")

if(EXISTS ${PROJECT_SOURCE_DIR}/debian/changelog)
  file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog aerocalc_package_line LIMIT_COUNT 1)
  string(REGEX MATCH "^aerocalc \\(([^)-]+)(-[^)]*)?\\)" aerocalc_package_match "${aerocalc_package_line}")
  if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "debian/changelog is at version \"${CMAKE_MATCH_1}\", the project at ${PROJECT_VERSION}")
  endif()
endif()

# The manual page tells what this build's floating point is: NO87= chooses the software unit only
# where the x87 unit is built in (x86 processors, without AEROCALC_WITHOUT_X87).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$" AND NOT AEROCALC_WITHOUT_X87)
  set(AEROCALC_NO87_TEXT "does the floating-point work in software instead of on the processor's x87 unit,
with the same results. A non-empty value is printed when the program starts.")
else()
  set(AEROCALC_NO87_TEXT "changes nothing in this build, which does all its floating-point work in software
(it has no x87 unit to use), with the same results as the x87 unit. A non-empty value is printed when the
program starts.")
endif()
configure_file(${PROJECT_SOURCE_DIR}/docs/aerocalc.1.in ${PROJECT_BINARY_DIR}/aerocalc.1 @ONLY)
