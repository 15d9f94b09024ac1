# SDL2, stb and Dear ImGui as plain targets.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
add_library(sdl2 INTERFACE)
target_link_libraries(sdl2 INTERFACE PkgConfig::SDL2)

find_package(OpenGL REQUIRED COMPONENTS OpenGL)

# stb_image and stb_image_write: one implementation unit.
find_path(STB_INCLUDE_DIR stb_image.h PATHS /usr/include/stb REQUIRED)
add_library(stb STATIC ${CMAKE_SOURCE_DIR}/cmake/stb_impl.c)
target_include_directories(stb SYSTEM PUBLIC ${STB_INCLUDE_DIR})
# stb_image_write's JPEG bit writer shifts bits into the sign of an int; the
# unit is not the project's code, so UBSan leaves that one check out here.
if(CYC_SANITIZE)
  target_compile_options(stb PRIVATE -fno-sanitize=shift-base)
endif()

set(IMGUI_DIR ${CMAKE_SOURCE_DIR}/third_party/imgui CACHE PATH "Dear ImGui source folder")
if(NOT EXISTS ${IMGUI_DIR}/imgui.h)
  message(FATAL_ERROR "Dear ImGui not found in ${IMGUI_DIR}: run scripts/setup")
endif()
add_library(imgui STATIC
  ${IMGUI_DIR}/imgui.cpp
  ${IMGUI_DIR}/imgui_draw.cpp
  ${IMGUI_DIR}/imgui_tables.cpp
  ${IMGUI_DIR}/imgui_widgets.cpp
  ${IMGUI_DIR}/imgui_demo.cpp
  ${IMGUI_DIR}/backends/imgui_impl_sdl2.cpp
  ${IMGUI_DIR}/backends/imgui_impl_opengl3.cpp
  ${IMGUI_DIR}/backends/imgui_impl_sdlrenderer2.cpp
  ${CMAKE_SOURCE_DIR}/cmake/imgui/imgui_test_hooks.cpp)
target_include_directories(imgui SYSTEM PUBLIC ${IMGUI_DIR} ${IMGUI_DIR}/backends)
target_include_directories(imgui PUBLIC ${CMAKE_SOURCE_DIR}/cmake/imgui)
# 32-bit ImWchar for code points above U+FFFF; 16-bit draw indices (the default).
target_compile_definitions(imgui PUBLIC IMGUI_USE_WCHAR32)
# Item hooks for the page tests: the GUI calls them only while a context's
# TestEngineHookItems is set; imgui_test_hooks.cpp holds the idle ones.
target_compile_definitions(imgui PUBLIC IMGUI_ENABLE_TEST_ENGINE)
target_compile_options(imgui PRIVATE -w)
target_link_libraries(imgui PUBLIC sdl2 OpenGL::OpenGL ${CMAKE_DL_LIBS})
