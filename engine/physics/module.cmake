target_sources(roundup_physics PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PhysicsComponents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PhysicsQuery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PhysicsWorld.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TriangleBvh.cpp
)
