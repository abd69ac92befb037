// The text of the indexes and of sort_all. Every top-level directory gets an
// array `all` of pointers to the records below it and a constant
// `all_length`, declared in DST.h; the root index lists the files embedded
// at the root. sort_all sorts each index with one qsort call. The formats
// are defined here once, for the root index and the namespace indexes
// alike.
//
// tab: "\t" for the index of a top-level namespace, "" for the root index.
// Each writer formats its fragment and writes it to f; on failure it prints
// prepare_failed (with the format text) or write_failed (with the prepared
// text) and returns false.
#pragma once

#include <cstdint>

#include "driver/res_builder.h"

bool open_index(res_builder& b, file_handle& f, const char* tab, const char* prepare_failed,
                const char* write_failed);
// Writes the closing of an index array to f: with the entries it received,
// or, when it received none, one null pointer and a length of 0, so that
// every index the generated code names is defined.
bool close_index(res_builder& b, file_handle& f, const char* tab, bool used,
                 const char* prepare_failed, const char* write_failed);
// The declarations of an index in DST.h.
bool declare_index(res_builder& b, file_handle& f, const char* tab, const char* prepare_failed,
                   const char* write_failed);

// Prepares the index entry of a record into out_buf (see prepare()): nested
// entries, inside a top-level namespace, are qualified from the global
// scope, as a directory named like its parent (www/www) would otherwise
// capture the name. ns_path ends with "::" or is empty.
std::int32_t prepare_index_entry(res_builder& b, bool nested, const char* ns_path,
                                 const char* record_label);

// The opening and closing of the body of sort_all, and its call for one
// index: scope is the top-level namespace's name, or "" for the root index.
bool open_sort_function(res_builder& b, file_handle& f, const char* prepare_failed,
                        const char* write_failed);
bool add_sort_call(res_builder& b, file_handle& f, const char* scope, const char* prepare_failed,
                   const char* write_failed);
bool close_sort_function(res_builder& b, file_handle& f, const char* prepare_failed,
                         const char* write_failed);
