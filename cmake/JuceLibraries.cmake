# The JUCE modules this project uses, compiled once into two static libraries that
# the plug-in, the tools and the tests all link:
#   halvyn_juce_engine - juce_core and juce_audio_basics: all the engine may see. Its
#                        include folder holds only those two modules, so an engine file
#                        that includes a GUI or plug-in header does not compile.
#   halvyn_juce_host   - the GUI, data-structure, audio-format and plug-in modules,
#                        with VST3 hosting on so that the test host and the
#                        integration tests load the module as a DAW would.
# Debian's JUCE does not bundle its third-party libraries; they are linked from the
# system below, by name, so a fresh machine builds with nothing edited by hand. On Linux
# pkg-config names them; the Windows build (MinGW-w64, see MingwW64.cmake) finds zlib,
# libpng and libjpeg built for Windows and links the Windows libraries JUCE's modules use.

find_package(Threads REQUIRED)
if(WIN32)
    # The static zlib, so that the module needs no zlib DLL beside it.
    set(ZLIB_USE_STATIC_LIBS ON)
    find_package(ZLIB REQUIRED)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(HALVYN_SYSLIBS_CORE REQUIRED IMPORTED_TARGET libcurl zlib)
endif()

set(HALVYN_JUCE_ENGINE_MODULES juce_core juce_audio_basics)
set(HALVYN_JUCE_HOST_MODULES
    juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_formats juce_audio_processors)

# Settings every translation unit that includes JUCE must agree on.
add_library(halvyn_juce_settings INTERFACE)
target_compile_features(halvyn_juce_settings INTERFACE cxx_std_17)
target_compile_definitions(halvyn_juce_settings INTERFACE
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_VST=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_AU=0
    JUCE_PLUGINHOST_ARA=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
if(WIN32)
    # Windows has no system FLAC or Vorbis to link: samples dropped there are WAV or AIFF.
    target_compile_definitions(halvyn_juce_settings INTERFACE JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)
else()
    target_compile_definitions(halvyn_juce_settings INTERFACE JUCE_USE_CURL=1 JUCE_LOAD_CURL_SYMBOLS_LAZILY=0)
endif()
if(MINGW)
    # JUCE's larger modules have more sections than a plain COFF object file can hold.
    target_compile_options(halvyn_juce_settings INTERFACE -Wa,-mbig-obj)
endif()
if(HALVYN_SANITIZE)
    # Assertions stay on in the sanitizer build, and a failed one stops the process, so
    # a broken invariant fails the test that broke it.
    target_compile_definitions(halvyn_juce_settings INTERFACE DEBUG=1 _DEBUG=1)
    target_compile_options(halvyn_juce_settings INTERFACE
        "SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/StopOnAssertion.h")
else()
    target_compile_definitions(halvyn_juce_settings INTERFACE
        $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)
endif()

function(_halvyn_add_juce_library name)
    set(_sources "")
    set(_available "")
    foreach(_module IN LISTS ARGN)
        file(GLOB _module_sources "${JUCE_MODULES_DIR}/${_module}/${_module}*.cpp")
        list(APPEND _sources ${_module_sources})
        list(APPEND _available JUCE_MODULE_AVAILABLE_${_module}=1)
    endforeach()
    add_library(${name} STATIC ${_sources})
    target_link_libraries(${name} PUBLIC halvyn_juce_settings)
    target_compile_definitions(${name} PUBLIC ${_available})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
    # JUCE's own warnings are not ours to fix.
    target_compile_options(${name} PRIVATE -w)
endfunction()

# The engine's modules, staged on their own so that nothing else is on its include path.
set(HALVYN_JUCE_ENGINE_INCLUDE "${CMAKE_BINARY_DIR}/juce-engine-modules")
file(MAKE_DIRECTORY "${HALVYN_JUCE_ENGINE_INCLUDE}")
foreach(_module IN LISTS HALVYN_JUCE_ENGINE_MODULES)
    file(CREATE_LINK "${JUCE_MODULES_DIR}/${_module}" "${HALVYN_JUCE_ENGINE_INCLUDE}/${_module}" SYMBOLIC)
endforeach()

_halvyn_add_juce_library(halvyn_juce_engine ${HALVYN_JUCE_ENGINE_MODULES})
target_include_directories(halvyn_juce_engine SYSTEM PUBLIC "${HALVYN_JUCE_ENGINE_INCLUDE}")
if(WIN32)
    # The Windows libraries juce_core names for MinGW.
    target_link_libraries(halvyn_juce_engine PUBLIC
        ZLIB::ZLIB Threads::Threads
        uuid wsock32 wininet version ole32 ws2_32 oleaut32 imm32 comdlg32 shlwapi rpcrt4 winmm)
else()
    target_link_libraries(halvyn_juce_engine PUBLIC
        PkgConfig::HALVYN_SYSLIBS_CORE Threads::Threads ${CMAKE_DL_LIBS} rt)
endif()

if(HALVYN_BUILD_PLUGIN)
    _halvyn_add_juce_library(halvyn_juce_host ${HALVYN_JUCE_HOST_MODULES})
    target_include_directories(halvyn_juce_host SYSTEM PUBLIC
        "${JUCE_MODULES_DIR}"
        "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
    target_link_libraries(halvyn_juce_host PUBLIC halvyn_juce_engine)

    if(WIN32)
        find_package(PNG REQUIRED)
        find_package(JPEG REQUIRED)
        # Ahead of libjpeg's own headers: JUCE reads them inside a namespace of its own,
        # where libjpeg-turbo's Windows `boolean` must be visible too.
        target_include_directories(halvyn_juce_host BEFORE PRIVATE "${CMAKE_CURRENT_LIST_DIR}/windows")
        target_link_libraries(halvyn_juce_host PUBLIC PNG::PNG JPEG::JPEG dxgi)
    else()
        pkg_check_modules(HALVYN_SYSLIBS_GUI REQUIRED IMPORTED_TARGET
            freetype2 fontconfig alsa x11 xext xinerama xrandr xcursor xcomposite xrender
            libpng libjpeg flac vorbis vorbisenc vorbisfile ogg)
        target_link_libraries(halvyn_juce_host PUBLIC PkgConfig::HALVYN_SYSLIBS_GUI)
    endif()
endif()
