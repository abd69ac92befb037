/*
 * Writes the index of the generated code: the all[] array of record pointers with its all_length,
 * their extern declarations, and a sort_all function made of qsort calls. Each function fills one
 * format with tab, scope and name strings through emit_fragment or prepare, passing the two
 * failure messages through. The open text starts the array and the close text ends it, so the
 * entries belong between those two calls.
 */
#include "codegen/index_text.h"

#include "codegen/fragments.h"

namespace {

constexpr char index_open[] = "\n\t%sconst ko_resource * all[] =\n\t%s{\n";
constexpr char index_close[] = "%s\t};\n\n\t%sconst size_t all_length = ARRAYSIZE(all);\n";
// With no records the array gets a single nullptr so that it has an element, and all_length is 0
// rather than ARRAYSIZE(all), so that placeholder is never counted.
constexpr char empty_index_close[] = "%s\t\tnullptr,\n%s\t};\n\n\t%sconst size_t all_length = 0;\n";
constexpr char index_decl[] =
    "\n\t%sextern const ko_resource * all[];\n\t%sextern const size_t all_length;\n";
// The arguments are an extra tab and the ::ko_res:: qualifier (both only when nested), then the
// namespace path and the record label.
constexpr char index_entry[] = "%s\t\t&%s%s%s,\n";
constexpr char sort_open[] = "\n\tvoid sort_all()\n\t{\n";
constexpr char sort_line[] =
    "\t\tqsort(%s%sall, %s%sall_length, sizeof(*%s%sall), ko_res_compare);\n";
constexpr char sort_close[] = "\t}\n";

} // namespace

bool open_index(res_builder& b, file_handle& f, const char* tab, const char* prepare_failed,
                const char* write_failed) {
    return emit_fragment(b, f, index_open, {tab, tab}, prepare_failed, write_failed);
}

bool close_index(res_builder& b, file_handle& f, const char* tab, bool used,
                 const char* prepare_failed, const char* write_failed) {
    if (used) return emit_fragment(b, f, index_close, {tab, tab}, prepare_failed, write_failed);
    return emit_fragment(b, f, empty_index_close, {tab, tab, tab}, prepare_failed, write_failed);
}

bool declare_index(res_builder& b, file_handle& f, const char* tab, const char* prepare_failed,
                   const char* write_failed) {
    return emit_fragment(b, f, index_decl, {tab, tab}, prepare_failed, write_failed);
}

std::int32_t prepare_index_entry(res_builder& b, bool nested, const char* ns_path,
                                 const char* record_label) {
    // Only prepares the entry text and returns prepare's result; this function writes nothing to a
    // file.
    return prepare(b, index_entry,
                   {nested ? "\t" : "", nested ? "::ko_res::" : "", ns_path, record_label});
}

bool open_sort_function(res_builder& b, file_handle& f, const char* prepare_failed,
                        const char* write_failed) {
    return emit_fragment(b, f, sort_open, {}, prepare_failed, write_failed);
}

bool add_sort_call(res_builder& b, file_handle& f, const char* scope, const char* prepare_failed,
                   const char* write_failed) {
    // An empty scope drops the "::", so the call names all and all_length unqualified; a scope x
    // gives x::all.
    const char* sep = *scope ? "::" : "";
    return emit_fragment(b, f, sort_line, {scope, sep, scope, sep, scope, sep}, prepare_failed,
                         write_failed);
}

bool close_sort_function(res_builder& b, file_handle& f, const char* prepare_failed,
                         const char* write_failed) {
    return emit_fragment(b, f, sort_close, {}, prepare_failed, write_failed);
}
