/*
 * Checks that MV_TRY and MV_CO_TRY yield the value on success and return the error from the
 * enclosing function or coroutine on failure. number and step fail on demand, and the counter ran
 * shows how far sum_text came before it returned.
 */
#include <string>

#include <gtest/gtest.h>
#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>

#include "base/async_support.h"
#include "base/error.h"

namespace mirevak {
namespace {

Result<int> number(bool ok) {
  if (!ok) return fail(AppError::message("no number"));
  return 20;
}

Status step(bool ok, int& ran) {
  if (!ok) return fail(AppError::message("step failed"));
  ++ran;
  return {};
}

// Both macros nested in one expression, a value and a Status.
Result<std::string> sum_text(bool first, bool second, int& ran) {
  MV_TRY(step(first, ran));
  // Each successful operand is 20, giving 40. With only second false, the step above has already
  // run and the one below is not reached, so ran is 1.
  int total = MV_TRY(number(first)) + MV_TRY(number(second));
  MV_TRY(step(second, ran));
  return std::to_string(total);
}

asio::awaitable<Result<int>> doubled(bool ok) {
  // A coroutine may not contain a plain return, hence the separate macro.
  int value = MV_CO_TRY(number(ok));
  co_return value * 2;
}

TEST(ErrorPropagation, ValuesFlowAndTheFirstErrorReturns) {
  int ran = 0;
  EXPECT_EQ(sum_text(true, true, ran), Result<std::string>("40"));
  EXPECT_EQ(ran, 2);
  ran = 0;
  EXPECT_EQ(sum_text(true, false, ran).error().display(), "no number");
  EXPECT_EQ(ran, 1);
  ran = 0;
  // number(false) would fail too, but step comes first, so its message is the one returned.
  EXPECT_EQ(sum_text(false, true, ran).error().display(), "step failed");
  EXPECT_EQ(ran, 0);
}

TEST(ErrorPropagation, CoroutinesReturnTheError) {
  asio::io_context io;
  Result<int> good, bad;
  base::testing::start(io, [&]() -> asio::awaitable<void> {
    good = co_await doubled(true);
    bad = co_await doubled(false);
  });
  base::testing::run_ready(io);
  EXPECT_EQ(good, Result<int>(40));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().display(), "no number");
}

}  // namespace
}  // namespace mirevak
