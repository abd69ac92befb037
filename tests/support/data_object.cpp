/*
 * Feeds in-memory arrays through the codegen object writer and computes, separately from the
 * writer, where the layout rule puts each array. write_test_object opens the output and staging
 * files, then calls begin_object, then begin_array, append_array_bytes and end_array for each
 * array, then finish_object, in that order. It deletes the staging file and returns the error the
 * writer recorded. padded_size, expected_offsets and expected_section rebuild the expected data
 * section byte for byte.
 */
#include "support/data_object.h"

#include "support/harness.h"

namespace test {

codegen::object_error write_test_object(const std::filesystem::path& file,
                                        codegen::object_format format,
                                        const std::vector<test_array>& arrays,
                                        std::uint32_t work_cap, std::size_t piece) {
    std::filesystem::path staging_name = file;
    staging_name += ".staging";
    std::u16string out_name = utf16(file.string()), staging_u = utf16(staging_name.string());
    std::vector<unsigned char> work(work_cap);
    codegen::object_writer w;
    {
        // Both handles live in this block, so they go out of scope before the staging file is
        // removed.
        file_handle out, staging;
        out.open(out_name.c_str(), sys::generic_write, sys::create_always, 0);
        staging.open(staging_u.c_str(), sys::generic_read | sys::generic_write, sys::create_always,
                     0);
        if (!out.is_open || !staging.is_open) return codegen::object_error::write_failed;
        codegen::begin_object(w, format, out, staging, work.data(), work_cap);
        for (const test_array& a : arrays) {
            codegen::begin_array(w, a.name.c_str());
            // A piece of 0 appends each array whole. For an empty array the step is 0, but the
            // loop never starts because 0 < 0 is false.
            std::size_t step = piece ? piece : a.bytes.size();
            for (std::size_t at = 0; at < a.bytes.size(); at += step) {
                // The last piece takes what is left: 10 bytes in pieces of 4 are appended as 4, 4
                // and 2.
                std::size_t n = a.bytes.size() - at < step ? a.bytes.size() - at : step;
                codegen::append_array_bytes(w, a.bytes.data() + at, static_cast<std::uint32_t>(n));
            }
            codegen::end_array(w);
        }
        codegen::finish_object(w);
    }
    std::error_code ec;
    // The error_code overload keeps a missing staging file from throwing.
    std::filesystem::remove(staging_name, ec);
    return w.error;
}

std::uint64_t padded_size(std::size_t bytes) {
    // For example 0 becomes 8, 5 becomes 8, 8 stays 8, and 9 becomes 16.
    return bytes == 0 ? 8 : (bytes + 7) / 8 * 8;
}

std::vector<std::uint64_t> expected_offsets(const std::vector<test_array>& arrays) {
    std::vector<std::uint64_t> offsets;
    std::uint64_t at = 0;
    for (const test_array& a : arrays) {
        offsets.push_back(at);
        // A 5-byte array at 0 pads to 8, so the next array starts at 16; a 20-byte array at 16
        // pads to 24, and 40 rounds up to 48.
        at = (at + padded_size(a.bytes.size()) + 15) / 16 * 16;
    }
    return offsets;
}

std::string expected_section(const std::vector<test_array>& arrays) {
    std::vector<std::uint64_t> offsets = expected_offsets(arrays);
    std::string section;
    // With no arrays the section stays empty.
    if (!arrays.empty())
        section.assign((offsets.back() + padded_size(arrays.back().bytes.size()) + 15) / 16 * 16,
                       '\0');
    for (std::size_t i = 0; i < arrays.size(); ++i)
        section.replace(offsets[i], arrays[i].bytes.size(), arrays[i].bytes);
    return section;
}

} // namespace test
