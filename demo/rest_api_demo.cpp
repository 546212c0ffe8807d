// The demonstration program: its entry point is the one librest_api.so exports.
