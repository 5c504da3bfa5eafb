// The share done and the time left, as both the progress line and the window write them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/RunProgress.h"

namespace qm {
namespace {

TEST(RunProgress, DurationsInTheUnitsGiven) {
  const DurationUnits spaced{"{} s", "{} min {} s", "{} h {} min"};
  const std::vector<std::pair<double, std::string>> cases = {
      {0.0, "0 s"}, {0.2, "1 s"}, {59.2, "1 min 00 s"}, {190.0, "3 min 10 s"}, {7500.0, "2 h 05 min"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(DurationText(seconds, spaced), text) << seconds;
}

TEST(RunProgress, ShareWithTheDecimalMarkGiven) {
  EXPECT_EQ(ShareText(0.125), "12.5");
  EXPECT_EQ(ShareText(0.125, ','), "12,5");
  EXPECT_EQ(ShareText(1.0, ','), "100,0");
}

TEST(RunProgress, NothingKnownWithoutTheListsSizeOrALinkDone) {
  const RunProgress fromStandardInput = EstimateProgress(10, 2, 5.0, {500, -1});
  EXPECT_FALSE(fromStandardInput.ShareKnown);
  EXPECT_FALSE(fromStandardInput.LeftKnown);
  const RunProgress noneDone = EstimateProgress(0, 4, 5.0, {400, 400});
  EXPECT_TRUE(noneDone.ShareKnown);
  EXPECT_EQ(noneDone.Share, 0.0);
  EXPECT_FALSE(noneDone.LeftKnown);
  // The whole list read, one link of four done in 2 s: three more take 6 s.
  const RunProgress oneDone = EstimateProgress(1, 3, 2.0, {400, 400});
  EXPECT_DOUBLE_EQ(oneDone.Share, 0.25);
  ASSERT_TRUE(oneDone.LeftKnown);
  EXPECT_DOUBLE_EQ(oneDone.SecondsLeft, 6.0);
}

}  // namespace
}  // namespace qm
