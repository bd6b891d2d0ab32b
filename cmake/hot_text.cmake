# The layout of the door's code: the functions real calls run first, in one
# block, the rest after them.  The kernel maps a program's code in 64 KB
# windows around each page it runs, so the resident memory of a call is the
# number of windows its code spreads over (DESIGN.md, "The shipped build").
# Each function gets a section of its own (-ffunction-sections, libstdc++'s
# archive is built so too) and a linker script, added to the default one,
# gathers the listed ones before .text.  cmake/hot-text.txt is written by
# scripts/hot-order from real calls; a stale list costs memory, not
# behaviour.
set(hot_list ${CMAKE_SOURCE_DIR}/cmake/hot-text.txt)
set(VARDELO_HOT_LD ${CMAKE_BINARY_DIR}/hot-text.ld)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${hot_list})
file(STRINGS ${hot_list} hot_names REGEX "^[A-Za-z_][A-Za-z0-9_.$]*$")
set(script "/* Made by cmake/hot_text.cmake from cmake/hot-text.txt. */\nSECTIONS\n{\n  .text.hot_run :\n  {\n")
foreach(name ${hot_names})
  if(name MATCHES "^(.*)\\.cold$")
    # The rarely run part of a function GCC split off.
    string(APPEND script "    *(.text.unlikely.${CMAKE_MATCH_1})\n")
  else()
    string(APPEND script "    *(.text.${name} .text.hot.${name} .text.startup.${name} .text.exit.${name})\n")
  endif()
endforeach()
string(APPEND script "  }\n}\nINSERT BEFORE .text;\n")
file(CONFIGURE OUTPUT ${VARDELO_HOT_LD} CONTENT "${script}" @ONLY)
add_compile_options(-ffunction-sections)
