# The system's own code, in two static libraries:
#   halvyn_engine - engine/ and the engine-side parts of core/ (parameters, processing).
#                   Links only the engine's JUCE modules, so its tests need no display.
#   halvyn_plugin - the processor classes, presets and the UI, on top of the engine.
# The VST3 target in plugin/ adds only the module glue.

add_library(halvyn_warnings INTERFACE)
target_compile_options(halvyn_warnings INTERFACE -Wall -Wextra)

set(HALVYN_ROOT "${CMAKE_CURRENT_SOURCE_DIR}")

file(GLOB_RECURSE HALVYN_ENGINE_SOURCES CONFIGURE_DEPENDS
    "${HALVYN_ROOT}/core/parameters/*.cpp"
    "${HALVYN_ROOT}/core/processing/*.cpp"
    "${HALVYN_ROOT}/engine/*.cpp")
add_library(halvyn_engine STATIC ${HALVYN_ENGINE_SOURCES} "${HALVYN_ROOT}/cmake/empty.cpp")
target_include_directories(halvyn_engine PUBLIC "${HALVYN_ROOT}")
target_link_libraries(halvyn_engine PUBLIC halvyn_juce_engine PRIVATE halvyn_warnings)
set_target_properties(halvyn_engine PROPERTIES POSITION_INDEPENDENT_CODE TRUE)

file(GLOB_RECURSE HALVYN_PLUGIN_SOURCES CONFIGURE_DEPENDS
    "${HALVYN_ROOT}/core/plugin/*.cpp"
    "${HALVYN_ROOT}/presets/*.cpp"
    "${HALVYN_ROOT}/ui/*.cpp")
add_library(halvyn_plugin STATIC ${HALVYN_PLUGIN_SOURCES} "${HALVYN_ROOT}/cmake/empty.cpp")
target_link_libraries(halvyn_plugin PUBLIC halvyn_engine halvyn_juce_host PRIVATE halvyn_warnings)
set_target_properties(halvyn_plugin PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
