// Writing data objects in tests, and where the format rules put the
// arrays: the tests compare the writer's objects with these expectations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "codegen/object_writer.h"

namespace test {

struct test_array {
    std::string name;
    std::string bytes;
};

// Writes the arrays into an object file with the object writer, a staging
// file beside it (removed afterwards) and a work buffer of work_cap bytes,
// appending each array's bytes in pieces of `piece` bytes (all at once when
// 0). Returns the writer's error: none when the object is complete.
codegen::object_error write_test_object(const std::filesystem::path& file,
                                        codegen::object_format format,
                                        const std::vector<test_array>& arrays,
                                        std::uint32_t work_cap = 4096, std::size_t piece = 0);

// An array's bytes padded to a multiple of 8; 8 for an empty one.
std::uint64_t padded_size(std::size_t bytes);

// The place of each array in the data section: the first at 0, each next
// one at the first multiple of 16 at or after the end of the one before.
std::vector<std::uint64_t> expected_offsets(const std::vector<test_array>& arrays);

// The data section: every array's bytes at its place, zeros elsewhere, up
// to the next multiple of 16 after the last array.
std::string expected_section(const std::vector<test_array>& arrays);

} // namespace test
