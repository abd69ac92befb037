# precompressed_site(<variable> <site directory>)
#
# Makes the copy of a site that the example server embeds: every file of
# <site directory> with its modification time, and beside each text file
# (HTML, CSS, JavaScript, JSON, SVG, plain text) the precompressed siblings
# the server negotiates: X.gz (gzip -9 -n, which stores no name and no time,
# so every build writes the same bytes) and X.br (brotli -q 11). A sibling
# is kept only when it is at least a tenth smaller than its file; it has the
# file's modification time, so it is served with the file's date. Sets
# <variable> to the copy, in the current binary directory under the site's
# own name.
#
# The copy is made when CMake configures. Every file of the site and the
# listing of its tree are configure dependencies, so a build after a file
# is added, edited or removed configures again and makes the copy anew
# before the embedding step looks at it.
#
# brotli is optional (Debian: brotli): without it the copy has gzip
# siblings only, and configuring says so.

function(precompressed_site variable source)
  cmake_path(GET source FILENAME name)
  set(copy "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  find_program(PRECOMPRESS_GZIP gzip DOC "gzip, for the example site's .gz siblings")
  find_program(PRECOMPRESS_BROTLI brotli DOC "brotli, for the example site's .br siblings")
  set(codings "")
  if(PRECOMPRESS_GZIP)
    list(APPEND codings gzip)
  endif()
  if(PRECOMPRESS_BROTLI)
    list(APPEND codings br)
  else()
    message(STATUS "examples/server: the site gets no .br siblings: brotli not found "
                   "(Debian: brotli)")
  endif()

  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE "${source}"
       "${source}/*")
  file(REMOVE_RECURSE "${copy}")
  foreach(file IN LISTS files)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}/${file}")
    cmake_path(GET file PARENT_PATH dir)
    # file(COPY) keeps the modification time.
    file(COPY "${source}/${file}" DESTINATION "${copy}/${dir}")
    if(NOT file MATCHES "\\.(html|htm|css|js|json|svg|txt)$")
      continue()
    endif()
    file(SIZE "${copy}/${file}" size)
    foreach(coding IN LISTS codings)
      # Both tools keep the file they compress, and give what they write its
      # modification time.
      if(coding STREQUAL "gzip")
        set(sibling "${copy}/${file}.gz")
        set(command "${PRECOMPRESS_GZIP}" -9 -n -k -f "${copy}/${file}")
      else()
        set(sibling "${copy}/${file}.br")
        set(command "${PRECOMPRESS_BROTLI}" -q 11 -k -f "${copy}/${file}")
      endif()
      execute_process(COMMAND ${command} RESULT_VARIABLE failed ERROR_VARIABLE error)
      if(failed)
        message(FATAL_ERROR "precompressed_site: ${command} failed: ${failed} ${error}")
      endif()
      file(SIZE "${sibling}" sibling_size)
      math(EXPR gain_tenfold "(${size} - ${sibling_size}) * 10")
      if(gain_tenfold LESS size)
        file(REMOVE "${sibling}")
      endif()
    endforeach()
  endforeach()
  set(${variable} "${copy}" PARENT_SCOPE)
endfunction()
