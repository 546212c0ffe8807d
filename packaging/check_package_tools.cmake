# Run by cpack before it builds the package: a Debian package without its
# Depends or its manual page is refused.
if(CPACK_REST_API_MISSING)
  message(FATAL_ERROR "Cannot build the Debian package without:${CPACK_REST_API_MISSING}. "
    "Install them with scripts/install-deps package, then configure again.")
endif()
