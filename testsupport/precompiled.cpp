// The target that holds the tests' precompiled headers (CMakeLists.txt): a
// library needs one source of its own.
