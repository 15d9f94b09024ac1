# The job tests run their worker threads against the instrumented model.
if(CYC_TSAN)
  target_compile_options(test_launcher_model PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
endif()
