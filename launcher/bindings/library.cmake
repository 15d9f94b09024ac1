# The bindings edit the model's fields and write through the runner's atomic
# writer (reached through the model); key and controller names come from
# SDL2's name tables, which need no SDL_Init.
target_link_libraries(${name} PUBLIC launcher_model cyc_runner_io sdl2)
