# The test doubles (a memory port, a recording port, scripted keys, a sink that captures the
# batch face's text): used by the unit tests and the fuzz targets, never by the program.
set(VEMKO_DOUBLES
    ${CMAKE_SOURCE_DIR}/tests/support/capture_sink.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/memory_port.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/recording_port.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/scripted_keys.cpp)
add_library(vemko_doubles STATIC ${VEMKO_DOUBLES})
target_include_directories(vemko_doubles PUBLIC ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(vemko_doubles PUBLIC vemko_core)
