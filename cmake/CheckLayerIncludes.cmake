# Fails when a source file includes a header of a layer it may not use.
#   cmake -DSOURCE_DIR=<tree> -P CheckLayerIncludes.cmake
# Each rule names a folder under src/ and the include prefixes none of its
# files may name; src/main.cpp, which picks the terminal back end, lies
# outside every folder. Every violation is listed, then the script fails.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckLayerIncludes: pass -DSOURCE_DIR=<tree>")
endif()

set(screen_layers "platform/ui/|views/|widgets/|dialogs/|app/")
set(above_record "${screen_layers}|cli/|demo/")
set(rules
  "platform/text=platform/term/|platform/sys/|engine/|record/|record_manager.h|${above_record}"
  "platform/term=platform/sys/|engine/|record/|record_manager.h|${above_record}"
  "platform/sys=platform/term/|engine/|record/|record_manager.h|${above_record}"
  "platform/ui=platform/sys/|engine/|record/|record_manager.h|views/|widgets/|dialogs/|app/|cli/|demo/"
  "engine=platform/|record/|${above_record}"
  "record=engine/|platform/term/|${screen_layers}|cli/|demo/"
  "demo=engine/|platform/|${screen_layers}|cli/"
  "cli=engine/|platform/|${screen_layers}|demo/"
  "views=engine/|platform/term/|widgets/|dialogs/|app/|cli/|demo/"
  "widgets=engine/|platform/term/|views/|dialogs/|app/|cli/|demo/"
  "dialogs=engine/|platform/term/|app/|cli/|demo/"
  "app=engine/|platform/term/|cli/|demo/")

set(violations 0)
foreach(rule IN LISTS rules)
  string(FIND "${rule}" "=" eq)
  string(SUBSTRING "${rule}" 0 ${eq} folder)
  math(EXPR after "${eq} + 1")
  string(SUBSTRING "${rule}" ${after} -1 forbidden)
  string(REPLACE "." "\\." forbidden "${forbidden}")
  file(GLOB_RECURSE files "${SOURCE_DIR}/src/${folder}/*.h" "${SOURCE_DIR}/src/${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(line MATCHES "#[ \t]*include[ \t]*[<\"](\\.\\./)*(${forbidden})")
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
        string(STRIP "${line}" line)
        message("layer violation: ${shown} (src/${folder}) has ${line}")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) run against the layers")
endif()
message(STATUS "includes follow the layers")
