# Fails when a window reaches another by name instead of by type:
#   - findChild with a name (another window's box looked up by its name; a
#     window keeps pointers to its own controls, so it never needs one);
#   - invokeMethod of a slot by its name, SIGNAL()/SLOT() connections;
#   - Forms::get/ifLoaded/exists/isLoaded with a window's name.
# A renamed box or slot then breaks the build instead of doing nothing. Only
# the registry itself (platform/Forms.*) spells the by-name calls.
set(folders platform controls shell agenda registers reports maintenance)
set(patterns
  "invokeMethod\\([^,]*,[ \t]*(QStringLiteral\\(|QByteArrayLiteral\\()?\""
  "(SIGNAL|SLOT)\\("
  "Forms::(get|ifLoaded|exists|isLoaded)\\(")
set(tolerated)

set(failures "")
foreach(folder ${folders})
  file(GLOB files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(f ${files})
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
    if(rel MATCHES "^platform/Forms\\.(h|cpp)$")
      continue()
    endif()
    file(STRINGS ${f} lines)
    foreach(line IN LISTS lines)
      set(bad FALSE)
      # findChild without a name (or with an empty one) looks a child up by
      # type; anything else in its parentheses is a name.
      if(line MATCHES "findChild<")
        string(REGEX REPLACE "findChild<[^>]*>\\([ \t]*(QString\\(\\)[ \t]*)?[,)]" "" rest "${line}")
        if(rest MATCHES "findChild<")
          set(bad TRUE)
        endif()
      endif()
      foreach(p ${patterns})
        if(line MATCHES "${p}")
          set(bad TRUE)
        endif()
      endforeach()
      if(bad)
        foreach(t ${tolerated})
          string(REPLACE "|" ";" parts "${t}")
          list(GET parts 0 tfile)
          list(GET parts 1 tline)
          if(rel STREQUAL tfile AND line MATCHES "${tline}")
            set(bad FALSE)
          endif()
        endforeach()
      endif()
      if(bad)
        string(STRIP "${line}" shown)
        string(APPEND failures "  ${rel}: ${shown}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "A window reaches another by name:\n${failures}")
endif()
message(STATUS "windows reach each other by type")
