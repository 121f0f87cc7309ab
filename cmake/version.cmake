# What the project's version decides beyond the version itself: the shared
# library's SONAME and the date on the manual pages.

# While the major version is 0, a minor release may change the interface, so
# the SONAME carries both (libmird.so.0.3); from 1.0 on, the major alone.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(MIRD_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
else()
  set(MIRD_SOVERSION ${PROJECT_VERSION_MAJOR})
endif()

# The manual pages' date: SOURCE_DATE_EPOCH when a packager sets it, else the
# date of the commit being built, else today.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP MIRD_DATE "%Y-%m-%d" UTC)
else()
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%cs
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE MIRD_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
  endif()
  if(NOT MIRD_DATE)
    string(TIMESTAMP MIRD_DATE "%Y-%m-%d" UTC)
  endif()
endif()
