/*
 * Checks that SharedText acts as an optional string, where absent and present-but-empty differ and
 * the accessors follow std::optional, while copies point to one buffer. Assigning to one copy
 * leaves the others unchanged. Four threads copy and drop one text at once to exercise the shared
 * buffer. TextPool returns one buffer for equal short texts and a fresh buffer for texts longer
 * than kMaxLength. Once it holds kMaxEntries, it stops storing new texts but still returns correct
 * ones and keeps sharing those it already holds. Each test builds its own objects, so no call
 * order is needed between them.
 */
#include "model/shared_text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace quarn::model {
namespace {

TEST(SharedText, BehavesAsAnOptionalText) {
  SharedText absent;
  EXPECT_FALSE(absent.has_value());
  EXPECT_EQ(absent, std::nullopt);
  // An absent text reads as an empty view.
  EXPECT_EQ(absent.view(), "");
  EXPECT_EQ(absent.value_or("x"), "x");
  // value() on an absent text throws like std::optional.
  EXPECT_THROW((void)absent.value(), std::bad_optional_access);

  SharedText empty = "";
  EXPECT_TRUE(empty.has_value());  // present but empty is not absent
  EXPECT_NE(empty, absent);
  EXPECT_EQ(empty, std::optional<std::string>(""));

  SharedText font = std::string("Arial");
  EXPECT_EQ(font, "Arial");
  EXPECT_EQ(*font, "Arial");
  EXPECT_EQ(font->size(), 5u);
  EXPECT_EQ(font.to_optional(), std::optional<std::string>("Arial"));
  EXPECT_NE(font, std::nullopt);
  EXPECT_EQ(SharedText(std::optional<std::string>()), absent);

  font = std::nullopt;
  EXPECT_FALSE(font);
  // emplace builds the text from string constructor arguments: 3 and 'z' give "zzz".
  font.emplace(3, 'z');
  EXPECT_EQ(font, "zzz");
  font.reset();
  EXPECT_EQ(font, absent);
}

TEST(SharedText, CopiesShareOneTextAndAssignmentNeverChangesAnotherCopy) {
  SharedText a = "Calibri";
  SharedText b = a;
  // A copy shares the buffer, so both dereference to the same address.
  EXPECT_EQ(&*a, &*b);
  // Assignment points b at a new text and leaves a's shared one as it was.
  b = "Cambria";
  EXPECT_EQ(a, "Calibri");
  EXPECT_EQ(b, "Cambria");
  SharedText c = std::move(a);
  EXPECT_FALSE(a.has_value());  // NOLINT(bugprone-use-after-move): moved-from is absent
  EXPECT_EQ(c, "Calibri");
  const SharedText& same = c;
  c = same;  // self-assignment keeps the text
  EXPECT_EQ(c, "Calibri");
  // Equal texts in different buffers compare equal.
  EXPECT_EQ(SharedText("same"), SharedText(std::string_view("same")));
}

TEST(SharedText, CopiesAndReleasesFromManyThreads) {
  const SharedText original = "shared between threads";
  std::vector<std::thread> threads;
  // Four threads copy one const text at the same time; each copy is released at the end of its
  // loop turn.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&original] {
      for (int i = 0; i < 10000; ++i) {
        SharedText copy = original;
        // The text is 22 characters long. Any other size aborts the whole run, since a failed
        // EXPECT in a thread would be harder to trace.
        if (copy.view().size() != 22) std::abort();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(original, "shared between threads");
}

TEST(TextPool, HandsOutOneBufferPerShortTextAndStaysBounded) {
  TextPool pool;
  SharedText a = pool.get("Heading1");
  SharedText b = pool.get(std::string("Heading") + "1");
  EXPECT_EQ(&*a, &*b);
  EXPECT_NE(&*a, &*pool.get("Heading2"));

  // One character past kMaxLength, so the pool does not store it.
  const std::string long_text(TextPool::kMaxLength + 1, 'x');
  SharedText l1 = pool.get(long_text), l2 = pool.get(long_text);
  EXPECT_EQ(l1, l2);
  EXPECT_NE(&*l1, &*l2);  // long texts are not kept

  // Distinct number strings fill the pool past kMaxEntries.
  for (std::size_t i = 0; i < TextPool::kMaxEntries + 10; ++i) pool.get(std::to_string(i));
  SharedText late1 = pool.get("late"), late2 = pool.get("late");
  EXPECT_EQ(late1, "late");
  EXPECT_NE(&*late1, &*late2);  // full: still correct, no longer shared
  // A text stored before the pool filled is still handed out from its buffer.
  EXPECT_EQ(&*pool.get("Heading1"), &*a);
}

}  // namespace
}  // namespace quarn::model
