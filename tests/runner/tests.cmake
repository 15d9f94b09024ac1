# The PNG tests decode the writer's output with stb_image.
target_link_libraries(test_runner PRIVATE stb)
