# The scripted run_window stands in for the launcher shell: compiled into
# the test binary, and a library the demo's window program links instead of
# the shell.
add_library(launcher_scripted STATIC ${CMAKE_CURRENT_LIST_DIR}/scripted/scripted_launcher.cpp)
target_include_directories(launcher_scripted PUBLIC ${CMAKE_CURRENT_LIST_DIR}/scripted)
target_link_libraries(launcher_scripted PUBLIC launcher_model)

# The build constants of the demo as the generator writes them for the
# product: the host entry reads the title and the ROM digest from them.
set(_unit_dir ${CMAKE_BINARY_DIR}/generated/launcher_host)
file(MAKE_DIRECTORY ${_unit_dir})
add_custom_command(OUTPUT ${_unit_dir}/demo_build.cpp
  COMMAND cyc-gamegen --rom ${CYC_FIXTURE_DIR}/demo.nes --toml ${CMAKE_SOURCE_DIR}/game/game.toml
          --out ${_unit_dir}/demo_build.cpp
  DEPENDS cyc-gamegen fixture_demo ${CMAKE_SOURCE_DIR}/game/game.toml
  COMMENT "cyc-gamegen demo for test_launcher_host"
  VERBATIM)
target_sources(test_launcher_host PRIVATE ${_unit_dir}/demo_build.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/scripted/scripted_launcher.cpp)
target_include_directories(test_launcher_host PRIVATE ${CMAKE_CURRENT_LIST_DIR}/scripted)

# The demo's window program with the scripted launcher (interpreted).
cyc_add_game(cyc-launcher-demo ROM ${CYC_FIXTURE_DIR}/demo.nes TOML ${CMAKE_SOURCE_DIR}/game/game.toml
             DEPENDS fixture_demo LAUNCHER launcher_scripted)
add_dependencies(test_launcher_host cyc-launcher-demo cyc-gamegen)
target_compile_definitions(test_launcher_host PRIVATE
  CYC_GAMEGEN_EXE="$<TARGET_FILE:cyc-gamegen>" LAUNCHER_DEMO_EXE="$<TARGET_FILE:cyc-launcher-demo>")

# The product with the real launcher shell, driven by the launcher's
# automation script under Xvfb.
add_dependencies(test_launcher_host ${GAME_NAME})
target_compile_definitions(test_launcher_host PRIVATE PRODUCT_EXE="$<TARGET_FILE:${GAME_NAME}>")
# The journey tests share the window tests' desktop helper (pictures.h: stb_image).
target_link_libraries(test_launcher_host PRIVATE stb)
