// The chunk walk: chunk lines, containers, unknown chunks, lengths, and the
// top-level rules.
#include <gtest/gtest.h>

#include "chunk_writer.h"
#include "load_harness.h"

using namespace test3ds;

TEST(Walker, LogsTheTwentyEightByteExampleTree) {
  // Each chunk header takes 6 bytes, so the sizes add up as 6 for the main chunk, 6 + 4 for chunk
  // 2 and 6 + 6 for the keyframer with its child: 28. The offsets 0, 6, 16 and 22 in the expected
  // log follow from these.
  auto file = File({C(kMain, {C(0x0002, Bytes().U32(0)), C(kKeyframer, {C(kHideKeys)})})});
  ASSERT_EQ(file.size(), 28u);
  LoadResult r = LoadBytes(file);
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.WalkLines(), Converted({
                               " ■ Main chunk ID $4D4D at 0, size: 28 bytes.",
                               "   ■ Unknown chunk ID $2 at 6, size: 10 bytes.",
                               "   ■ Keyframer chunk ID $B000 at 16, size: 12 bytes.",
                               "     ■ Track hide keys chunk ID $B029 at 22, size: 6 bytes.",
                               "       - Chunk was skipped!",
                           }));
}
