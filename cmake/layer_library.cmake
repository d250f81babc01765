# korvex_layer_library(NAME SOURCES ... [LAYER parts ...] [PUBLIC libs ...] [PRIVATE libs ...])
# Builds one part of the Linux layer twice from the same sources: NAME for the
# program, whose probe hooks (platform/linux/base/hooks.h) compile to
# nothing, and NAME_probed for tests and benchmarks, whose hooks reach the
# probe. LAYER names the other parts it calls; each build links the same
# build of those.
function(korvex_layer_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LAYER;PUBLIC;PRIVATE" ${ARGN})
  list(TRANSFORM ARG_LAYER APPEND _probed OUTPUT_VARIABLE probed_parts)
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} ${ARG_LAYER} PRIVATE ${ARG_PRIVATE})
  add_library(${name}_probed STATIC ${ARG_SOURCES})
  target_link_libraries(${name}_probed
    PUBLIC ${ARG_PUBLIC} ${probed_parts} korvex_probe_hooks PRIVATE ${ARG_PRIVATE})
endfunction()
