//===- ProgressLineTest.cpp - The text and drawing of the progress line ---===//
#include "zorv/Batch/ProgressLine.h"

#include "dravn/raw_ostream.h"

#include <gtest/gtest.h>

namespace {

using zorv::batch::formatProgress;
using zorv::batch::ProgressLine;

TEST(ProgressLineTest, Text) {
  struct Case {
    size_t done, total;
    double seconds;
    const char *text;
  } cases[] = {
      {0, 1000, 0.0, "[   0/1000] 0.0/s, ? left"},
      {0, 10, 3.0, "[ 0/10] 0.0/s, ? left"},
      {120, 1000, 3.0, "[ 120/1000] 40.0/s, 0:22 left"},
      {1, 7201, 1.0, "[   1/7201] 1.0/s, 2:00:00 left"},
      {5, 5, 2.5, "[5/5] 2.0/s, 0:00 left"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(formatProgress(c.done, c.total, c.seconds), c.text);
}

TEST(ProgressLineTest, DrawsInPlaceAndWipesItself) {
  std::string text;
  {
    dravn::raw_string_ostream os(text);
    ProgressLine line(os, /*enabled=*/true);
    line.update(1, 4, true);
    line.clear();
    line.clear(); // nothing drawn any more: nothing to wipe
    line.update(2, 4, true);
    os.flush();
  } // the destructor wipes the last drawing
  std::string erase = "\r\033[K";
  ASSERT_EQ(text.find(erase), 0u);
  EXPECT_NE(text.find("[1/4]"), std::string::npos);
  EXPECT_NE(text.find("[2/4]"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - erase.size()), erase);
  // Two drawings and two wipes, each starting with the erase sequence.
  size_t erases = 0;
  for (size_t at = text.find(erase); at != std::string::npos;
       at = text.find(erase, at + 1))
    ++erases;
  EXPECT_EQ(erases, 4u);
}

TEST(ProgressLineTest, DisabledLineWritesNothing) {
  std::string text;
  {
    dravn::raw_string_ostream os(text);
    ProgressLine line(os, /*enabled=*/false);
    line.update(1, 2, true);
    line.clear();
    os.flush();
  }
  EXPECT_EQ(text, "");
}

TEST(ProgressLineTest, RedrawsAreThrottled) {
  std::string text;
  dravn::raw_string_ostream os(text);
  ProgressLine line(os, /*enabled=*/true);
  for (size_t i = 0; i < 100; ++i)
    line.update(i, 100);
  os.flush();
  // Within 100 ms only the first call draws.
  EXPECT_NE(text.find("[  0/100]"), std::string::npos);
  EXPECT_EQ(text.find("[ 99/100]"), std::string::npos);
}

} // namespace
