# The tool's sources, listed once for every build that compiles them: the
# main build and its Windows cross builds (CMakeLists.txt), the fuzz build
# (fuzz/CMakeLists.txt) and the test program's codec check
# (tests/CMakeLists.txt). Paths are relative to the project's root; a new
# file of the tool is added here.

# The system layer: one backend per platform behind src/platform/sys.h.
set(VORLEN_POSIX_SOURCES
  src/platform/posix/api.cpp
  src/platform/posix/console.cpp
  src/platform/posix/dirs.cpp
  src/platform/posix/errors.cpp
  src/platform/posix/file_time.cpp
  src/platform/posix/files.cpp
  src/platform/posix/memory.cpp
  src/platform/posix/outputs.cpp
  src/platform/posix/process.cpp
  src/platform/posix/utf.cpp)
set(VORLEN_WIN32_SOURCES
  src/platform/win32/api.cpp
  src/platform/win32/console.cpp
  src/platform/win32/dirs.cpp
  src/platform/win32/errors.cpp
  src/platform/win32/files.cpp
  src/platform/win32/memory.cpp
  src/platform/win32/outputs.cpp
  src/platform/win32/process.cpp)

# The codecs of the precompressed siblings. gzip_stream.cpp and
# brotli_stream.cpp are the stubs of a codec not built unless their
# library's definition reaches them.
set(VORLEN_CODEC_SOURCES
  src/codegen/brotli_stream.cpp
  src/codegen/codec_list.cpp
  src/codegen/compress_stream.cpp
  src/codegen/gzip_stream.cpp)

# The platform-neutral core: everything but the system layer and the entry
# point.
set(VORLEN_CORE_SOURCES
  ${VORLEN_CODEC_SOURCES}
  src/codegen/coff_object.cpp
  src/codegen/content_type.cpp
  src/codegen/data_array.cpp
  src/codegen/data_object.cpp
  src/codegen/depfile.cpp
  src/codegen/elf_object.cpp
  src/codegen/emitter.cpp
  src/codegen/fragments.cpp
  src/codegen/http_date.cpp
  src/codegen/identifiers.cpp
  src/codegen/index_text.cpp
  src/codegen/label.cpp
  src/codegen/namespaces.cpp
  src/codegen/object_format.cpp
  src/codegen/object_marker.cpp
  src/codegen/object_writer.cpp
  src/codegen/output.cpp
  src/codegen/sibling_choice.cpp
  src/codegen/siblings.cpp
  src/codegen/target_names.cpp
  src/codegen/targets.cpp
  src/codegen/text_encoding.cpp
  src/codegen/value_text.cpp
  src/codegen/value_text_avx2.cpp
  src/codegen/value_text_neon.cpp
  src/codegen/value_text_ssse3.cpp
  src/driver/long_options.cpp
  src/driver/res_builder.cpp
  src/driver/run.cpp
  src/driver/version.cpp
  src/fileio/console.cpp
  src/fileio/file_handle.cpp
  src/fileio/format.cpp
  src/memory/codec_arena.cpp
  src/memory/locked_memory.cpp
  src/walker/exclude.cpp
  src/walker/walker.cpp)

# The file that prints the tool's version; every build that compiles it
# defines VORLEN_VERSION for it (the main build: the project's version).
set(VORLEN_VERSION_SOURCE src/driver/version.cpp)

# The process entry point.
set(VORLEN_ENTRY_SOURCE src/driver/main.cpp)
