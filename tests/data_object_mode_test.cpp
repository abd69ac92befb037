// Runs with --data-object: the data arrays go into an object file beside
// the target, in every format, and DST.cpp declares them; the records, the
// indexes and the header are those of text mode. The object is a target
// like the pair: guarded, kept when unchanged, never embedded, replaced
// only when the whole output was written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "support/data_object.h"
#include "support/harness.h"
#include "support/object_reader.h"

namespace {

namespace fs = std::filesystem;
using codegen::object_format;

constexpr long long june_2022 = 1654073377; // Wed, 01 Jun 2022 08:49:37 GMT

// A directory with a file and a nested directory, and at the root a file
// of nine bytes and an empty one.
void make_tree(const fs::path& d) {
    test::write_file(d / "web/a.txt", "ABCDEFGH");
    test::write_file(d / "web/css/b.css", "x");
    test::write_file(d / "nine.bin", "123456789");
    test::write_file(d / "empty.txt", "");
    test::set_all_mtimes(d, june_2022);
}

const std::vector<std::string> tree_sources = {"web", "nine.bin", "empty.txt"};

std::vector<std::string> args_of(std::vector<std::string> front,
                                 const std::vector<std::string>& sources = tree_sources) {
    front.insert(front.end(), sources.begin(), sources.end());
    return front;
}

// The arrays of the tree as the object holds them, in the order of the run.
std::vector<test::test_array> tree_arrays(const std::string& prefix) {
    return {{prefix + "web_a_txt", "ABCDEFGH"},
            {prefix + "web_css_b_css", "x"},
            {prefix + "nine_bin", "123456789"},
            {prefix + "empty_txt", ""}};
}

// The object file at p, as its format's rules lay it out.
test::object_file object_in(const fs::path& p) {
    return test::read_object(test::read_file(p));
}

// The part of DST.cpp after the data namespace: records, indexes, sort_all.
std::string records_part(const std::string& cpp) {
    std::size_t at = cpp.find("}\n\n\nnamespace ko_res\n{\n");
    return at == std::string::npos ? "<no ko_res namespace>" : cpp.substr(at);
}

TEST(data_object_mode, the_source_declares_the_arrays_and_the_records_are_those_of_text_mode) {
    test::temp_dir text, object;
    make_tree(text.path());
    make_tree(object.path());
    test::run_result t, o;
    {
        test::scoped_cwd cwd(text.path());
        t = test::run_in_process(args_of({"out.cpp"}));
    }
    {
        test::scoped_cwd cwd(object.path());
        o = test::run_in_process(args_of({"--data-object=elf64-x86-64", "out.cpp"}));
    }
    ASSERT_EQ(t.exit_code, 0) << t.out;
    ASSERT_EQ(o.exit_code, 0) << o.out;

    const std::string cpp = test::read_file(object / "out.cpp");
    EXPECT_EQ(
        cpp.substr(0, cpp.find("}\n\n\nnamespace ko_res\n{\n")),
        "#include \"pch.h\"\n\n\n"
        "namespace ko_res_data\n{\n"
        "\tnamespace ko_res_path { static const char web_a_txt[] = \"/web/a.txt\"; }\n"
        "\textern \"C\" const uint64_t vorlen_out_web_a_txt[1];\n"
        "\tstatic constexpr const uint64_t (&web_a_txt)[1] = vorlen_out_web_a_txt;\n\n"
        "\tnamespace ko_res_path { static const char web_css_b_css[] = \"/web/css/b.css\"; }\n"
        "\textern \"C\" const uint64_t vorlen_out_web_css_b_css[1];\n"
        "\tstatic constexpr const uint64_t (&web_css_b_css)[1] = "
        "vorlen_out_web_css_b_css;\n\n"
        "\tnamespace ko_res_path { static const char nine_bin[] = \"/nine.bin\"; }\n"
        "\textern \"C\" const uint64_t vorlen_out_nine_bin[2];\n"
        "\tstatic constexpr const uint64_t (&nine_bin)[2] = vorlen_out_nine_bin;\n\n"
        // An empty file: one zero value, as in text mode.
        "\tnamespace ko_res_path { static const char empty_txt[] = \"/empty.txt\"; }\n"
        "\textern \"C\" const uint64_t vorlen_out_empty_txt[1];\n"
        "\tstatic constexpr const uint64_t (&empty_txt)[1] = vorlen_out_empty_txt;\n\n");
    // From the records on, and the whole header, as text mode writes them:
    // the golden texts of text mode describe both.
    EXPECT_EQ(records_part(cpp), records_part(test::read_file(text / "out.cpp")));
    EXPECT_NE(
        records_part(cpp).find("\t\t\treinterpret_cast<const char *>(ko_res_data::web_a_txt),"),
        std::string::npos);
    EXPECT_EQ(test::read_file(object / "out.h"), test::read_file(text / "out.h"));

    // The listing names the object and the writer's staging file too.
    EXPECT_EQ(o.out, ":: resource builder for tavrix  2022-05-31\n\n"
                     "<out.cpp>  \n<out.h>  \n<out.o>  \n"
                     "<out.1.tmp>\n<out.2.tmp>\n<out.3.tmp>\n<out.4.tmp>\n<out.5.tmp>\n\n"
                     "[web]\n\n"
                     "[web/*]\n web/a.txt\n\n"
                     "[web/css/*]\n web/css/b.css\n\n"
                     "[nine.bin]\n nine.bin\n\n"
                     "[empty.txt]\n empty.txt\n\n"
                     "\n[finished]\n");
    EXPECT_EQ(
        test::names_in(object.path()),
        (std::vector<std::string>{"empty.txt", "nine.bin", "out.cpp", "out.h", "out.o", "web"}));
}

struct format_case {
    object_format format;
    const char* file; // the object's name for the target out.cpp
    bool elf;
    std::uint16_t machine;
    const char* symbol_lead; // what the C names' symbols begin with
};

class data_object_formats : public testing::TestWithParam<format_case> {};

TEST_P(data_object_formats, the_object_holds_every_file_under_its_prefixed_symbol) {
    const format_case& c = GetParam();
    test::temp_dir dir;
    make_tree(dir.path());
    test::scoped_cwd cwd(dir.path());
    std::string option = std::string("--data-object=") + codegen::object_format_name(c.format);
    test::run_result r = test::run_in_process(args_of({option, "-q", "out.cpp"}));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(
        test::names_in(dir.path()),
        (std::vector<std::string>{"empty.txt", "nine.bin", "out.cpp", "out.h", c.file, "web"}));

    test::object_file obj = object_in(dir / c.file);
    ASSERT_EQ(obj.error, "");
    EXPECT_EQ(obj.elf, c.elf);
    EXPECT_EQ(obj.machine, c.machine);
    std::vector<test::test_array> arrays = tree_arrays("vorlen_out_");
    const test::object_section* data = obj.section(c.elf ? ".rodata" : ".rdata");
    ASSERT_NE(data, nullptr);
    // Each file's bytes, zero-padded to a multiple of 8 (8 zeros for the
    // empty one), at its place.
    EXPECT_EQ(data->bytes, test::expected_section(arrays));
    std::vector<std::uint64_t> offsets = test::expected_offsets(arrays);
    for (std::size_t i = 0; i < arrays.size(); ++i) {
        const test::object_symbol* s = obj.symbol(c.symbol_lead + arrays[i].name);
        ASSERT_NE(s, nullptr) << arrays[i].name;
        EXPECT_EQ(s->value, offsets[i]) << arrays[i].name;
        if (c.elf) {
            EXPECT_EQ(s->size, test::padded_size(arrays[i].bytes.size())) << arrays[i].name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    data_object_mode, data_object_formats,
    testing::Values(format_case{object_format::elf64_x86_64, "out.o", true, 62, ""},
                    format_case{object_format::elf64_aarch64, "out.o", true, 183, ""},
                    format_case{object_format::coff_x86_64, "out.obj", false, 0x8664, ""},
                    // 32-bit Windows decorates C names with an underscore.
                    format_case{object_format::coff_i386, "out.obj", false, 0x14c, "_"}),
    [](const testing::TestParamInfo<format_case>& i) {
        std::string name = codegen::object_format_name(i.param.format);
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// The text of DST.cpp does not depend on the format, nor on -b: the object
// holds the files' bytes, not numbers.
TEST(data_object_mode, big_endian_words_write_the_same_object_and_pair) {
    test::temp_dir dir;
    make_tree(dir.path());
    test::write_file(dir / "random.bin", test::random_bytes(5003, 4));
    test::set_all_mtimes(dir.path(), june_2022);
    test::scoped_cwd cwd(dir.path());
    std::vector<std::string> sources = tree_sources;
    sources.push_back("random.bin");
    std::string cpp, h, obj;
    for (const char* f : {"elf64-x86-64", "coff-i386"}) {
        for (bool big : {false, true}) {
            std::vector<std::string> front = {std::string("--data-object=") + f, "-q"};
            if (big) front.push_back("-b");
            front.push_back("out.cpp");
            ASSERT_EQ(test::run_in_process(args_of(front, sources)).exit_code, 0) << f << big;
            std::string file = f[0] == 'e' ? "out.o" : "out.obj";
            if (cpp.empty()) {
                cpp = test::read_file(dir / "out.cpp");
                h = test::read_file(dir / "out.h");
            }
            EXPECT_EQ(test::read_file(dir / "out.cpp"), cpp) << f << big;
            EXPECT_EQ(test::read_file(dir / "out.h"), h) << f << big;
            if (!big) {
                obj = test::read_file(dir / file);
                continue;
            }
            EXPECT_EQ(test::read_file(dir / file), obj) << f;
        }
    }
    test::object_file o = object_in(dir / "out.o");
    ASSERT_EQ(o.error, "");
    std::string random = test::random_bytes(5003, 4);
    EXPECT_NE(o.section(".rodata")->bytes.find(random), std::string::npos);
}

// --------------------------------------------------- the object as a target

const std::vector<std::string> object_run = {"--data-object=elf64-x86-64", "-q", "out.cpp"};

TEST(data_object_mode, an_unchanged_object_is_kept_and_a_changed_asset_replaces_only_the_object) {
    test::temp_dir dir;
    make_tree(dir.path());
    test::scoped_cwd cwd(dir.path());
    ASSERT_EQ(test::run_in_process(args_of(object_run)).exit_code, 0);
    const test::file_stamp cpp = test::stamp_of(dir / "out.cpp"), h = test::stamp_of(dir / "out.h"),
                           obj = test::stamp_of(dir / "out.o");

    test::run_result again = test::run_in_process(args_of(object_run));
    EXPECT_EQ(again.exit_code, 0) << again.out;
    EXPECT_TRUE(test::stamp_of(dir / "out.cpp") == cpp);
    EXPECT_TRUE(test::stamp_of(dir / "out.h") == h);
    EXPECT_TRUE(test::stamp_of(dir / "out.o") == obj);

    // Other bytes of the same size and time: the records, which hold sizes
    // and dates, are the same; only the object changes.
    test::write_file(dir / "web/a.txt", "abcdefgh");
    test::set_mtime(dir / "web/a.txt", june_2022);
    ASSERT_EQ(test::run_in_process(args_of(object_run)).exit_code, 0);
    EXPECT_TRUE(test::stamp_of(dir / "out.cpp") == cpp);
    EXPECT_TRUE(test::stamp_of(dir / "out.h") == h);
    EXPECT_FALSE(test::stamp_of(dir / "out.o") == obj);
    test::object_file o = object_in(dir / "out.o");
    ASSERT_EQ(o.error, "");
    EXPECT_EQ(o.section(".rodata")->bytes.substr(0, 8), "abcdefgh");
}

// The object of an earlier run, handed in again by a walk or by name, is
// left out without a word, as the run's own new files are.
TEST(data_object_mode, the_object_and_the_staging_files_are_never_embedded) {
    test::temp_dir dir;
    test::write_file(dir / "a.txt", "a");
    test::scoped_cwd cwd(dir.path());
    ASSERT_EQ(test::run_in_process({"--data-object=coff-x86-64", "-q", "out.cpp", "."}).exit_code,
              0);
    for (std::vector<std::string> sources :
         {std::vector<std::string>{"."}, {"*"}, {"a.txt", "out.obj", "out.cpp"}}) {
        test::run_result r =
            test::run_in_process(args_of({"--data-object=coff-x86-64", "-q", "out.cpp"}, sources));
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_EQ(r.out, "");
        std::string h = test::read_file(dir / "out.h");
        EXPECT_NE(h.find("extern const ko_resource a_txt;"), std::string::npos) << h;
        EXPECT_EQ(h.find("out_"), std::string::npos) << h;
    }
}

struct guard_case {
    const char* name;
    std::string existing; // what out.o holds before the run
    bool refused;
};

class data_object_guard : public testing::TestWithParam<guard_case> {};

// An existing object is overwritten only when this tool wrote it (in any
// format): a program's own object that happens to bear the name is refused
// before anything is written.
TEST_P(data_object_guard, overwrites_only_an_object_of_its_own) {
    test::temp_dir dir;
    test::write_file(dir / "a.txt", "a");
    test::write_file(dir / "out.o", GetParam().existing);
    test::scoped_cwd cwd(dir.path());
    test::run_result r =
        test::run_in_process({"--data-object=elf64-x86-64", "-q", "out.cpp", "a.txt"});
    if (!GetParam().refused) {
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_EQ(object_in(dir / "out.o").error, "");
        return;
    }
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_EQ(r.out, "refusing to overwrite [out.o]: not written by vorlen\n\n[FAILED]\n\n");
    EXPECT_EQ(test::read_file(dir / "out.o"), GetParam().existing);
    EXPECT_EQ(test::names_in(dir.path()), (std::vector<std::string>{"a.txt", "out.o"}));
}

// A data object of another format, as the writer makes it.
std::string object_of(object_format f) {
    test::temp_dir dir;
    EXPECT_EQ(test::write_test_object(dir / "x.o", f, {{"vorlen_x_a", "a"}}),
              codegen::object_error::none);
    return test::read_file(dir / "x.o");
}

INSTANTIATE_TEST_SUITE_P(
    data_object_mode, data_object_guard,
    testing::Values(guard_case{"empty", "", false},
                    guard_case{"own_elf", object_of(object_format::elf64_aarch64), false},
                    guard_case{"own_coff", object_of(object_format::coff_i386), false},
                    guard_case{"text", "int main() {}\n", true},
                    // An ELF object without the marker, as a compiler writes
                    // one.
                    guard_case{"foreign_elf",
                               [] {
                                   std::string o = object_of(object_format::elf64_x86_64);
                                   o.replace(64, 6, "gcc 12");
                                   return o;
                               }(),
                               true},
                    // What a killed run of another tool could leave: a cut
                    // object.
                    guard_case{"cut_short", object_of(object_format::elf64_x86_64).substr(0, 80),
                               true}),
    [](const testing::TestParamInfo<guard_case>& i) { return i.param.name; });

// ------------------------------------------------- with a dependency file

// Both extra targets in one run: the header, the object and the dependency
// file are all named from the target or by the option, and each is its own
// file, written, listed and kept when unchanged like the pair.
TEST(data_object_mode, with_a_dependency_file_every_target_is_written_and_kept_when_unchanged) {
    test::temp_dir dir;
    make_tree(dir.path());
    test::scoped_cwd cwd(dir.path());
    test::run_result r =
        test::run_in_process(args_of({"--data-object=elf64-x86-64", "--depfile=out.d", "out.cpp"}));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out.substr(0, r.out.find("[web]")),
              ":: resource builder for tavrix  2022-05-31\n\n"
              "<out.cpp>  \n<out.h>  \n<out.d>  \n<out.o>  \n"
              "<out.1.tmp>\n<out.2.tmp>\n<out.3.tmp>\n<out.4.tmp>\n<out.5.tmp>\n\n");
    EXPECT_EQ(test::names_in(dir.path()),
              (std::vector<std::string>{"empty.txt", "nine.bin", "out.cpp", "out.d", "out.h",
                                        "out.o", "web"}));
    EXPECT_EQ(test::read_file(dir / "out.d"), "out.cpp: \\\n"
                                              " web \\\n"
                                              " web/a.txt \\\n"
                                              " web/css \\\n"
                                              " web/css/b.css \\\n"
                                              " nine.bin \\\n"
                                              " empty.txt\n"
                                              "\n"
                                              "web:\n"
                                              "\n"
                                              "web/a.txt:\n"
                                              "\n"
                                              "web/css:\n"
                                              "\n"
                                              "web/css/b.css:\n"
                                              "\n"
                                              "nine.bin:\n"
                                              "\n"
                                              "empty.txt:\n");
    test::object_file obj = object_in(dir / "out.o");
    ASSERT_EQ(obj.error, "");
    EXPECT_EQ(obj.section(".rodata")->bytes, test::expected_section(tree_arrays("vorlen_out_")));
    const std::string cpp = test::read_file(dir / "out.cpp");
    EXPECT_NE(cpp.find("\textern \"C\" const uint64_t vorlen_out_nine_bin[2];\n"),
              std::string::npos)
        << cpp;
    EXPECT_EQ(test::read_file(dir / "out.h").rfind("namespace ko_res\n{\n", 0), 0u);

    const std::vector<std::string> quiet_run = {"--data-object=elf64-x86-64", "--depfile=out.d",
                                                "-q", "out.cpp"};
    const test::file_stamp cpp_stamp = test::stamp_of(dir / "out.cpp"),
                           h = test::stamp_of(dir / "out.h"), o = test::stamp_of(dir / "out.o"),
                           d = test::stamp_of(dir / "out.d");
    r = test::run_in_process(args_of(quiet_run));
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(test::stamp_of(dir / "out.cpp") == cpp_stamp);
    EXPECT_TRUE(test::stamp_of(dir / "out.h") == h);
    EXPECT_TRUE(test::stamp_of(dir / "out.o") == o);
    EXPECT_TRUE(test::stamp_of(dir / "out.d") == d);

    // Other bytes of the same size and time: the same records and the same
    // walk; only the object is replaced.
    test::write_file(dir / "nine.bin", "987654321");
    test::set_mtime(dir / "nine.bin", june_2022);
    r = test::run_in_process(args_of(quiet_run));
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(test::stamp_of(dir / "out.cpp") == cpp_stamp);
    EXPECT_TRUE(test::stamp_of(dir / "out.h") == h);
    EXPECT_FALSE(test::stamp_of(dir / "out.o") == o);
    EXPECT_TRUE(test::stamp_of(dir / "out.d") == d);
    obj = object_in(dir / "out.o");
    ASSERT_EQ(obj.error, "");
    EXPECT_NE(obj.section(".rodata")->bytes.find(std::string("987654321\0\0\0\0\0\0\0", 16)),
              std::string::npos);
    EXPECT_EQ(obj.section(".rodata")->bytes.find("123456789"), std::string::npos);
}

struct depfile_name_case {
    const char* name;
    const char* format;
    const char* depfile;
    const char* object;  // the object's name for the target out.cpp
    std::string refusal; // empty: the run writes both
};

class data_object_and_depfile_names : public testing::TestWithParam<depfile_name_case> {};

// The dependency file may not be the object, as it may not be the pair:
// the run is refused before anything is written. A dependency file that
// bears the other formats' object name is a file like any other.
TEST_P(data_object_and_depfile_names, the_dependency_file_may_not_be_the_object) {
    const depfile_name_case& c = GetParam();
    test::temp_dir dir;
    test::write_file(dir / "a.txt", "a");
    test::scoped_cwd cwd(dir.path());
    test::run_result r =
        test::run_in_process({std::string("--data-object=") + c.format,
                              std::string("--depfile=") + c.depfile, "-q", "out.cpp", "a.txt"});
    if (!c.refusal.empty()) {
        EXPECT_EQ(r.exit_code, -1);
        EXPECT_EQ(r.out, c.refusal + "\n[FAILED]\n\n");
        EXPECT_EQ(test::names_in(dir.path()), (std::vector<std::string>{"a.txt"}));
        return;
    }
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(test::read_file(dir / c.depfile), "out.cpp: \\\n a.txt\n\na.txt:\n");
    test::object_file obj = object_in(dir / c.object);
    ASSERT_EQ(obj.error, "");
    EXPECT_EQ(obj.section(obj.elf ? ".rodata" : ".rdata")->bytes.substr(0, 8),
              std::string("a\0\0\0\0\0\0\0", 8));
}

INSTANTIATE_TEST_SUITE_P(
    data_object_mode, data_object_and_depfile_names,
    testing::Values(
        depfile_name_case{"elf_object", "elf64-x86-64", "out.o", "out.o",
                          "the dependency file is the target or its header [out.o]\n"},
        depfile_name_case{"coff_object", "coff-i386", "out.obj", "out.obj",
                          "the dependency file is the target or its header [out.obj]\n"},
        // The same file, however its directory is spelt: both are new, and
        // would be put in place one over the other.
        depfile_name_case{"elf_object_from_dot", "elf64-x86-64", "./out.o", "out.o",
                          "the dependency file is the target or its header [./out.o]\n"},
        depfile_name_case{"elf_object_beside_obj", "elf64-aarch64", "out.obj", "out.o", ""},
        depfile_name_case{"coff_object_beside_o", "coff-x86-64", "out.o", "out.obj", ""}),
    [](const testing::TestParamInfo<depfile_name_case>& i) { return i.param.name; });

// ------------------------------------------- output that cannot be written

// The new file of the object, and how its writes fail: every write after
// the first, which puts the object's start in place, or the seek back to
// that start.
sys::handle object_file = sys::invalid_handle;
int object_writes = 0;
sys::handle tracking_new_output(const char16_t* target) {
    sys::handle h = sys::native_api().create_new_output(target);
    if (std::u16string(target) == u"out.o") {
        object_file = h;
        object_writes = 0;
    }
    return h;
}
enum class object_fault { none, write, seek };
object_fault fault = object_fault::none;
bool object_write(sys::handle h, const void* d, std::uint32_t n, std::uint32_t* done) {
    if (h == object_file && fault == object_fault::write && ++object_writes > 1) {
        sys::api().set_last_error(sys::error_disk_full);
        *done = 0;
        return false;
    }
    return sys::native_api().write_file(h, d, n, done);
}
bool object_seek(sys::handle h, sys::seek_origin origin) {
    if (h == object_file && fault == object_fault::seek) {
        sys::api().set_last_error(sys::error_io_device);
        return false;
    }
    return sys::native_api().set_file_pointer(h, origin);
}

struct write_failure {
    const char* name;
    object_fault fault;
    std::string head; // how the output begins
};

class data_object_write_failure : public testing::TestWithParam<write_failure> {};

// A write of the object that fails, while the arrays stream in or when
// the header is written at the end, is reported like any failed write of
// the output: the file and the system's reason; nothing is replaced.
TEST_P(data_object_write_failure, names_the_object_and_replaces_nothing) {
    test::temp_dir dir;
    test::write_file(dir / "old.txt", "old");
    test::scoped_cwd cwd(dir.path());
    ASSERT_EQ(
        test::run_in_process({"--data-object=elf64-x86-64", "-q", "out.cpp", "old.txt"}).exit_code,
        0);
    const std::string cpp = test::read_file(dir / "out.cpp"), h = test::read_file(dir / "out.h"),
                      obj = test::read_file(dir / "out.o");
    test::write_file(dir / "new.txt", "new");

    test::scoped_api api;
    object_file = sys::invalid_handle;
    fault = GetParam().fault;
    api->create_new_output = tracking_new_output;
    api->write_file = object_write;
    api->set_file_pointer = object_seek;
    test::run_result r =
        test::run_in_process({"--data-object=elf64-x86-64", "-q", "out.cpp", "new.txt"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out.rfind(GetParam().head, 0), 0u) << r.out;
    const std::string tail = "previous output kept, nothing replaced [out.cpp]\n\n[FAILED]\n\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    EXPECT_EQ(test::read_file(dir / "out.cpp"), cpp);
    EXPECT_EQ(test::read_file(dir / "out.h"), h);
    EXPECT_EQ(test::read_file(dir / "out.o"), obj);
    EXPECT_EQ(test::names_in(dir.path()),
              (std::vector<std::string>{"new.txt", "old.txt", "out.cpp", "out.h", "out.o"}));
}

INSTANTIATE_TEST_SUITE_P(data_object_mode, data_object_write_failure,
                         testing::Values(
                             // The first write after the object's start is the file's bytes; the
                             // quiet run names the file being embedded first.
                             write_failure{"while_the_arrays_stream_in", object_fault::write,
                                           " new.txt\nfailed to write data object [elf64-x86-64]\n"
                                           "write(out.o)\n   ^ERROR: 112, "},
                             // Putting the header over the room kept for it at the start.
                             write_failure{"when_the_header_is_written", object_fault::seek,
                                           "failed to write data object [elf64-x86-64]\n"
                                           "write(out.o)\n   ^ERROR: 1117, "}),
                         [](const testing::TestParamInfo<write_failure>& i) {
                             return i.param.name;
                         });

} // namespace
