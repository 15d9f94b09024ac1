# test_native runs on the exerciser fixture translated into native chunks:
# its page tables replace the empty ones for this binary only.
cyc_add_native_code(test_native
  ROM ${CYC_FIXTURE_DIR}/native_ops.nes PRG_PAGES 8
  OUT ${CMAKE_BINARY_DIR}/generated/native_ops
  DEPENDS fixture_native_ops
  OPT -O1)
