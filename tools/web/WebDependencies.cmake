# The libraries of the WebAssembly build, under the same target names as the desktop
# build's Debian packages, so engine/ and game/ link them unchanged. The compiled ones
# come from tools/web/deps.sh (Debian's source packages built with emcc, cached); the
# header-only ones (GLM, nlohmann/json, the GL prototypes) are Debian's own headers.
set(ROUNDUP_WEB_DEPS "" CACHE STRING "Install prefixes of the WebAssembly libraries (printed by tools/web/deps.sh)")
if(NOT ROUNDUP_WEB_DEPS)
  message(FATAL_ERROR "ROUNDUP_WEB_DEPS is empty: build the web version with tools/web/build.sh")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${ROUNDUP_WEB_DEPS})
list(APPEND CMAKE_PREFIX_PATH ${ROUNDUP_WEB_DEPS})

function(roundup_web_prefix out name)
  foreach(p ${ROUNDUP_WEB_DEPS})
    get_filename_component(base ${p} NAME)
    if(base MATCHES "^${name}-[0-9]")  # libsdl2 must not match libsdl2-ttf
      set(${out} ${p} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no ${name} among ROUNDUP_WEB_DEPS (${ROUNDUP_WEB_DEPS})")
endfunction()

function(roundup_web_library target)
  cmake_parse_arguments(A "" "" "INCLUDES;LIBS" ${ARGN})
  add_library(${target} INTERFACE IMPORTED)
  foreach(lib ${A_LIBS})
    if(NOT EXISTS ${lib})
      message(FATAL_ERROR "${target}: ${lib} is missing; rerun tools/web/deps.sh")
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${A_INCLUDES}"
                                             INTERFACE_LINK_LIBRARIES "${A_LIBS}")
endfunction()

# SDL's own includes: the emscripten sysroot carries old SDL 1 headers under the same names.
roundup_web_prefix(SDL2_PREFIX libsdl2)
roundup_web_library(SDL2::SDL2 INCLUDES ${SDL2_PREFIX}/include/SDL2 LIBS ${SDL2_PREFIX}/lib/libSDL2.a)

roundup_web_prefix(ZLIB_PREFIX zlib)
roundup_web_prefix(FREETYPE_PREFIX freetype)
roundup_web_prefix(SDL2TTF_PREFIX libsdl2-ttf)
roundup_web_library(PkgConfig::SDL2TTF INCLUDES ${SDL2TTF_PREFIX}/include/SDL2
  LIBS ${SDL2TTF_PREFIX}/lib/libSDL2_ttf.a ${FREETYPE_PREFIX}/lib/libfreetype.a ${ZLIB_PREFIX}/lib/libz.a)

roundup_web_prefix(PNG_PREFIX libpng1.6)
roundup_web_library(PkgConfig::PNG INCLUDES ${PNG_PREFIX}/include
  LIBS ${PNG_PREFIX}/lib/libpng16.a ${ZLIB_PREFIX}/lib/libz.a)

# Single precision, like Debian's "bullet" module on the desktop.
roundup_web_prefix(BULLET_PREFIX bullet)
roundup_web_library(PkgConfig::BULLET INCLUDES ${BULLET_PREFIX}/include/bullet
  LIBS ${BULLET_PREFIX}/lib/libBulletDynamics.a ${BULLET_PREFIX}/lib/libBulletCollision.a
       ${BULLET_PREFIX}/lib/libLinearMath.a)

# WebGL2 comes with emcc's link flags (engine/platform_web); nothing to link here.
add_library(OpenGL::GL INTERFACE IMPORTED)

# Header-only parts: only their own folders of Debian's headers, never /usr/include
# itself (its C library headers would shadow the emscripten sysroot's).
set(ROUNDUP_WEB_HEADERS ${CMAKE_BINARY_DIR}/web-headers)
file(MAKE_DIRECTORY ${ROUNDUP_WEB_HEADERS}/GL)
foreach(dir glm nlohmann)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing; run tools/install-deps.sh")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${ROUNDUP_WEB_HEADERS}/${dir} SYMBOLIC)
endforeach()
# The GL 3.3 core prototypes the renderer's loader names its entry points with; every
# one it loads also exists in WebGL2.
file(CREATE_LINK /usr/include/GL/glcorearb.h ${ROUNDUP_WEB_HEADERS}/GL/glcorearb.h SYMBOLIC)
# C++20 library parts emcc's libc++ 13 lacks under their standard names.
# clang 14 takes the coroutine names from std, with a warning per coroutine that they
# came from std::experimental.
add_compile_options(-Wno-deprecated-experimental-coroutine)
foreach(header coroutine charconv)
  file(CREATE_LINK ${CMAKE_CURRENT_LIST_DIR}/compat/${header} ${ROUNDUP_WEB_HEADERS}/${header} SYMBOLIC)
endforeach()
roundup_web_library(glm::glm INCLUDES ${ROUNDUP_WEB_HEADERS})
roundup_web_library(nlohmann_json::nlohmann_json INCLUDES ${ROUNDUP_WEB_HEADERS})

if(ROUNDUP_TESTS OR ROUNDUP_BENCH)
  message(FATAL_ERROR "the web build has no tests or benchmarks: configure with -DROUNDUP_TESTS=OFF -DROUNDUP_BENCH=OFF")
endif()
