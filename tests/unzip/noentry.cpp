// A shared library with none of unzip32's entry points: the driver must
// report a missing entry point when it finds this under unzip32's name.
extern "C" __attribute__((visibility("default"))) int qfNotTheUnzipLibrary()
{
    return 42;
}
