// Built into every test program: leak reports from system client libraries that keep their
// allocations until exit (D-Bus, GL, X11, fontconfig) are not ours to fix. Only sanitizer
// builds read this.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libGLdispatch.so\n"
         "leak:swrast_dri.so\n"
         "leak:libgallium\n"
         "leak:libLLVM\n"
         "leak:libX11.so\n"
         "leak:libfontconfig.so\n";
}
