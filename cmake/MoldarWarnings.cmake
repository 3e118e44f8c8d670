# The strict warnings every target of ours is held to, on top of -Wall -Wextra.
# MOLDAR_WERROR turns them (and every other warning) into errors; CI sets it.
option(MOLDAR_WERROR "Treat warnings as errors" OFF)

set(MOLDAR_STRICT_WARNINGS
    -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wunused
    -Woverloaded-virtual -Wpedantic -Wconversion)

# moldar_target_warnings(<target>): applies the strict warnings to one target.
function(moldar_target_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${MOLDAR_STRICT_WARNINGS}>
    $<$<BOOL:${MOLDAR_WERROR}>:-Werror>)
endfunction()
