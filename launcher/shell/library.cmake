# The shell draws with Dear ImGui over SDL2 and OpenGL, writes its files
# through the runner's atomic writer and encodes screenshots with the shared
# stb unit; its own decoder unit is stb_image limited to PNG, JPEG and TGA.
target_link_libraries(${name} PUBLIC launcher_model launcher_bindings imgui sdl2 OpenGL::OpenGL stb cyc_runner_io ${CMAKE_DL_LIBS})
set_source_files_properties(${CMAKE_SOURCE_DIR}/${dir}/image_decode.c TARGET_DIRECTORY ${name}
                            PROPERTIES COMPILE_OPTIONS "-w")
