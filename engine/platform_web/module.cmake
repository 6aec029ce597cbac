# Browser back-ends of the platform services and the page's frame loop: the
# WebAssembly build only (tools/web/build.sh). Native builds get nothing from here.
if(EMSCRIPTEN)
  target_sources(roundup_platform_web PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/WebHost.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WebPlatform.cpp
  )
  # WebGL2 only (the renderer's GLES 3.0 subset); memory grows with the scene.
  target_link_options(roundup_platform_web INTERFACE
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
    # The renderer uses WebGL2's core only; enabling every extension the browser offers
    # costs tens of milliseconds before the first frame.
    -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0
  )
endif()
