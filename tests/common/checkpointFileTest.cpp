/*
 * Checks that values put into a checkpoint come back unchanged, that its bytes have a fixed layout
 * and that damaged or misread files stop the program. A checkpointWriter appends tagged items to a
 * payload, which stands between a header and a checksum; a checkpointReader must ask for the same
 * kinds in the same order. The writer either holds its bytes until commit or streams them to a
 * .partial file, and commit puts the result at the final path.
 */
#include "common/checkpointFile.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <limits>

#include "testSupport.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Values whose bits a text format would lose or change.
const std::vector<double> awkwardDoubles = {0.1,
                                            -0.0,
                                            1.0 / 3.0,
                                            std::numeric_limits<double>::denorm_min(),
                                            std::numeric_limits<double>::max(),
                                            -std::numeric_limits<double>::infinity(),
                                            std::bit_cast<double>(0x7ff8000000000123ULL),  // a NaN with a payload
                                            -1234.5678e-300};

// The reading tests depend on this order: a change here has to be repeated in the round-trip test,
// and the refusal tests rely on the first two integers.
void putSample(checkpointWriter& w) {
  w.section("run");
  w.putInt(std::numeric_limits<std::int64_t>::min());
  w.putInt(-1);
  for (const double x : awkwardDoubles) w.putDouble(x);
  w.putBool(true);
  w.putBool(false);
  // The length is given because a string built from the bare literal would end at the zero byte,
  // after one character instead of five.
  w.putText(std::string("a\0b\nc", 5));
  w.putText("");
  w.section("lists");
  w.putDoubles(awkwardDoubles);
  w.putDoubles({});
  w.putInts({0, std::numeric_limits<std::int64_t>::max(), -7});
}

std::string sampleBytes() {
  checkpointWriter w;
  putSample(w);
  return w.fileBytes();
}

}  // namespace

TEST(checkpointFileTest, EveryValueComesBackBitForBit) {
  checkpointReader r("P.ckp", sampleBytes());
  r.section("run");
  EXPECT_EQ(r.getInt(), std::numeric_limits<std::int64_t>::min());
  // The stored -1 equals the lower bound, which shows that the range includes its ends.
  EXPECT_EQ(r.getInt(-1, 5, "the count"), -1);
  // Bits are compared because == would fail for the NaN and would not tell -0.0 from 0.0.
  for (const double x : awkwardDoubles) EXPECT_EQ(std::bit_cast<std::uint64_t>(r.getDouble()), std::bit_cast<std::uint64_t>(x));
  EXPECT_TRUE(r.getBool());
  EXPECT_FALSE(r.getBool());
  EXPECT_EQ(r.getText(), std::string("a\0b\nc", 5));
  EXPECT_EQ(r.getText(), "");
  r.section("lists");
  const std::vector<double> back = r.getDoubles();
  // A fatal check, since the loop below indexes awkwardDoubles by the size of back.
  ASSERT_EQ(back.size(), awkwardDoubles.size());
  for (std::size_t i = 0; i < back.size(); ++i)
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back[i]), std::bit_cast<std::uint64_t>(awkwardDoubles[i]));
  EXPECT_TRUE(r.getDoubles().empty());
  EXPECT_EQ(r.getInts(), (std::vector<std::int64_t>{0, std::numeric_limits<std::int64_t>::max(), -7}));
  EXPECT_TRUE(r.atEnd());
  r.expectEnd();
}

// The header is fixed: a file written today is read by the next version,
// or refused by its version number.
TEST(checkpointFileTest, HeaderAndSum) {
  checkpointWriter w;
  w.putInt(1);
  const std::string bytes = w.fileBytes();
  EXPECT_EQ(bytes.substr(0, 19), "vantrel checkpoint\n");
  EXPECT_EQ(bytes.substr(19, 4), std::string("\1\0\0\0", 4));
  // The payload is 9 bytes long: one tag byte and an eight-byte integer. Lengths and integers are
  // stored with the lowest byte first.
  EXPECT_EQ(bytes.substr(23, 8), std::string("\x09\0\0\0\0\0\0\0", 8));
  // The payload starts at 19 + 4 + 8 = 31.
  EXPECT_EQ(bytes.substr(31, 9), std::string("i\1\0\0\0\0\0\0\0", 9));
  // FNV-1a 64, checked against its published values
  fnvHash empty;
  EXPECT_EQ(empty.value(), 0xcbf29ce484222325ULL);
  fnvHash a;
  a.add("a");
  EXPECT_EQ(a.value(), 0xaf63dc4c8601ec8cULL);
  fnvHash foobar;
  // Adding in two pieces must give the hash of the joined text, so the result does not depend on
  // how the bytes were divided.
  foobar.add("foo");
  foobar.add("bar");
  EXPECT_EQ(foobar.value(), 0x85944171f73967e8ULL);
}

TEST(checkpointFileTest, DamagedTruncatedAndForeignFilesAreRefused) {
  // The cuts below start at 19, the length of the opening text, so that line stays whole and the
  // refusal concerns completeness rather than the kind of file.
  const std::string good = sampleBytes();
  // Cut anywhere: never read as a checkpoint.
  for (std::size_t length = 19; length < good.size(); length += 7)
    vantrelTest::expectStop([&] { checkpointReader("P.ckp", good.substr(0, length)); }, 1,
                            StartsWith("\nP.ckp: is not a complete checkpoint ("));
  // One changed bit of the payload or of the sum.
  for (const std::size_t at : {std::size_t{40}, good.size() / 2, good.size() - 1}) {
    std::string bad = good;
    // Flipping one bit leaves the size as it was, so only the checksum can reveal the change.
    // Offset 40 already lies in the payload, which starts at 31.
    bad[at] = static_cast<char>(bad[at] ^ 0x10);
    vantrelTest::expectStop([&] { checkpointReader("P.ckp", bad); }, 1,
                            "\nP.ckp: is not a complete checkpoint (its checksum does not match)\n");
  }
  std::string longer = good + "x";
  vantrelTest::expectStop([&] { checkpointReader("P.ckp", longer); }, 1,
                          StartsWith("\nP.ckp: is not a complete checkpoint (its length is "));
  vantrelTest::expectStop([&] { checkpointReader("P.ckp", "state\tlnL\n1\t-2\n"); }, 1,
                          "\nP.ckp: is not a checkpoint of vantrel-rates\n");
  std::string later = good;
  // Byte 19 is the low byte of the version, so this turns 1 into 2. The sum is not recomputed, yet
  // the refusal must name the version.
  later[19] = '\2';
  vantrelTest::expectStop([&] { checkpointReader("P.ckp", later); }, 1,
                          "\nP.ckp: is a checkpoint of format version 2, and this program reads version 1\n");
}

TEST(checkpointFileTest, ItemsOfTheWrongKindOrSectionAreRefused) {
  const std::string bytes = sampleBytes();
  {
    // Each block opens its own reader, so its reads start from the first item whatever the block
    // before consumed.
    checkpointReader r("P.ckp", bytes);
    vantrelTest::expectStop([&] { r.section("chains"); }, 1,
                            "\nP.ckp: is not a complete checkpoint (the section \"run\" stands where \"chains\" was "
                            "expected)\n");
  }
  {
    checkpointReader r("P.ckp", bytes);
    r.section("run");
    vantrelTest::expectStop([&] { r.getDouble(); }, 1,
                            "\nP.ckp: is not a complete checkpoint (a whole number stands where a number was "
                            "expected)\n");
  }
  {
    checkpointReader r("P.ckp", bytes);
    r.section("run");
    // Steps over the smallest integer so that the next item is the -1 that the range 0 .. 4 must
    // refuse.
    r.getInt();
    vantrelTest::expectStop([&] { r.getInt(0, 4, "the chains"); }, 1,
                            "\nP.ckp: is not a complete checkpoint (the chains is -1, outside 0 .. 4)\n");
  }
  {
    checkpointReader r("P.ckp", bytes);
    r.section("run");
    vantrelTest::expectStop([&] { r.expectEnd(); }, 1, HasSubstr("bytes follow its last item)\n"));
  }
}

TEST(checkpointFileTest, CommitReplacesTheFileWhole) {
  vantrelTest::ScratchDir dir;
  const std::string path = dir.file("P.ckp");
  {
    checkpointWriter first;
    putSample(first);
    first.commit(path);
  }
  EXPECT_EQ(vantrelTest::readFile(path), sampleBytes());
  checkpointWriter second;
  second.putText("second");
  second.commit(path);
  // The second checkpoint is much shorter than the first, so equality also shows that no tail of
  // the old file remains.
  EXPECT_EQ(vantrelTest::readFile(path), second.fileBytes());
  EXPECT_FALSE(std::filesystem::exists(path + ".partial"));
  // A folder that does not exist: refused, nothing left behind.
  vantrelTest::expectStop([&] { second.commit(dir.file("none/P.ckp")); }, 1,
                          HasSubstr("none/P.ckp: cannot be written (No such file or directory)"));

  std::uint64_t sum = 0;
  vantrelTest::writeFile(dir.file("stream"), "foobar and more");
  // Only the first 6 of the 15 bytes are hashed, giving the sum of "foobar" checked above. A
  // prefix longer than the file fails, and so does a missing file even when 0 bytes are asked for.
  ASSERT_TRUE(fnvHash::ofFilePrefix(dir.file("stream"), 6, sum));
  EXPECT_EQ(sum, 0x85944171f73967e8ULL);
  EXPECT_FALSE(fnvHash::ofFilePrefix(dir.file("stream"), 100, sum));
  EXPECT_FALSE(fnvHash::ofFilePrefix(dir.file("absent"), 0, sum));
  EXPECT_TRUE(syncFileToDisk(dir.file("stream")));
}

// Streamed into its file while the values are put (a payload of several
// pieces here): the same bytes as written whole; a writer that goes without
// commit() leaves the earlier checkpoint and no temporary file.
TEST(checkpointFileTest, AStreamedCheckpointIsTheSameFile) {
  vantrelTest::ScratchDir dir;
  const std::string path = dir.file("P.ckp");
  // 300000 doubles take 2400000 bytes, more than the 2097152 that the size check below requires.
  const std::vector<double> many(300000, 1.0 / 7.0);
  checkpointWriter whole;
  {
    checkpointWriter streamed(path);
    // Both writers get identical calls, so a difference in the bytes can come only from the way
    // they were written.
    for (checkpointWriter* w : {&whole, &streamed}) {
      putSample(*w);
      w->putDoubles(many);
      w->putText("end");
    }
    // Until commit the streamed bytes stand under the temporary name.
    EXPECT_TRUE(std::filesystem::exists(path + ".partial"));
    streamed.commit(path);
  }
  const std::string bytes = vantrelTest::readFile(path);
  EXPECT_GT(bytes.size(), std::size_t{2} << 20);
  // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of binary data.
  EXPECT_TRUE(bytes == whole.fileBytes());
  checkpointReader back(path);
  back.section("run");
  {
    // The inner scope ends this writer's life without a commit, so its destructor has to remove
    // the temporary file before the checks below.
    checkpointWriter abandoned(path);
    abandoned.putText("never committed");
  }
  EXPECT_FALSE(std::filesystem::exists(path + ".partial"));
  EXPECT_TRUE(vantrelTest::readFile(path) == bytes);
}
