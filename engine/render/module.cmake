target_sources(roundup_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Mesh.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Material.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RenderDevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NullRenderDevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlFunctions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlAtlas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlRenderDevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlShaders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlContext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Png.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextRenderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProceduralSprites.cpp
)
