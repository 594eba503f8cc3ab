#include "formats/stream.h"
#include "scratch.h"

using namespace formats;
using stream_conventions = in_scratch_folder;

TEST_F(stream_conventions, words_are_little_endian_and_minus_one_when_cut) {
    put("f", {0x34, 0x12, 0xFF, 0x7F, 0x01});
    in_stream s;
    ASSERT_TRUE(open(s, "f"));
    EXPECT_EQ(read_word(s), 0x1234);
    EXPECT_EQ(read_word(s), 0x7FFF);
    EXPECT_EQ(read_word(s), -1); // one byte left: not a whole word
    EXPECT_EQ(read_word(s), -1);
    EXPECT_EQ(read_byte(s), 255);
    close(s);
}

TEST_F(stream_conventions, bytes_past_the_end_are_255_until_positioned_again) {
    put("f", {7, 8});
    in_stream s;
    ASSERT_TRUE(open(s, "f"));
    read_byte(s);
    read_byte(s);
    EXPECT_TRUE(at_end(s));
    EXPECT_EQ(read_byte(s), 255);
    EXPECT_EQ(read_byte(s), 255);
    seek(s, 1);
    EXPECT_FALSE(at_end(s));
    EXPECT_EQ(read_byte(s), 8);
    close(s);
}

TEST_F(stream_conventions, a_position_before_the_start_has_nothing_to_read) {
    put("f", {1, 2, 3});
    in_stream s;
    ASSERT_TRUE(open(s, "f"));
    seek_from_end(s, 768);
    EXPECT_TRUE(at_end(s));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(read_byte(s), 255);
    EXPECT_EQ(read_word(s), -1);
    std::uint8_t buf[4];
    EXPECT_EQ(read_bytes(s, buf, 4), 0u);
    close(s);
}

TEST_F(stream_conventions, only_regular_files_open) {
    std::filesystem::create_directory("d.pcx");
    in_stream s;
    EXPECT_FALSE(open(s, "d.pcx"));
    EXPECT_FALSE(open(s, "missing.pcx"));
}

TEST(streams, memory_and_a_part_of_a_file_keep_the_same_conventions) {
    const fixtures::bytes data = {9, 9, 0x34, 0x12, 7, 8, 9, 9};
    fixtures::write_file("/tmp/lumpix-stream-test", data);
    in_stream file;
    ASSERT_TRUE(open(file, "/tmp/lumpix-stream-test"));
    in_stream mem;
    open_memory(mem, data.data(), data.size());
    for (in_stream* whole : {&file, &mem}) {
        in_stream s;
        open_part(s, *whole, 2, 3); // 34 12 07
        EXPECT_EQ(read_word(s), 0x1234);
        EXPECT_EQ(read_word(s), -1); // one byte left of the part, though the file goes on
        EXPECT_EQ(read_byte(s), 255);
        seek_from_end(s, 1);
        EXPECT_EQ(read_byte(s), 7);
        seek_from_end(s, 768);
        std::uint8_t buf[4];
        EXPECT_EQ(read_bytes(s, buf, 4), 0u);
        seek(s, 0);
        const std::uint8_t* p = nullptr;
        ASSERT_EQ(buffered_bytes(s, p), 3u);
        EXPECT_EQ(p[2], 7);
        in_stream past;
        open_part(past, *whole, 6, 100); // a directory that claims more than there is
        EXPECT_EQ(past.size, 2);
        close(s);
    }
    close(file);
    std::remove("/tmp/lumpix-stream-test");
}

TEST(streams, writing_into_memory) {
    std::vector<std::uint8_t> out = {1, 2};
    out_stream s;
    create_memory(s, out);
    put_word(s, -2);
    std::vector<std::uint8_t> big(100000, 5);
    put_bytes(s, big.data(), big.size());
    EXPECT_TRUE(commit(s));
    ASSERT_EQ(out.size(), 100002u);
    EXPECT_EQ(out[0], 0xFE);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[100001], 5);
}

// A small file is read whole at the open: what it held then is what is read,
// whatever happens to it later, and a part opened from it keeps its bytes
// after the whole stream is gone (an archive's member, opened by name).
TEST_F(stream_conventions, a_small_file_reads_as_it_was_when_opened) {
    fixtures::bytes data(40000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13);
    put("f", data);
    in_stream part;
    {
        in_stream s;
        ASSERT_TRUE(open(s, "f"));
        open_part(part, s, 30000, 8);
        put("f", fixtures::bytes(40000, 7)); // rewritten in place after the open
        fixtures::bytes got(data.size());
        EXPECT_EQ(read_bytes(s, got.data(), got.size()), data.size());
        EXPECT_EQ(got, data);
        seek_from_end(s, 1);
        EXPECT_EQ(read_byte(s), data.back());
        close(s);
    }
    std::uint8_t bytes[8];
    ASSERT_EQ(read_bytes(part, bytes, 8), 8u);
    EXPECT_EQ(fixtures::bytes(bytes, bytes + 8),
              fixtures::bytes(data.begin() + 30000, data.begin() + 30008));
}
