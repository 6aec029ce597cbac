# The web build's program: roundup.js + roundup.wasm + roundup.data (the content folder
# and the interface font, mounted at /content and /fonts in the page's file system).
# tools/web/build.sh copies them beside tools/web/index.html.
set(ROUNDUP_WEB_FONT "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf" CACHE FILEPATH "Interface font packed into the page")
if(NOT EXISTS ${ROUNDUP_WEB_FONT})
  message(FATAL_ERROR "${ROUNDUP_WEB_FONT} is missing; run tools/install-deps.sh")
endif()
# The interface writes Latin text only: the font cut to Latin-1, punctuation, arrows and
# a few signs is a few tens of KB (fonttools' pyftsubset; hinting and kerning kept).
# Without pyftsubset the whole font is packed.
find_program(ROUNDUP_PYFTSUBSET pyftsubset)
if(ROUNDUP_PYFTSUBSET)
  set(ROUNDUP_WEB_PACKED_FONT ${CMAKE_BINARY_DIR}/web-font/Comfortaa-Bold.ttf)
  add_custom_command(OUTPUT ${ROUNDUP_WEB_PACKED_FONT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/web-font
    COMMAND ${ROUNDUP_PYFTSUBSET} ${ROUNDUP_WEB_FONT} --output-file=${ROUNDUP_WEB_PACKED_FONT}
            "--unicodes=U+0020-007E,U+00A0-00FF,U+2010-2027,U+2030-203A,U+20AC,U+2122,U+2190-2193,U+2212,U+FFFD"
            "--layout-features=*"
    DEPENDS ${ROUNDUP_WEB_FONT}
    COMMENT "Cutting the interface font to the characters the game writes")
  add_custom_target(roundup_web_font DEPENDS ${ROUNDUP_WEB_PACKED_FONT})
  add_dependencies(roundup roundup_web_font)
else()
  message(STATUS "pyftsubset not found (Debian's fonttools): packing the whole interface font")
  set(ROUNDUP_WEB_PACKED_FONT ${ROUNDUP_WEB_FONT})
endif()
set_target_properties(roundup PROPERTIES SUFFIX ".js")
set(ROUNDUP_WEB_JS_DEPS ${CMAKE_BINARY_DIR}/web-js-deps.txt)
file(WRITE ${ROUNDUP_WEB_JS_DEPS} "$autoResumeAudioContext\n$dynCall\n")
file(GLOB_RECURSE ROUNDUP_WEB_CONTENT CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/content/*)
set_property(TARGET roundup APPEND PROPERTY LINK_DEPENDS ${ROUNDUP_WEB_CONTENT} ${ROUNDUP_WEB_PACKED_FONT})
target_link_options(roundup PRIVATE
  "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/content@/content"
  "SHELL:--preload-file ${ROUNDUP_WEB_PACKED_FONT}@${ROUNDUP_FONT_DIR}/Comfortaa-Bold.ttf"
  # A page only: no node or worker start-up code. The runtime stays up after main
  # returns into the browser's frame loop.
  -sENVIRONMENT=web -sEXIT_RUNTIME=0
  -sEXPORTED_RUNTIME_METHODS=ccall
  # SDL's web audio calls these page-side helpers; emscripten's own SDL port would
  # pull them in, a library built from Debian's source does not. A list file, since
  # their names start with $, which no layer of quoting carries to emcc intact.
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${ROUNDUP_WEB_JS_DEPS}
)
# The build is optimised for speed (-O2, tools/web/build.sh): at -Os the page's own
# work took 1.6 times as long a frame. Code that runs once (start-up, menus, content and
# save loading, the command line) is optimised for size instead, which keeps the
# download under its budget.
target_compile_options(roundup_services PRIVATE -Os)
target_compile_options(roundup_headless PRIVATE -Os)
target_compile_options(roundup_app PRIVATE -Os)
target_compile_options(roundup_platform_sdl PRIVATE -Os)
target_compile_options(roundup_platform_web PRIVATE -Os)
set(_once)
foreach(dir ui economy tutorial shell settings services)
  file(GLOB _files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/game/${dir}/*.cpp)
  list(APPEND _once ${_files})
endforeach()
foreach(file game/GameConfig game/LevelTemplates game/GameState game/GameReport core/ContentReader)
  list(APPEND _once ${PROJECT_SOURCE_DIR}/game/${file}.cpp)
endforeach()
set_source_files_properties(${_once} TARGET_DIRECTORY roundup_game PROPERTIES COMPILE_OPTIONS -Os)
