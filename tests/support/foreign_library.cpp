// A library that only bears another's name: the real host's libvirel.so.1,
// or a libQt5Core.so.5 left in a working directory, as far as the dynamic
// linker can tell. Loaded in the runner's place, it leaves every symbol the
// runner needs undefined.
extern "C" int foreign_library() { return 1; }
