#include "common/memoryBudget.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

// Bytes as the messages write them: decimal units, two digits below 10.
TEST(memoryBudgetTest, SizesReadAsPeopleReadThem) {
  const struct {
    std::size_t bytes;
    const char* text;
  } cases[] = {{0, "0 bytes"},          {999, "999 bytes"},       {1000, "1.0 KB"},
               {812000, "812 KB"},      {3400000, "3.4 MB"},      {5800000000ULL, "5.8 GB"},
               {11000000000ULL, "11 GB"}, {2500000000000ULL, "2.5 TB"}};
  for (const auto& c : cases) EXPECT_EQ(memoryText(c.bytes), c.text) << c.bytes;
}

// The budget is the least of the limits: a user's limit below the machine's
// memory wins and is named; without one, physical memory or a smaller
// limit; the address-space limit is what is left of it.
TEST(memoryBudgetTest, TheLeastLimitWinsAndIsNamed) {
  const std::size_t physical = memoryBudget::physicalMemory();
  ASSERT_GT(physical, 0u);
  const memoryBudget user = memoryBudget::ofProcess(1000000, 4);
  EXPECT_EQ(user.bytes, 1000000u);
  EXPECT_EQ(user.source, "--memory");
  const memoryBudget machine = memoryBudget::ofProcess(0, 4);
  EXPECT_LE(machine.bytes, physical);
  EXPECT_FALSE(machine.source.empty());
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
  if (limit.rlim_cur == RLIM_INFINITY) {
    EXPECT_EQ(memoryBudget::addressSpaceLeft(4), 0u);
  }
  EXPECT_GT(peakResidentBytes(), 0u);
}
