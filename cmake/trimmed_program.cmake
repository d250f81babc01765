# korvex_trimmed_program(NAME targets ...)
# The program's sources once more, compiled without inlining and linked with
# every section that the process entry never reaches left out, for the
# linker map's list of them (NAME.map): each is a function or variable that
# only tests use, or that nothing uses (tests/e2e/check-no-probe.sh). Without
# inlining, a function that the program calls keeps a body of its own, so
# what is left out is exactly what the program never calls. As in the
# program, the sources of OBJECT libraries are linked whole and the others
# from an archive, which gives only the files that something needs. Never
# run: the libraries stay unresolved, which the map does not need. NAME.sources
# lists the sources, which the map names by file name alone.
function(korvex_trimmed_program name)
  set(whole "")
  set(archived "")
  foreach(target IN LISTS ARGN)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(files ${target} SOURCES)
    get_target_property(type ${target} TYPE)
    foreach(file IN LISTS files)
      if(NOT IS_ABSOLUTE ${file})
        set(file ${dir}/${file})
      endif()
      if(type STREQUAL "OBJECT_LIBRARY")
        list(APPEND whole ${file})
      else()
        list(APPEND archived ${file})
      endif()
    endforeach()
  endforeach()
  set(flags -O0 -g0 -ffunction-sections -fdata-sections)
  add_library(${name}-archive STATIC EXCLUDE_FROM_ALL ${archived})
  target_include_directories(${name}-archive PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name}-archive PRIVATE ${flags})
  add_executable(${name} ${whole})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${flags})
  target_link_libraries(${name} PRIVATE ${name}-archive)
  target_link_options(${name} PRIVATE -no-pie -Wl,--gc-sections
    -Wl,--unresolved-symbols=ignore-all -Wl,-Map=$<TARGET_FILE:${name}>.map)
  # The map names an archive's files without their folders; this names them.
  list(TRANSFORM whole REPLACE "^${PROJECT_SOURCE_DIR}/" "")
  list(TRANSFORM archived REPLACE "^${PROJECT_SOURCE_DIR}/" "")
  string(REPLACE ";" "\n" lines "${whole};${archived}")
  file(GENERATE OUTPUT $<TARGET_FILE:${name}>.sources CONTENT "${lines}\n")
endfunction()
