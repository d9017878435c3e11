// The frame pacer: a fast link pays nothing, a slow one asks and waits, nothing waits forever.
#include "terminal/frame_pacer.h"

#include <gtest/gtest.h>

namespace terminal {
namespace {

using Millis = FramePacer::Millis;

// The first frame of 3000 bytes at 0 ms, answered at `answered`: the link's rate.
FramePacer measured_at(Millis answered) {
  FramePacer p;
  EXPECT_TRUE(p.may_write(Millis{0}, 0));
  EXPECT_FALSE(p.wrote(Millis{0}, 3000));
  p.measured(answered);
  return p;
}

TEST(FramePacer, AFastLinkNeverAsksNorWaits) {
  FramePacer p = measured_at(Millis{3});                   // 1000 bytes a millisecond
  for (Millis t{10}; t < Millis{2000}; t += Millis{20}) {  // keys 20 ms apart
    ASSERT_TRUE(p.may_write(t, 0));
    ASSERT_FALSE(p.wrote(t, 2000));
  }
  EXPECT_FALSE(p.recheck(Millis{2000}).has_value());
}

TEST(FramePacer, FramesFasterThanASlowLinkAskAndWaitForTheAnswer) {
  FramePacer p = measured_at(Millis{3000});  // 1 byte a millisecond, as at 9600 baud
  EXPECT_TRUE(p.may_write(Millis{3010}, std::nullopt));
  EXPECT_FALSE(p.wrote(Millis{3010}, 1500));  // the link was idle: no question
  EXPECT_TRUE(p.may_write(Millis{3060}, std::nullopt));
  EXPECT_TRUE(p.wrote(Millis{3060}, 1500));  // 1450 ms of the last frame still to go
  EXPECT_TRUE(p.asking());
  // The link needs until 6010 ms for both frames: the answer is waited for that long and
  // the limit beyond, not cut short while the link is still busy.
  EXPECT_EQ(p.recheck(Millis{3100}), Millis{6010} + FramePacer::kLimit);
  EXPECT_FALSE(p.may_write(Millis{3100}, std::nullopt));
  EXPECT_FALSE(p.may_write(Millis{6000}, std::nullopt));
  p.answered(Millis{6100});
  EXPECT_FALSE(p.asking());
  EXPECT_TRUE(p.may_write(Millis{6100}, std::nullopt));
  EXPECT_FALSE(p.wrote(Millis{6100}, 100));  // everything before is drawn
}

TEST(FramePacer, ATerminalThatDoesNotAnswerIsWaitedForAtMostTheLimitAndThenNotAsked) {
  FramePacer p = measured_at(Millis{3000});
  EXPECT_FALSE(p.wrote(Millis{3000}, 1500));
  EXPECT_TRUE(p.wrote(Millis{3001}, 1500));  // drawn by 6000 ms, at the link's rate
  const Millis due = Millis{6000} + FramePacer::kLimit;
  EXPECT_FALSE(p.may_write(due - Millis{1}, std::nullopt));
  EXPECT_TRUE(p.may_write(due, std::nullopt));
  EXPECT_FALSE(p.wrote(due, 1500));
  EXPECT_FALSE(p.wrote(due + Millis{1}, 1500));  // behind, but asked no more
  EXPECT_TRUE(p.may_write(due + Millis{2}, std::nullopt));
  p.answered(due + Millis{100});  // a late answer: it does answer, slowly
  EXPECT_FALSE(p.wrote(due + Millis{101}, 1500));
  EXPECT_TRUE(p.wrote(due + Millis{102}, 1500));
}

TEST(FramePacer, UnreadOutputHoldsTheNextFrameUpToTheLimit) {
  FramePacer p = measured_at(Millis{3});
  EXPECT_FALSE(p.may_write(Millis{100}, 800));
  EXPECT_EQ(p.recheck(Millis{100}), Millis{100} + FramePacer::kRecheck);
  EXPECT_FALSE(p.may_write(Millis{100} + FramePacer::kLimit - Millis{1}, 800));
  EXPECT_EQ(p.recheck(Millis{100} + FramePacer::kLimit - Millis{1}),
            Millis{100} + FramePacer::kLimit);
  EXPECT_TRUE(p.may_write(Millis{100} + FramePacer::kLimit, 800));  // the reader is stuck
  EXPECT_FALSE(p.may_write(Millis{2000}, 10));                      // a new hold
  EXPECT_TRUE(p.may_write(Millis{2005}, 0));                        // read: it goes
  EXPECT_FALSE(p.recheck(Millis{2005}).has_value());
}

TEST(FramePacer, BeforeTheLinkIsMeasuredNothingIsAsked) {
  FramePacer p;
  EXPECT_FALSE(p.wrote(Millis{0}, 3000));
  for (Millis t{1}; t < Millis{100}; t += Millis{1}) ASSERT_FALSE(p.wrote(t, 3000));
  EXPECT_TRUE(p.may_write(Millis{100}, std::nullopt));
}

}  // namespace
}  // namespace terminal
