/*
 * Prints the --version text: the version string supplied by the build, then one line with the
 * codecs this build describes and the names of its object formats.
 */
#include "driver/version.h"

#include "codegen/codec_list.h"
#include "codegen/object_format.h"
#include "fileio/console.h"

// The project's version, defined by the build for this file alone.
#ifndef VORLEN_VERSION
#error "VORLEN_VERSION (the project's version) is defined by the build"
#endif

void print_version() {
    char codecs[256];
    // A failed description leaves the codec list empty rather than printing an unfilled buffer.
    if (codegen::describe_built_codecs(codecs, sizeof codecs) < 0) codecs[0] = 0;
    con::report(con::msg::progress, "vorlen %hs\n", {VORLEN_VERSION});
    con::report(con::msg::progress, "codecs: %hs; object formats: %hs\n",
                {static_cast<const char*>(codecs), codegen::object_format_names()});
}
