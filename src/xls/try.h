// Early return of a failed read, binding the value of a successful one.
#pragma once

#define QUARN_TRY(var, expr)                                              \
  auto var##_result = (expr);                                             \
  if (!var##_result) return make_error(std::move(var##_result.error())); \
  auto var = std::move(*var##_result)

#define QUARN_CHECK(expr)                                              \
  do {                                                                 \
    auto check_result = (expr);                                        \
    if (!check_result) return make_error(std::move(check_result.error())); \
  } while (0)
