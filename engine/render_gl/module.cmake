target_sources(roundup_render_gl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/GlAtlas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlContext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlFunctions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlRenderDevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlShaders.cpp
)
